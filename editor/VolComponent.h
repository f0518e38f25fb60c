/*
 * Declares the master section, in which each control is kept as a trio of widget, parameter
 * attachment and laid-out container.
 */
#pragma once

#include "SynthSubComponent.h"

/** The master control: "balance", "volume" and the master switch "onOff". */
class VolComponent : public SynthSubComponent
{
public:
    VolComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int pageIndex);
    ~VolComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Master Control"; }

private:
    CustomSlider balance;
    /* Declared after its slider and so destroyed before it: the attachment still refers to the
       slider when it detaches. The other two controls keep the same order. */
    std::unique_ptr<SliderAttachment> balanceAttachment;
    Container balanceContainer;
    CustomSlider volume;
    std::unique_ptr<SliderAttachment> volumeAttachment;
    Container volumeContainer;
    juce::ToggleButton onOff;
    std::unique_ptr<ButtonAttachment> onOffAttachment;
    Container onOffContainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolComponent)
};
