/*
 * Declares a tab's filter section: four value controls and a switch, each kept with its attachment
 * and container.
 */
#pragma once

#include "SynthSubComponent.h"

/** The tab's filter: "filterType" to "filterOnOff". */
class FilterComponent : public SynthSubComponent
{
public:
    FilterComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int tabIndex);
    ~FilterComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Filter"; }

private:
    /* Each control precedes its attachment, so that destruction in reverse order detaches it while
       the control still exists. */
    juce::ComboBox filterType;
    std::unique_ptr<ComboBoxAttachment> filterTypeAttachment;
    Container filterTypeContainer;
    /* The attachment works by position, not by text: item i of n stands for i / (n - 1) on the
       0..1 scale, so Bandpass is 2/3. */
    juce::StringArray filterTypeItems { "Lowpass", "Highpass", "Bandpass", "Notch" };
    CustomSlider cutoff;
    std::unique_ptr<SliderAttachment> cutoffAttachment;
    Container cutoffContainer;
    CustomSlider resonance;
    std::unique_ptr<SliderAttachment> resonanceAttachment;
    Container resonanceContainer;
    CustomSlider keyboardTracking;
    std::unique_ptr<SliderAttachment> keyboardTrackingAttachment;
    Container keyboardTrackingContainer;
    juce::ToggleButton filterOnOff;
    std::unique_ptr<ButtonAttachment> filterOnOffAttachment;
    Container filterOnOffContainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterComponent)
};
