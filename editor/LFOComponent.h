#pragma once

#include "SynthSubComponent.h"

/** The tab's LFO: "LFODropdown" to "LFOInverse". In the two tempo sync types "LFOFrequency"
    holds a division number 1..15, and the frequency slider offers exactly those steps. */
class LFOComponent : public SynthSubComponent
{
public:
    LFOComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int tabIndex);
    ~LFOComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "LFO"; }

    /** Repaints the section on every press on the sync type box. */
    class SyncTargetListener : public juce::MouseListener
    {
    public:
        explicit SyncTargetListener (LFOComponent& owner);
        ~SyncTargetListener() override;

        void mouseDown (const juce::MouseEvent&) override;

    private:
        LFOComponent* owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncTargetListener)
    };

private:
    /** Gives the frequency slider the range of the sync type shown, then the parameter's value. */
    void updateFrequencyRange();
    /** Makes a division the user chose read back as that division. */
    void keepDivisionWhole();

    juce::ComboBox target;
    std::unique_ptr<ComboBoxAttachment> targetAttachment;
    Container targetContainer;
    juce::StringArray targetItems { "LFO Disabled", "Filter Frequency", "Filter Resonance",
                                    "Filter Keyboard Tracking", "Oscillator L Wave", "Oscillator R Wave",
                                    "Oscillators L+R Wave", "Amount L", "Amount R", "Tab Volume",
                                    "Oscillator Modulation", "Crossfade" };
    CustomSlider phase;
    std::unique_ptr<SliderAttachment> phaseAttachment;
    Container phaseContainer;
    CustomSlider amount;
    std::unique_ptr<SliderAttachment> amountAttachment;
    Container amountContainer;
    CustomSlider shape;
    std::unique_ptr<SliderAttachment> shapeAttachment;
    Container shapeContainer;
    CustomSlider frequency;
    std::unique_ptr<SliderAttachment> frequencyAttachment;
    Container frequencyContainer;
    juce::ToggleButton inverted;
    std::unique_ptr<ButtonAttachment> invertedAttachment;
    Container invertedContainer;
    juce::ComboBox syncType;
    std::unique_ptr<ComboBoxAttachment> syncTypeAttachment;
    Container syncTypeContainer;
    juce::StringArray syncTypeItems { "No Sync", "Note", "Tempo", "Tempo + Note" };
    std::unique_ptr<SyncTargetListener> syncTargetListener;

    juce::AudioParameterFloat* frequencyParameter = nullptr;
    juce::NormalisableRange<double> freeFrequencyRange; // the parameter's own scale
    bool frequencyRangeIsTempo = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOComponent)
};
