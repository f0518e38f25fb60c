/*
 * Creates a tab's filter controls, each tied to its parameter, and stacks them in one column. The
 * constructor stores a container for each control, and resized works on those containers alone,
 * never on the controls themselves.
 */
#include "FilterComponent.h"

using namespace velmora;

FilterComponent::FilterComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                                  int tabIndex)
    : SynthSubComponent (processor, tree, tabIndex)
{
    constexpr auto rotary = juce::Slider::RotaryVerticalDrag;

    filterTypeContainer = addTabComboBox (filterType, filterTypeAttachment, "filterType", "Filter Type", 1, filterTypeItems);
    cutoffContainer = addTabSlider (cutoff, cutoffAttachment, "filterFrequency", "Cutoff Frequency", rotary, 1, {}, 20000.0);
    cutoff.setTextValueSuffix (" Hz");
    // The formatter shows a fraction as a percentage, so 0.5 reads "50%".
    resonanceContainer = addTabSlider (resonance, resonanceAttachment, "filterResonance", "Resonance", rotary, 1, textFromPercent, 0.0);
    keyboardTrackingContainer = addTabSlider (keyboardTracking, keyboardTrackingAttachment, "filterKeyboardTracking", "Keyboard Tracking", rotary, 1, textFromPercent, 0.0);
    filterOnOffContainer = addTabToggle (filterOnOff, filterOnOffAttachment, "filterOnOff", "Filter On/Off");
}

FilterComponent::~FilterComponent() = default;

void FilterComponent::resized()
{
    const auto a = (float) (getWidth() / 2);
    const auto b = (float) (getHeight() / 8);

    // The rows take 1, 2, 2, 2 and 1 of the eight height units; changing one row's height means
    // moving the start of each row below it.
    filterTypeContainer->setBounds (0, 0, units (a, 2), units (b, 1));
    cutoffContainer->setBounds (0, units (b, 1), units (a, 2), units (b, 2));
    resonanceContainer->setBounds (0, units (b, 3), units (a, 2), units (b, 2));
    keyboardTrackingContainer->setBounds (0, units (b, 5), units (a, 2), units (b, 2));
    filterOnOffContainer->setBounds (0, units (b, 7), units (a, 2), units (b, 1));
}
