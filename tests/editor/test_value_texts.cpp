/*
 * Pins down the exact texts that sliders show for their values. A table feeds plain numbers to the
 * formatter functions, a second test repeats a few conversions under a changed global locale, and
 * a third checks how CustomSlider chooses between its own number with suffix and a formatter. The
 * locale is process-wide state, so it is swapped through a guard object that puts the old one
 * back.
 */
#include "CustomSlider.h"

#include <gtest/gtest.h>

#include <locale>

using namespace velmora;

namespace
{
// One input and its exact expected text.
struct TextCase
{
    // Kept as text for the failure message, since a function pointer has no readable name to
    // print.
    const char* formatter;
    juce::String (*function) (double);
    double value;
    const char* text;
};

// Notes drop the fraction, then split by 12: 61 is 5 * 12 + 1, hence "Db5". Wave shapes take a
// third of the range per pair, so 0.5 is halfway from SQUARE to SAW. Their percentages are cut,
// not rounded: 0.7f lies just under 0.7 and gives 9% TRI instead of 10%. Divisions drop the
// fraction and are held within 1 to 15, so 400 reads like 15. Percent and balance keep six
// significant digits, which turns 0.7f back into "70%", and balance keeps the minus sign on the
// left side.
const TextCase textCases[] {
    { "textFromNoteNumber", textFromNoteNumber, 0, "C0" },
    { "textFromNoteNumber", textFromNoteNumber, 11, "B0" },
    { "textFromNoteNumber", textFromNoteNumber, 12, "C1" },
    { "textFromNoteNumber", textFromNoteNumber, 59, "B4" },
    { "textFromNoteNumber", textFromNoteNumber, 60, "C5" },
    { "textFromNoteNumber", textFromNoteNumber, 61, "Db5" },
    { "textFromNoteNumber", textFromNoteNumber, 127, "G10" },
    { "textFromNoteNumber", textFromNoteNumber, 60.9, "C5" },
    { "textFromNoteNumber", textFromNoteNumber, -1, "0" },

    { "textFromWaveShape", textFromWaveShape, 0, "SIN 100%+SQUARE 0%" },
    { "textFromWaveShape", textFromWaveShape, 0.001, "SIN 100%+SQUARE 0%" },
    { "textFromWaveShape", textFromWaveShape, 1.0 / 3.0, "SQUARE 100%+SAW 0%" },
    { "textFromWaveShape", textFromWaveShape, 0.5, "SQUARE 50%+SAW 50%" },
    { "textFromWaveShape", textFromWaveShape, 2.0 / 3.0, "SAW 100%+TRI 0%" },
    { "textFromWaveShape", textFromWaveShape, 0.7, "SAW 90%+TRI 10%" },
    { "textFromWaveShape", textFromWaveShape, (double) 0.7f, "SAW 91%+TRI 9%" },
    { "textFromWaveShape", textFromWaveShape, 0.999, "SAW 1%+TRI 99%" },
    { "textFromWaveShape", textFromWaveShape, 1, "SAW 0%+TRI 100%" },

    { "textFromDegrees", textFromDegrees, 0, "0 Degrees" },
    { "textFromDegrees", textFromDegrees, 0.25, "45 Degrees" },
    { "textFromDegrees", textFromDegrees, 1.0 / 3.0, "60 Degrees" },
    { "textFromDegrees", textFromDegrees, 0.5, "90 Degrees" },
    { "textFromDegrees", textFromDegrees, 1, "180 Degrees" },

    // The LFO's phase is a whole cycle.
    { "textFromLfoDegrees", textFromLfoDegrees, 0, "0 Degrees" },
    { "textFromLfoDegrees", textFromLfoDegrees, 0.25, "90 Degrees" },
    { "textFromLfoDegrees", textFromLfoDegrees, 1.0 / 3.0, "120 Degrees" },
    { "textFromLfoDegrees", textFromLfoDegrees, 1, "360 Degrees" },

    { "textFromLfoDivision", textFromLfoDivision, -5, "2/1" },
    { "textFromLfoDivision", textFromLfoDivision, 0.5, "2/1" },
    { "textFromLfoDivision", textFromLfoDivision, 1, "2/1" },
    { "textFromLfoDivision", textFromLfoDivision, 1.99, "2/1" },
    { "textFromLfoDivision", textFromLfoDivision, 2, "6/4" },
    { "textFromLfoDivision", textFromLfoDivision, 2.9, "6/4" },
    { "textFromLfoDivision", textFromLfoDivision, 13, "1/12" },
    { "textFromLfoDivision", textFromLfoDivision, 15, "1/24" },
    { "textFromLfoDivision", textFromLfoDivision, 400, "1/24" },

    { "textFromBalance", textFromBalance, 0, "CENTER" },
    { "textFromBalance", textFromBalance, 1, "100% R" },
    { "textFromBalance", textFromBalance, -1, "-100% L" },
    { "textFromBalance", textFromBalance, -0.5, "-50% L" },
    { "textFromBalance", textFromBalance, 0.123456, "12.3456% R" },
    { "textFromBalance", textFromBalance, (double) 0.7f, "70% R" },

    { "textFromSignedValue", textFromSignedValue, 2, "+2" },
    { "textFromSignedValue", textFromSignedValue, 12, "+12" },
    { "textFromSignedValue", textFromSignedValue, 0, "+0" },
    { "textFromSignedValue", textFromSignedValue, -0.0, "+0" },
    { "textFromSignedValue", textFromSignedValue, -1, "-1" },
    { "textFromSignedValue", textFromSignedValue, -24, "-24" },
    { "textFromSignedValue", textFromSignedValue, 0.5, "+0.5" },

    { "textFromPercent", textFromPercent, 1, "100%" },
    { "textFromPercent", textFromPercent, 0, "0%" },
    { "textFromPercent", textFromPercent, -0.5, "-50%" },
    { "textFromPercent", textFromPercent, 0.123456789, "12.3457%" },
    { "textFromPercent", textFromPercent, 0.0000001, "1e-05%" },
    { "textFromPercent", textFromPercent, 1.0 / 3.0, "33.3333%" },
};

// What a host may install: a decimal comma and digit grouping for every stream.
struct CommaNumbers : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3, not the digit '3': the facet reads each character as a group
    // size, so digits are grouped in threes. A stream using this facet would write 1234.56 as
    // "1.234,56".
    std::string do_grouping() const override { return "\3"; }
};

// Restores the locale on leaving the scope, however that happens, so tests that run later in the
// same process aren't affected.
class ScopedGlobalLocale
{
public:
    // std::locale::global() returns the locale it replaces, so saving the old one and installing
    // the new one is a single step.
    explicit ScopedGlobalLocale (const std::locale& l) : previous (std::locale::global (l)) {}
    ~ScopedGlobalLocale() { std::locale::global (previous); }

private:
    std::locale previous;
};
} // namespace

TEST (ValueTexts, EveryFormatterGivesItsTexts)
{
    // EXPECT and not ASSERT, so one wrong text doesn't hide the others.
    for (const auto& c : textCases)
        EXPECT_EQ (c.function (c.value), juce::String (c.text)) << c.formatter << " (" << c.value << ")";
}

TEST (ValueTexts, NumbersIgnoreTheHostsLocale)
{
    // Based on the classic locale with just the number punctuation replaced. The locale owns the
    // facet and deletes it with its last copy, so the bare new needs no matching delete.
    const ScopedGlobalLocale comma (std::locale (std::locale::classic(), new CommaNumbers));

    EXPECT_EQ (textFromPercent (0.123456789), "12.3457%");
    // Far outside the usual -1 to 1, to get four digits before the point. A smaller value would
    // show the decimal comma but not the grouping.
    EXPECT_EQ (textFromBalance (12.3456), "1234.56% R");
    EXPECT_EQ (realText (1234.56789, 7), "1234.568");
}

// The first slider keeps its range and suffix throughout, so the last check depends on the earlier
// steps having left both in place.
TEST (ValueTexts, SliderShowsItsOwnNumberAndSuffixUnlessGivenAFormatter)
{
    CustomSlider continuous;
    // An interval of 0 means no steps, so the slider shows up to seven significant digits.
    continuous.setRange (16.0, 20000.0, 0.0);
    continuous.setTextValueSuffix (" Hz");

    // The framework's slider attachment installs the parameter's own text; it must not show.
    continuous.textFromValueFunction = [] (double v) { return juce::String (v, 7) + " Hz"; };

    // The function installed above would give "20000.0000000 Hz", so this text shows it was passed
    // over. Trailing zeros are dropped, and the third value shows that text isn't limited to the
    // slider's range.
    EXPECT_EQ (continuous.getTextFromValue (20000.0), "20000 Hz");
    EXPECT_EQ (continuous.getTextFromValue (1234.56789), "1234.568 Hz");
    EXPECT_EQ (continuous.getTextFromValue (-12.345678), "-12.34568 Hz");

    CustomSlider stepped;
    // A step of 1 switches to whole numbers: 1253.4 reads "1253", with no decimals.
    stepped.setRange (4.0, 5000.0, 1.0);
    stepped.setTextValueSuffix (" ms");
    EXPECT_EQ (stepped.getTextFromValue (4.0), "4 ms");
    EXPECT_EQ (stepped.getTextFromValue (1253.4), "1253 ms");

    // A formatter supplies the whole text, so the " Hz" set earlier must not follow the "50%".
    continuous.setTextFunction (textFromPercent);
    EXPECT_EQ (continuous.getTextFromValue (0.5), "50%");

    // An empty function takes the formatter away again and brings back the slider's own number
    // together with its suffix.
    continuous.setTextFunction ({});
    EXPECT_EQ (continuous.getTextFromValue (20000.0), "20000 Hz");
}
