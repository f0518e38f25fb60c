/*
 * Creates a tab's modulation envelope controls, binds them to parameters whose IDs end in the tab
 * digit, and lays them out in a grid of 6 by 4 units. The target, switch and amount share the left
 * third; the four stages fill the rest as tall sliders.
 */
#include "modADSRComponent.h"

using namespace velmora;

modADSRComponent::modADSRComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                                    int tabIndex)
    : SynthSubComponent (processor, tree, tabIndex)
{
    constexpr auto vertical = juce::Slider::LinearVertical;

    // The last argument is the double-click value, here 4 ms; the empty braces pass no text
    // function.
    attackContainer = addTabSlider (attack, attackAttachment, "attackMod", "A", vertical, 3, {}, 4.0);
    attack.setTextValueSuffix (" ms");
    decayContainer = addTabSlider (decay, decayAttachment, "decayMod", "D", vertical, 3, {}, 4.0);
    decay.setTextValueSuffix (" ms");
    // Sustain is a level, not a time: it is shown through textFromPercent, takes no suffix and
    // goes to 1.0 on a double-click.
    sustainContainer = addTabSlider (sustain, sustainAttachment, "sustainMod", "S", vertical, 3, textFromPercent, 1.0);
    releaseContainer = addTabSlider (release, releaseAttachment, "releaseMod", "R", vertical, 3, {}, 4.0);
    release.setTextValueSuffix (" ms");
    invertedContainer = addTabToggle (inverted, invertedAttachment, "modInverse", "Inverted");
    // Double-click turns the modulation off rather than to the parameter's default of 1.
    amountContainer = addTabSlider (amount, amountAttachment, "modAmount", "Modulation Amount", juce::Slider::RotaryVerticalDrag, 1, textFromPercent, 0.0);
    targetContainer = addTabComboBox (target, targetAttachment, "modDropdown", "Modulation Target", 1, targetItems);
}

modADSRComponent::~modADSRComponent() = default;

void modADSRComponent::resized()
{
    const auto a = (float) (getWidth() / 6);
    const auto b = (float) (getHeight() / 4);

    targetContainer->setBounds (0, 0, units (a, 2), units (b, 1));
    invertedContainer->setBounds (0, units (b, 1), units (a, 2), units (b, 1));
    amountContainer->setBounds (0, units (b, 2), units (a, 2), units (b, 2));
    // With a section of 600 by 400 both units are 100: the left column ends at 200, and the stages
    // start at 200, 300, 400 and 500, each 400 high.
    attackContainer->setBounds (units (a, 2), 0, units (a, 1), units (b, 4));
    decayContainer->setBounds (units (a, 3), 0, units (a, 1), units (b, 4));
    sustainContainer->setBounds (units (a, 4), 0, units (a, 1), units (b, 4));
    releaseContainer->setBounds (units (a, 5), 0, units (a, 1), units (b, 4));
}
