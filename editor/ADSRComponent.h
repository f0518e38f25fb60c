/*
 * Declares a panel that owns a slider, an attachment and a container for each envelope stage and
 * takes its processor, parameter tree and tab from the base class.
 */
#pragma once

#include "SynthSubComponent.h"

/** The tab's volume envelope: "attackVol", "decayVol", "sustainVol", "releaseVol". */
class ADSRComponent : public SynthSubComponent
{
public:
    ADSRComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int tabIndex);
    ~ADSRComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Volume ADSR"; }

private:
    CustomSlider attack;
    /* Members are destroyed in reverse order, so an attachment, declared after its slider, is gone
       before the slider it refers to. */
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSRComponent)
};
