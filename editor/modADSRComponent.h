/*
 * Declares the section that edits a tab's modulation envelope, with each control's widget,
 * attachment and container kept side by side.
 */
#pragma once

#include "SynthSubComponent.h"

/** The tab's modulation envelope: its four stages, "modInverse", "modAmount" and its target
    "modDropdown". */
class modADSRComponent : public SynthSubComponent
{
public:
    modADSRComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int tabIndex);
    ~modADSRComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Mod ADSR"; }

private:
    CustomSlider attack;
    /* The order within each trio matters: members are destroyed in reverse, so the container goes
       first, then the attachment, and the widget it refers to last. */
    std::unique_ptr<SliderAttachment> attackAttachment;
    Container attackContainer;
    CustomSlider decay;
    std::unique_ptr<SliderAttachment> decayAttachment;
    Container decayContainer;
    CustomSlider sustain;
    std::unique_ptr<SliderAttachment> sustainAttachment;
    Container sustainContainer;
    CustomSlider release;
    std::unique_ptr<SliderAttachment> releaseAttachment;
    Container releaseContainer;
    juce::ToggleButton inverted;
    std::unique_ptr<ButtonAttachment> invertedAttachment;
    Container invertedContainer;
    CustomSlider amount;
    std::unique_ptr<SliderAttachment> amountAttachment;
    Container amountContainer;
    juce::ComboBox target;
    std::unique_ptr<ComboBoxAttachment> targetAttachment;
    Container targetContainer;
    /* The combo box attachment works by position, not by text: with these 12 entries a normalised
       value of 3/11 selects index 3, "Filter Keyboard Tracking". Adding, removing or moving an
       entry therefore changes which target a parameter value selects. The list is initialised
       before the constructor's body hands it to the combo box. */
    juce::StringArray targetItems { "Mod ADSR Disabled", "Filter Frequency", "Filter Resonance",
                                    "Filter Keyboard Tracking", "Oscillator L Wave", "Oscillator R Wave",
                                    "Oscillators L+R Wave", "Amount L", "Amount R", "Tab Volume",
                                    "Oscillator Modulation", "Crossfade" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (modADSRComponent)
};
