/*
 * Builds four vertical sliders, each tied through addTabSlider to a parameter of the given tab,
 * and lays them out as equal full-height columns; the constructor must fill the containers, since
 * resized() dereferences them unchecked.
 */
#include "ADSRComponent.h"

using namespace velmora;

ADSRComponent::ADSRComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int tabIndex)
    : SynthSubComponent (processor, tree, tabIndex)
{
    constexpr auto vertical = juce::Slider::LinearVertical;

    attackContainer = addTabSlider (attack, attackAttachment, "attackVol", "A", vertical, 3, {}, 4.0);
    attack.setTextValueSuffix (" ms");
    decayContainer = addTabSlider (decay, decayAttachment, "decayVol", "D", vertical, 3, {}, 4.0);
    decay.setTextValueSuffix (" ms");
    // Sustain is a level rather than a time, so it gets percent text and no "ms" suffix.
    sustainContainer = addTabSlider (sustain, sustainAttachment, "sustainVol", "S", vertical, 3, textFromPercent, 1.0);
    releaseContainer = addTabSlider (release, releaseAttachment, "releaseVol", "R", vertical, 3, {}, 4.0);
    release.setTextValueSuffix (" ms");
}

ADSRComponent::~ADSRComponent() = default;

void ADSRComponent::resized()
{
    // Both divisions are on integers, before the cast: a width of 403 gives 100, not 100.75.
    const auto a = (float) (getWidth() / 4);
    const auto b = (float) (getHeight() / 4);

    attackContainer->setBounds (0, 0, units (a, 1), units (b, 4));
    decayContainer->setBounds (units (a, 1), 0, units (a, 1), units (b, 4));
    sustainContainer->setBounds (units (a, 2), 0, units (a, 1), units (b, 4));
    releaseContainer->setBounds (units (a, 3), 0, units (a, 1), units (b, 4));
}
