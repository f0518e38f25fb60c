/*
 * Declares the main filter section, in which each control is a group of three members: the widget,
 * its parameter attachment and the container that holds it with its caption. The constructor fills
 * the groups and resized() places the containers.
 */
#pragma once

#include "SynthSubComponent.h"

/** The main filter: "filterDropdown", "filterFrequency", "filterResonance",
    "filterGainFactor", "filterOnOff". */
class MainFilterComponent : public SynthSubComponent
{
public:
    MainFilterComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int pageIndex);
    ~MainFilterComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Main Filter"; }

private:
    /* The order within a group matters: members are destroyed in reverse, so the container and the
       attachment go while the control they refer to still exists. */
    juce::ComboBox filterType;
    std::unique_ptr<ComboBoxAttachment> filterTypeAttachment;
    Container filterTypeContainer;
    /* The position of an item is the parameter value it stands for, from 0 for "Lowpass" to 7 for
       "Peak"; reordering the list would change what stored settings mean. */
    juce::StringArray filterTypeItems { "Lowpass", "Low Shelf", "Highpass", "High Shelf", "Bandpass", "Allpass",
                                        "Notch", "Peak" };
    CustomSlider cutoff;
    std::unique_ptr<SliderAttachment> cutoffAttachment;
    Container cutoffContainer;
    CustomSlider resonance;
    std::unique_ptr<SliderAttachment> resonanceAttachment;
    Container resonanceContainer;
    CustomSlider gainFactor;
    std::unique_ptr<SliderAttachment> gainFactorAttachment;
    Container gainFactorContainer;
    juce::ToggleButton filterOnOff;
    std::unique_ptr<ButtonAttachment> filterOnOffAttachment;
    Container filterOnOffContainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainFilterComponent)
};
