/*
 * Builds the wheel settings of the main page, a target list above two knobs, and ties each to its
 * parameter. The add methods of SynthSubComponent do the attaching and wrapping in the
 * constructor, and resized() then stacks the wrappers.
 */
#include "ModComponent.h"

using namespace velmora;

ModComponent::ModComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int page)
    : SynthSubComponent (processor, tree, page)
{
    constexpr auto rotary = juce::Slider::RotaryVerticalDrag;

    targetContainer = addComboBox (target, targetAttachment, "modTarget", "Mod Wheel Target", 1, targetItems);
    amountContainer = addSlider (amount, amountAttachment, "modAmount", "Mod Wheel Amount", rotary, 1, textFromPercent, 0.0);
    // A double click returns the range to 2, while the amount above goes back to 0.
    pitchWheelRangeContainer = addSlider (pitchWheelRange, pitchWheelRangeAttachment, "pitchbendSemis", "Pitch Wheel Range", rotary, 1, textFromSignedValue, 2.0);
}

ModComponent::~ModComponent() = default;

void ModComponent::resized()
{
    const auto a = (float) (getWidth() / 2);
    // Five rows are all used: one for the list and two for each knob. A height of 203 gives rows
    // of 40 and leaves 3 pixels free at the bottom.
    const auto b = (float) (getHeight() / 5);

    targetContainer->setBounds (0, 0, units (a, 2), units (b, 1));
    amountContainer->setBounds (0, units (b, 1), units (a, 2), units (b, 2));
    pitchWheelRangeContainer->setBounds (0, units (b, 3), units (a, 2), units (b, 2));
}
