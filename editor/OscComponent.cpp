/*
 * Builds the oscillator section of one tab: sliders, a modulation list and two key tracking
 * switches, all tied to that tab's own parameters. The constructor passes base IDs to the addTab
 * methods of SynthSubComponent, which turn them into the tab's IDs, attach the controls and return
 * captioned containers. resized() sets the containers out as a mirror image, with L controls at
 * the left, R controls at the right and the shared ones between them.
 */
#include "OscComponent.h"

using namespace velmora;

// The tab index goes to the base class as its page index, so the same code serves every tab
// without naming one.
OscComponent::OscComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int tabIndex)
    : SynthSubComponent (processor, tree, tabIndex)
{
    constexpr auto rotary = juce::Slider::RotaryVerticalDrag;
    constexpr auto vertical = juce::Slider::LinearVertical;
    constexpr auto horizontal = juce::Slider::LinearHorizontal;

    waveShapeLContainer = addTabSlider (waveShapeL, waveShapeLAttachment, "waveShapeL", "Wave Shape L", rotary, 1, textFromWaveShape, 0.0);
    waveShapeRContainer = addTabSlider (waveShapeR, waveShapeRAttachment, "waveShapeR", "Wave Shape R", rotary, 1, textFromWaveShape, 0.0);
    // Both amounts return to 1 on a double click, unlike the other sliders here, which return to
    // 0.
    amountLContainer = addTabSlider (amountL, amountLAttachment, "amountL", "Amount L", vertical, 2, textFromPercent, 1.0);
    amountRContainer = addTabSlider (amountR, amountRAttachment, "amountR", "Amount R", vertical, 2, textFromPercent, 1.0);
    phaseLContainer = addTabSlider (phaseL, phaseLAttachment, "phaseL", "Phase L", horizontal, 1, textFromDegrees, 0.0);
    phaseRContainer = addTabSlider (phaseR, phaseRAttachment, "phaseR", "Phase R", horizontal, 1, textFromDegrees, 0.0);
    // Placement 0 lays the caption over the knob, which suits these cells of one unit by one: a
    // strip below would leave the knob little height.
    semitoneLContainer = addTabSlider (semitoneL, semitoneLAttachment, "semitoneL", "1/2", rotary, 0, textFromSignedValue, 0.0);
    percentLContainer = addTabSlider (percentL, percentLAttachment, "percentL", "%", rotary, 0, textFromPercent, 0.0);
    semitoneRContainer = addTabSlider (semitoneR, semitoneRAttachment, "semitoneR", "1/2", rotary, 0, textFromSignedValue, 0.0);
    percentRContainer = addTabSlider (percentR, percentRAttachment, "percentR", "%", rotary, 0, textFromPercent, 0.0);
    octaveContainer = addTabSlider (octave, octaveAttachment, "octave", "8va", rotary, 0, textFromSignedValue, 0.0);
    // A combo box at placement 0 fills its container, so the caption text gets no room of its own.
    oscModDropdownContainer = addTabComboBox (oscModDropdown, oscModDropdownAttachment, "oscModDropdown", "Modulation Type", 0, oscModItems);
    // The placements keep the captions about half a row high. With rows of 40, this slider's two
    // rows give 18 pixels at a share of 0.25, and the three rows of an amount slider give 19 at
    // 0.16667.
    modulationContainer = addTabSlider (modulation, modulationAttachment, "modulation", "Osc Mod.", vertical, 1, textFromPercent, 0.0);
    // For a horizontal slider placement 2 acts like 1: half the height goes to the caption.
    crossfadeContainer = addTabSlider (crossfade, crossfadeAttachment, "crossfade", "Crossfade", horizontal, 2, textFromBalance, 0.0);
    velocitySensitivityContainer = addTabSlider (velocitySensitivity, velocitySensitivityAttachment, "velocitySensitivity", "Velocity Sensitivity", rotary, 1, textFromPercent, 0.0);
    keyboardTrackingLContainer = addTabToggle (keyboardTrackingL, keyboardTrackingLAttachment, "keyboardTrackingL", "Keyb. Track L");
    keyboardTrackingRContainer = addTabToggle (keyboardTrackingR, keyboardTrackingRAttachment, "keyboardTrackingR", "Keyb. Track R");
}

OscComponent::~OscComponent() = default;

void OscComponent::resized()
{
    // A 5 by 8 grid of whole units.
    const auto a = (float) (getWidth() / 5);
    // Whole-number division keeps the cells equal and leaves the remainder free at the right and
    // bottom edges; a width of 203 gives columns of 40 with 3 pixels over.
    const auto b = (float) (getHeight() / 8);

    // The first four rows hold the pitch and wave controls of each side in two columns; the column
    // between them is kept for the list and the modulation slider.
    waveShapeLContainer->setBounds (0, 0, units (a, 2), units (b, 2));
    waveShapeRContainer->setBounds (units (a, 3), 0, units (a, 2), units (b, 2));
    phaseLContainer->setBounds (0, units (b, 2), units (a, 2), units (b, 1));
    phaseRContainer->setBounds (units (a, 3), units (b, 2), units (a, 2), units (b, 1));
    semitoneLContainer->setBounds (0, units (b, 3), units (a, 1), units (b, 1));
    percentLContainer->setBounds (units (a, 1), units (b, 3), units (a, 1), units (b, 1));
    semitoneRContainer->setBounds (units (a, 3), units (b, 3), units (a, 1), units (b, 1));
    percentRContainer->setBounds (units (a, 4), units (b, 3), units (a, 1), units (b, 1));
    octaveContainer->setBounds (units (a, 2), units (b, 7), units (a, 1), units (b, 1));
    // The amounts stand in the outer columns over rows 4 to 6, leaving the three middle columns to
    // the crossfade and the velocity knob.
    amountLContainer->setBounds (0, units (b, 4), units (a, 1), units (b, 3));
    amountRContainer->setBounds (units (a, 4), units (b, 4), units (a, 1), units (b, 3));
    modulationContainer->setBounds (units (a, 2), units (b, 2), units (a, 1), units (b, 2));
    crossfadeContainer->setBounds (units (a, 1), units (b, 4), units (a, 3), units (b, 1));
    // Two columns wide in a grid of five, the knob starts at one and a half to sit in the centre,
    // which is why it doesn't use units() here. Columns of 41 put it at 61.
    velocitySensitivityContainer->setBounds ((int) ((double) a * 1.5), units (b, 5), units (a, 2), units (b, 2));
    keyboardTrackingLContainer->setBounds (0, units (b, 7), units (a, 2), units (b, 1));
    keyboardTrackingRContainer->setBounds (units (a, 3), units (b, 7), units (a, 2), units (b, 1));
    oscModDropdownContainer->setBounds (units (a, 2), 0, units (a, 1), units (b, 1));
}
