/*
 * Builds the main filter section of the main page: a type list, three knobs and an on/off switch,
 * each tied to a plug-in parameter. The constructor hands every control to the add methods of
 * SynthSubComponent, which attach it, wrap it with its caption and return the wrapper. From then
 * on resized() moves only the wrappers, and each wrapper lays out its own control.
 */
#include "MainFilterComponent.h"

using namespace velmora;

// The parameter IDs go in as they stand, through addSlider and not addTabSlider, so no page index
// enters into them.
MainFilterComponent::MainFilterComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                                          int page)
    : SynthSubComponent (processor, tree, page)
{
    constexpr auto rotary = juce::Slider::RotaryVerticalDrag;

    filterTypeContainer = addComboBox (filterType, filterTypeAttachment, "filterDropdown", "Filter Type", 1, filterTypeItems);
    // The empty text function makes addSlider leave the slider's text alone, and the unit comes
    // from the suffix set below. A double click returns the cutoff to 20000.
    cutoffContainer = addSlider (cutoff, cutoffAttachment, "filterFrequency", "Cutoff Frequency", rotary, 1, {}, 20000.0);
    cutoff.setTextValueSuffix (" Hz");
    resonanceContainer = addSlider (resonance, resonanceAttachment, "filterResonance", "Resonance", rotary, 1, textFromPercent, 0.0);
    gainFactorContainer = addSlider (gainFactor, gainFactorAttachment, "filterGainFactor", "Gain Factor", rotary, 1, {}, 1.0);
    gainFactor.setTextValueSuffix ("x");
    // The switch carries its text on the button itself, and at placement 0 the button gets the
    // whole area.
    filterOnOffContainer = addToggle (filterOnOff, filterOnOffAttachment, "filterOnOff", "Filter On/Off", 0);
}

MainFilterComponent::~MainFilterComponent() = default;

void MainFilterComponent::resized()
{
    // Integer division drops the remainder, so a width of 151 gives units of 75 and a section 150
    // wide.
    const auto a = (float) (getWidth() / 2);
    const auto b = (float) (getHeight() / 8);

    // The list and the knobs fill seven of the eight rows: one for the list, then two for each
    // knob.
    filterTypeContainer->setBounds (0, 0, units (a, 2), units (b, 1));
    cutoffContainer->setBounds (0, units (b, 1), units (a, 2), units (b, 2));
    resonanceContainer->setBounds (0, units (b, 3), units (a, 2), units (b, 2));
    gainFactorContainer->setBounds (0, units (b, 5), units (a, 2), units (b, 2));
    // The switch takes the bottom fifth of the whole section, over the gain factor's lowest pixels.
    filterOnOffContainer->setBounds (0, getHeight() - getHeight() / 5, getWidth(), getHeight() / 5);
}
