#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A slider whose value text comes from a replaceable function, or else from its own number
    text and suffix. The framework's slider attachment installs the parameter's text function
    on the slider; this text ignores it, so the editor's words stay its own. */
class CustomSlider : public juce::Slider
{
public:
    using TextFunction = std::function<juce::String (double)>;

    CustomSlider() = default;
    ~CustomSlider() override;

    /** An empty function brings back the slider's own text. */
    void setTextFunction (TextFunction newFunction);

    juce::String getTextFromValue (double value) override;

private:
    TextFunction textFunction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomSlider)
};

namespace velmora
{

/** printf's %g with `significantDigits` digits, always in the classic locale. */
juce::String realText (double value, int significantDigits);

// The value formatters of the sliders. Each is a pure function of the value.
juce::String textFromNoteNumber (double value);   // 60 -> "C5"
juce::String textFromWaveShape (double value);    // 0.5 -> "SQUARE 50%+SAW 50%"
juce::String textFromDegrees (double value);      // an oscillator's half cycle: 0.5 -> "90 Degrees"
juce::String textFromLfoDegrees (double value);   // the LFO's whole cycle: 0.5 -> "180 Degrees"
juce::String textFromLfoDivision (double value);  // 1 -> "2/1"
juce::String textFromBalance (double value);      // 0 -> "CENTER", -0.5 -> "-50% L"
juce::String textFromSignedValue (double value);  // 2 -> "+2"
juce::String textFromPercent (double value);      // 0.5 -> "50%"

} // namespace velmora
