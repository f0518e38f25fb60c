/*
 * Builds and lays out the voice and key range controls of one tab. The constructor ties each
 * control to its parameter and keeps the container it gets back; resized then places only those
 * containers, so it relies on the constructor having stored them. The formatters passed along turn
 * raw values into the text shown.
 */
#include "ControlComponent.h"

using namespace velmora;

ControlComponent::ControlComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                                    int tabIndex)
    : SynthSubComponent (processor, tree, tabIndex)
{
    constexpr auto rotary = juce::Slider::RotaryVerticalDrag;

    lowNoteContainer = addTabSlider (lowNote, lowNoteAttachment, "bottomNote", "Low Note", rotary, 0, textFromNoteNumber, 0.0);
    // Double-click closes the key range from the top rather than opening it to 127.
    highNoteContainer = addTabSlider (highNote, highNoteAttachment, "topNote", "High Note", rotary, 0, textFromNoteNumber, 0.0);
    retriggerContainer = addTabComboBox (retrigger, retriggerAttachment, "retriggerLegato", "Retrigger Type", 1, retriggerItems);
    volumeContainer = addTabSlider (volume, volumeAttachment, "tabVolume", "Vol", juce::Slider::LinearVertical, 2, textFromPercent, 1.0);
    balanceContainer = addTabSlider (balance, balanceAttachment, "tabBalance", "Bal", rotary, 0, textFromBalance, 0.0);
    portamentoContainer = addTabSlider (portamento, portamentoAttachment, "portamentoTime", "Portamento", rotary, 1, {}, 4.0);
    // CustomSlider appends this suffix only while it has no text function, hence the empty one
    // passed above; a value of 4 reads "4 ms".
    portamento.setTextValueSuffix (" ms");
}

ControlComponent::~ControlComponent() = default;

void ControlComponent::resized()
{
    const auto a = (float) (getWidth() / 4);
    const auto b = (float) (getHeight() / 4);
    // Width 200 gives a = 50 and x = 125, half a unit past the two units of the left columns.
    const auto x = (int) ((double) a * 2.5);

    retriggerContainer->setBounds (0, 0, units (a, 2), units (b, 1));
    portamentoContainer->setBounds (0, units (b, 1), units (a, 2), units (b, 2));
    balanceContainer->setBounds (x, 0, units (a, 1), units (b, 1));
    volumeContainer->setBounds (x, units (b, 1), units (a, 1), units (b, 3));
    lowNoteContainer->setBounds (0, units (b, 3), units (a, 1), units (b, 1));
    highNoteContainer->setBounds (units (a, 1), units (b, 3), units (a, 1), units (b, 1));
}
