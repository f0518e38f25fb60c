/*
 * Declares the oscillator section that a tab shows. Each parameter has three members in a fixed
 * order, the control, its attachment and its captioned container, which the constructor fills and
 * resized() places. Members ending in L and R form pairs on opposite sides of the section, while
 * the others exist once for the tab.
 */
#pragma once

#include "SynthSubComponent.h"

/** The tab's two oscillators and their mixing: tab parameters "waveShapeL" to
    "keyboardTrackingR". */
class OscComponent : public SynthSubComponent
{
public:
    OscComponent (MorvellAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, int tabIndex);
    ~OscComponent() override;

    void resized() override;
    juce::String getTitle() const override { return "Oscillators"; }

private:
    /* Keep this order in each group: destruction runs backwards, so the container goes first, then
       the attachment, and the control they both refer to last. */
    CustomSlider waveShapeL;
    std::unique_ptr<SliderAttachment> waveShapeLAttachment;
    Container waveShapeLContainer;
    CustomSlider waveShapeR;
    std::unique_ptr<SliderAttachment> waveShapeRAttachment;
    Container waveShapeRContainer;
    CustomSlider amountL;
    std::unique_ptr<SliderAttachment> amountLAttachment;
    Container amountLContainer;
    CustomSlider amountR;
    std::unique_ptr<SliderAttachment> amountRAttachment;
    Container amountRContainer;
    CustomSlider phaseL;
    std::unique_ptr<SliderAttachment> phaseLAttachment;
    Container phaseLContainer;
    CustomSlider phaseR;
    std::unique_ptr<SliderAttachment> phaseRAttachment;
    Container phaseRContainer;
    CustomSlider semitoneL;
    std::unique_ptr<SliderAttachment> semitoneLAttachment;
    Container semitoneLContainer;
    CustomSlider percentL;
    std::unique_ptr<SliderAttachment> percentLAttachment;
    Container percentLContainer;
    CustomSlider semitoneR;
    std::unique_ptr<SliderAttachment> semitoneRAttachment;
    Container semitoneRContainer;
    CustomSlider percentR;
    std::unique_ptr<SliderAttachment> percentRAttachment;
    Container percentRContainer;
    /* One octave setting serves the tab, whereas the semitone and percent settings come in pairs. */
    CustomSlider octave;
    std::unique_ptr<SliderAttachment> octaveAttachment;
    Container octaveContainer;
    juce::ComboBox oscModDropdown;
    std::unique_ptr<ComboBoxAttachment> oscModDropdownAttachment;
    Container oscModDropdownContainer;
    /* Each position is a parameter value: "x" is 0, "FM" is 1 and "-" is 2. The list is
       initialised before the constructor body runs, where addTabComboBox copies it into the box. */
    juce::StringArray oscModItems { "x", "FM", "-" };
    CustomSlider modulation;
    std::unique_ptr<SliderAttachment> modulationAttachment;
    Container modulationContainer;
    CustomSlider crossfade;
    std::unique_ptr<SliderAttachment> crossfadeAttachment;
    Container crossfadeContainer;
    CustomSlider velocitySensitivity;
    std::unique_ptr<SliderAttachment> velocitySensitivityAttachment;
    Container velocitySensitivityContainer;
    /* The switches need no text function, and their text is set on the button by addToggle. */
    juce::ToggleButton keyboardTrackingL;
    std::unique_ptr<ButtonAttachment> keyboardTrackingLAttachment;
    Container keyboardTrackingLContainer;
    juce::ToggleButton keyboardTrackingR;
    std::unique_ptr<ButtonAttachment> keyboardTrackingRAttachment;
    Container keyboardTrackingRContainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscComponent)
};
