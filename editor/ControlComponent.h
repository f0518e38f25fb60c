/*
 * Declares the section for a tab's key range, volume, balance and note transitions, keeping each
 * control together with its attachment and its container.
 */
#pragma once

#include "SynthSubComponent.h"

/** The tab's key range and voice controls: "topNote", "bottomNote", "retriggerLegato",
    "tabVolume", "tabBalance", "portamentoTime". */
class ControlComponent : public SynthSubComponent
{
public:
    ControlComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int tabIndex);
    ~ControlComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Control"; }

private:
    /* Members are destroyed in reverse order, so each attachment goes before the control it
       listens to; keep the control declared first. */
    CustomSlider highNote;
    std::unique_ptr<SliderAttachment> highNoteAttachment;
    Container highNoteContainer;
    CustomSlider lowNote;
    std::unique_ptr<SliderAttachment> lowNoteAttachment;
    Container lowNoteContainer;
    juce::ComboBox retrigger;
    std::unique_ptr<ComboBoxAttachment> retriggerAttachment;
    Container retriggerContainer;
    /* Initialised before the constructor body runs, so the list is already filled when the body
       hands it to the combo box. */
    juce::StringArray retriggerItems { "Retrigger", "Legato" };
    CustomSlider volume;
    std::unique_ptr<SliderAttachment> volumeAttachment;
    Container volumeContainer;
    CustomSlider balance;
    std::unique_ptr<SliderAttachment> balanceAttachment;
    Container balanceContainer;
    CustomSlider portamento;
    std::unique_ptr<SliderAttachment> portamentoAttachment;
    Container portamentoContainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlComponent)
};
