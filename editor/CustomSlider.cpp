#include "CustomSlider.h"

#include "ParameterScheme.h"

#include <iomanip>
#include <locale>
#include <sstream>

CustomSlider::~CustomSlider() = default;

void CustomSlider::setTextFunction (TextFunction newFunction)
{
    textFunction = std::move (newFunction);
}

juce::String CustomSlider::getTextFromValue (double value)
{
    if (textFunction)
        return textFunction (value);

    // The slider derives 0 decimal places from a whole-number interval and 7 otherwise;
    // every range in this editor has one of those two.
    const auto number = getNumDecimalPlacesToDisplay() == 0 ? juce::String (juce::roundToInt (value))
                                                             : velmora::realText (value, 7);
    return number + getTextValueSuffix();
}

namespace velmora
{

juce::String realText (double value, int significantDigits)
{
    // An iostream in the classic locale prints what %g prints, whatever locale the host set.
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << std::setprecision (significantDigits) << value + 0.0; // + 0.0 turns -0 into 0
    return juce::String (stream.str());
}

namespace
{
int truncated (double value)
{
    // Only the slider ranges reach the formatters; the limit keeps the conversion defined.
    return (int) juce::jlimit (-1.0e9, 1.0e9, value);
}
} // namespace

juce::String textFromNoteNumber (double value)
{
    const int n = truncated (value);
    const int pitchClass = n % 12;
    const juce::String name = pitchClass >= 0 ? juce::String (noteNames[pitchClass]) : juce::String();
    return name + juce::String (n / 12);
}

juce::String textFromWaveShape (double value)
{
    int share = truncated (value * 300.0) % 100;

    const double s = juce::jlimit (0.0, 3.0, value * 3.0);
    const int segment = (int) s;

    static const char* const firstNames[] { "SIN ", "SQUARE ", "SAW ", "SAW " };
    static const char* const secondNames[] { "SQUARE ", "SAW ", "TRI ", "TRI " };

    if (segment == 3)
        share = 100;

    return juce::String (firstNames[segment]) + juce::String (100 - share) + "%+"
         + juce::String (secondNames[segment]) + juce::String (share) + "%";
}

juce::String textFromDegrees (double value)
{
    return realText (value * 180.0, 6) + " Degrees";
}

juce::String textFromLfoDegrees (double value)
{
    return realText (value * 360.0, 6) + " Degrees";
}

juce::String textFromLfoDivision (double value)
{
    const double x = value - 1.0;
    const int index = x > 0.0 ? (int) juce::jmin (x, 14.0) : 0;
    return lfoSyncDivisionNames[index];
}

juce::String textFromBalance (double value)
{
    if (value == 0.0)
        return "CENTER";

    return realText (value * 100.0, 6) + (value > 0.0 ? "% R" : "% L");
}

juce::String textFromSignedValue (double value)
{
    return (value >= 0.0 ? "+" : "") + realText (value, 6);
}

juce::String textFromPercent (double value)
{
    return realText (value * 100.0, 6) + "%";
}

} // namespace velmora
