/*
 * Creates the three master controls with the untabbed add functions, so their parameter IDs carry
 * no page digit, and stacks them in a grid of 3 by 8 units.
 */
#include "VolComponent.h"

using namespace velmora;

VolComponent::VolComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int page)
    : SynthSubComponent (processor, tree, page)
{
    balanceContainer = addSlider (balance, balanceAttachment, "balance", "Balance", juce::Slider::RotaryVerticalDrag, 2, textFromBalance, 0.0);
    volumeContainer = addSlider (volume, volumeAttachment, "volume", "Volume", juce::Slider::LinearVertical, 3, {}, 0.0);
    volume.setTextValueSuffix (" dB");
    onOffContainer = addToggle (onOff, onOffAttachment, "onOff", "", 0);
}

VolComponent::~VolComponent() = default;

void VolComponent::resized()
{
    // The integer division comes before the cast, so a unit is a whole number of pixels: a width
    // of 100 gives 33, and the balance knob's container is 99 wide.
    const auto a = (float) (getWidth() / 3);
    const auto b = (float) (getHeight() / 8);

    balanceContainer->setBounds (0, 0, units (a, 3), units (b, 3));
    volumeContainer->setBounds (units (a, 1), units (b, 3), units (a, 1), units (b, 4));
    onOffContainer->setBounds (units (a, 1), units (b, 7), units (a, 1), units (b, 1));
}
