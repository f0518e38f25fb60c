/*
 * Declares the section for the mod and pitch wheels, with a widget, an attachment and a container
 * for each of its three parameters.
 */
#pragma once

#include "SynthSubComponent.h"

/** The mod wheel and pitch wheel settings: "modTarget", "modAmount", "pitchbendSemis". */
class ModComponent : public SynthSubComponent
{
public:
    ModComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int pageIndex);
    ~ModComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Mod/Pitch Wheel Settings"; }

private:
    juce::ComboBox target;
    /* Declared after its control so that it is destroyed first, while it can still detach from the
       control. */
    std::unique_ptr<ComboBoxAttachment> targetAttachment;
    Container targetContainer;
    /* The list order is the parameter's value order: "Mod Wheel Disabled" is 0 and "Volume" is 5,
       so a new target belongs at the end. */
    juce::StringArray targetItems { "Mod Wheel Disabled", "Filter Frequency", "Filter Resonance", "Filter Gain",
                                    "Balance", "Volume" };
    CustomSlider amount;
    std::unique_ptr<SliderAttachment> amountAttachment;
    Container amountContainer;
    CustomSlider pitchWheelRange;
    std::unique_ptr<SliderAttachment> pitchWheelRangeAttachment;
    Container pitchWheelRangeContainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModComponent)
};
