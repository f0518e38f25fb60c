/*
 * Builds the editor's sections one at a time and compares their controls with a table of expected
 * captions, bounds, texts and parameter links. One table row describes one control, and rows are
 * matched to controls by position, so the table has to follow the order in which a section creates
 * them. The parameterised test takes one section per run, sizes it, then drives its controls and
 * reads the processor to see which parameter moved. Two further tests build sections directly: one
 * gathers the parameters reached across all pages, the other lays sections out at sizes that don't
 * divide evenly.
 */
#include "SectionTestSupport.h"

#include "ADSRComponent.h"
#include "ControlComponent.h"
#include "CopyComponent.h"
#include "FilterComponent.h"
#include "LFOComponent.h"
#include "MainFilterComponent.h"
#include "ModComponent.h"
#include "OscComponent.h"
#include "VolComponent.h"
#include "modADSRComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace sectiontest;
using namespace velmora;

namespace
{
using Formatter = juce::String (*) (double);
using R = juce::Rectangle<int>;

// Selects the branch a row takes in the parameterised test. The first three are sliders that
// differ in style, comboBox has its own branch, and toggle and textButton share the button checks.
enum Kind
{
    rotary,
    vertical,
    horizontal,
    comboBox,
    toggle,
    textButton
};

// NaN can't collide with a real double-click value, not even 0.0, which two rows ask for. It
// compares unequal even to itself, so it has to be detected with std::isnan and not with ==.
constexpr double parameterDefault = std::numeric_limits<double>::quiet_NaN();

// Expected state of one control. Rows are filled in by position, so a new field in the middle
// would shift the values in each row of the table; items comes last and has a default, which lets
// rows without a drop-down leave it out.
struct Row
{
    const char* caption;
    // Without the page number, which parameterID() appends for the tab pages.
    const char* baseID;
    Kind kind;
    int placement;
    // Null means the slider is expected to show its own number followed by suffix. With a
    // formatter the expected text is the formatter's result alone, which is why those rows keep
    // suffix empty.
    Formatter formatter;
    const char* suffix;
    double doubleClickValue; // the parameter's default unless given
    R bounds;                // at the section's size on the page
    // Drop-down entries in order. The position matters as well as the text, because choosing entry
    // n must set the parameter to n.
    std::vector<const char*> items = {};
};

struct SectionCase
{
    const char* name;
    // Takes the page as an argument, so the same entry can be built for its table page or, in the
    // coverage test, for other tab pages too.
    std::function<std::unique_ptr<SynthSubComponent> (MorvellAudioProcessor&, int)> make;
    // 0 to 3 is a tab page and 4 the page whose parameters carry no number. The parameterised test
    // uses this page; for a tab section it is just one sample out of four.
    int page;
    int width, height;
    std::vector<Row> rows; // in creation order
};

// Gives the section classes one common signature, so that they fit in a single table. The lambda
// captures nothing and fetches the parameter tree from the processor it is handed, so the tree and
// the processor always belong together.
template <typename Section>
auto maker()
{
    return [] (MorvellAudioProcessor& p, int page) -> std::unique_ptr<SynthSubComponent>
    {
        return std::make_unique<Section> (p, p.getParameterTree(), page);
    };
}

// Shared by the Mod ADSR and LFO drop-downs, which differ in their first entry alone. With that
// entry in front, "Filter Frequency" is item 1 and "Crossfade" item 11, and these are also the
// parameter values expected for them.
const std::vector<const char*> modulationTargets { "Filter Frequency", "Filter Resonance", "Filter Keyboard Tracking",
                                                   "Oscillator L Wave", "Oscillator R Wave", "Oscillators L+R Wave",
                                                   "Amount L", "Amount R", "Tab Volume", "Oscillator Modulation",
                                                   "Crossfade" };

// Takes the list by value and changes that copy, so modulationTargets stays as it is for the next
// caller.
std::vector<const char*> withFirst (const char* first, std::vector<const char*> rest)
{
    rest.insert (rest.begin(), first);
    return rest;
}

// Short form that keeps the table rows readable.
const auto def = parameterDefault;

// Built on the first call and shared from then on. Building it reads modulationTargets, so it
// mustn't be called before this file's namespace-scope objects are initialised; the tests run well
// after that. The order of sections is free, but the order of rows within a section isn't.
const std::vector<SectionCase>& sectionCases()
{
    static const std::vector<SectionCase> cases {
        { "OscComponent", maker<OscComponent>(), 3, 300, 480, {
            { "Wave Shape L", "waveShapeL", rotary, 1, textFromWaveShape, "", def, { 0, 0, 120, 120 } },
            { "Wave Shape R", "waveShapeR", rotary, 1, textFromWaveShape, "", def, { 180, 0, 120, 120 } },
            { "Amount L", "amountL", vertical, 2, textFromPercent, "", def, { 0, 240, 60, 180 } },
            { "Amount R", "amountR", vertical, 2, textFromPercent, "", def, { 240, 240, 60, 180 } },
            { "Phase L", "phaseL", horizontal, 1, textFromDegrees, "", def, { 0, 120, 120, 60 } },
            { "Phase R", "phaseR", horizontal, 1, textFromDegrees, "", def, { 180, 120, 120, 60 } },
            { "1/2", "semitoneL", rotary, 0, textFromSignedValue, "", def, { 0, 180, 60, 60 } },
            { "%", "percentL", rotary, 0, textFromPercent, "", def, { 60, 180, 60, 60 } },
            { "1/2", "semitoneR", rotary, 0, textFromSignedValue, "", def, { 180, 180, 60, 60 } },
            { "%", "percentR", rotary, 0, textFromPercent, "", def, { 240, 180, 60, 60 } },
            { "8va", "octave", rotary, 0, textFromSignedValue, "", def, { 120, 420, 60, 60 } },
            { "Modulation Type", "oscModDropdown", comboBox, 0, nullptr, "", def, { 120, 0, 60, 60 }, { "x", "FM", "-" } },
            { "Osc Mod.", "modulation", vertical, 1, textFromPercent, "", def, { 120, 120, 60, 120 } },
            { "Crossfade", "crossfade", horizontal, 2, textFromBalance, "", def, { 60, 240, 180, 60 } },
            { "Velocity Sensitivity", "velocitySensitivity", rotary, 1, textFromPercent, "", def, { 90, 300, 120, 120 } },
            { "Keyb. Track L", "keyboardTrackingL", toggle, 1, nullptr, "", def, { 0, 420, 120, 60 } },
            { "Keyb. Track R", "keyboardTrackingR", toggle, 1, nullptr, "", def, { 180, 420, 120, 60 } },
        } },
        { "FilterComponent", maker<FilterComponent>(), 1, 120, 480, {
            { "Filter Type", "filterType", comboBox, 1, nullptr, "", def, { 0, 0, 120, 60 }, { "Lowpass", "Highpass", "Bandpass", "Notch" } },
            { "Cutoff Frequency", "filterFrequency", rotary, 1, nullptr, " Hz", def, { 0, 60, 120, 120 } },
            { "Resonance", "filterResonance", rotary, 1, textFromPercent, "", def, { 0, 180, 120, 120 } },
            { "Keyboard Tracking", "filterKeyboardTracking", rotary, 1, textFromPercent, "", def, { 0, 300, 120, 120 } },
            { "Filter On/Off", "filterOnOff", toggle, 1, nullptr, "", def, { 0, 420, 120, 60 } },
        } },
        { "ADSRComponent", maker<ADSRComponent>(), 1, 240, 240, {
            { "A", "attackVol", vertical, 3, nullptr, " ms", def, { 0, 0, 60, 240 } },
            { "D", "decayVol", vertical, 3, nullptr, " ms", def, { 60, 0, 60, 240 } },
            { "S", "sustainVol", vertical, 3, textFromPercent, "", def, { 120, 0, 60, 240 } },
            { "R", "releaseVol", vertical, 3, nullptr, " ms", def, { 180, 0, 60, 240 } },
        } },
        { "modADSRComponent", maker<modADSRComponent>(), 1, 360, 240, {
            { "A", "attackMod", vertical, 3, nullptr, " ms", def, { 120, 0, 60, 240 } },
            { "D", "decayMod", vertical, 3, nullptr, " ms", def, { 180, 0, 60, 240 } },
            { "S", "sustainMod", vertical, 3, textFromPercent, "", def, { 240, 0, 60, 240 } },
            { "R", "releaseMod", vertical, 3, nullptr, " ms", def, { 300, 0, 60, 240 } },
            { "Inverted", "modInverse", toggle, 1, nullptr, "", def, { 0, 60, 120, 60 } },
            { "Modulation Amount", "modAmount", rotary, 1, textFromPercent, "", 0.0, { 0, 120, 120, 120 } },
            { "Modulation Target", "modDropdown", comboBox, 1, nullptr, "", def, { 0, 0, 120, 60 }, withFirst ("Mod ADSR Disabled", modulationTargets) },
        } },
        { "LFOComponent", maker<LFOComponent>(), 2, 360, 240, {
            { "LFO Target", "LFODropdown", comboBox, 1, nullptr, "", def, { 0, 0, 120, 60 }, withFirst ("LFO Disabled", modulationTargets) },
            { "Sync Type", "LFOSyncDropdown", comboBox, 1, nullptr, "", def, { 120, 0, 120, 60 }, { "No Sync", "Note", "Tempo", "Tempo + Note" } },
            { "Phase", "LFOPhase", horizontal, 5, textFromLfoDegrees, "", def, { 0, 180, 360, 60 } },
            { "Amount", "LFOAmount", rotary, 1, textFromPercent, "", def, { 0, 60, 120, 120 } },
            { "Wave Shape", "LFOShape", rotary, 1, textFromWaveShape, "", def, { 120, 60, 120, 120 } },
            { "Frequency", "LFOFrequency", rotary, 1, nullptr, " Hz", def, { 240, 60, 120, 120 } },
            { "Inverted", "LFOInverse", toggle, 1, nullptr, "", def, { 240, 0, 120, 60 } },
        } },
        { "ControlComponent", maker<ControlComponent>(), 2, 240, 240, {
            { "Low Note", "bottomNote", rotary, 0, textFromNoteNumber, "", def, { 0, 180, 60, 60 } },
            { "High Note", "topNote", rotary, 0, textFromNoteNumber, "", 0.0, { 60, 180, 60, 60 } },
            { "Retrigger Type", "retriggerLegato", comboBox, 1, nullptr, "", def, { 0, 0, 120, 60 }, { "Retrigger", "Legato" } },
            { "Vol", "tabVolume", vertical, 2, textFromPercent, "", def, { 150, 60, 60, 180 } },
            { "Bal", "tabBalance", rotary, 0, textFromBalance, "", def, { 150, 0, 60, 60 } },
            { "Portamento", "portamentoTime", rotary, 1, nullptr, " ms", def, { 0, 60, 120, 120 } },
        } },
        { "ModComponent", maker<ModComponent>(), 4, 120, 300, {
            { "Mod Wheel Target", "modTarget", comboBox, 1, nullptr, "", def, { 0, 0, 120, 60 },
              { "Mod Wheel Disabled", "Filter Frequency", "Filter Resonance", "Filter Gain", "Balance", "Volume" } },
            { "Mod Wheel Amount", "modAmount", rotary, 1, textFromPercent, "", def, { 0, 60, 120, 120 } },
            { "Pitch Wheel Range", "pitchbendSemis", rotary, 1, textFromSignedValue, "", def, { 0, 180, 120, 120 } },
        } },
        { "MainFilterComponent", maker<MainFilterComponent>(), 4, 120, 480, {
            { "Filter Type", "filterDropdown", comboBox, 1, nullptr, "", def, { 0, 0, 120, 60 },
              { "Lowpass", "Low Shelf", "Highpass", "High Shelf", "Bandpass", "Allpass", "Notch", "Peak" } },
            { "Cutoff Frequency", "filterFrequency", rotary, 1, nullptr, " Hz", def, { 0, 60, 120, 120 } },
            { "Resonance", "filterResonance", rotary, 1, textFromPercent, "", def, { 0, 180, 120, 120 } },
            { "Gain Factor", "filterGainFactor", rotary, 1, nullptr, "x", def, { 0, 300, 120, 120 } },
            { "Filter On/Off", "filterOnOff", toggle, 0, nullptr, "", def, { 0, 384, 120, 96 } },
        } },
        { "CopyComponent", maker<CopyComponent>(), 4, 120, 180, {
            { "Copy From", "copyLocation", comboBox, 1, nullptr, "", def, { 0, 0, 120, 60 }, { "Copy:\nTab 0", "Copy:\nTab 1", "Copy:\nTab 2", "Copy:\nTab 3" } },
            { "COPY", "copyButton", textButton, 1, nullptr, "", def, { 0, 60, 120, 60 } },
            { "Copy To", "copyTarget", comboBox, 1, nullptr, "", def, { 0, 120, 120, 60 }, { "Paste To:\nTab 0", "Paste To:\nTab 1", "Paste To:\nTab 2", "Paste To:\nTab 3" } },
        } },
        { "VolComponent", maker<VolComponent>(), 4, 180, 480, {
            { "Balance", "balance", rotary, 2, textFromBalance, "", def, { 0, 0, 180, 180 } },
            { "Volume", "volume", vertical, 3, nullptr, " dB", def, { 60, 180, 60, 240 } },
            { "", "onOff", toggle, 0, nullptr, "", def, { 60, 420, 60, 60 } },
        } },
    };

    return cases;
}

// The number keeps equal base names apart: "filterFrequency" gives "filterFrequency1" for
// FilterComponent on page 1, but stays "filterFrequency" for MainFilterComponent on page 4. The
// same goes for "modAmount".
juce::String parameterID (const SectionCase& s, const Row& row)
{
    return s.page == 4 ? juce::String (row.baseID) : juce::String (row.baseID) + juce::String (s.page);
}

// Meant for the three slider kinds. Anything that isn't rotary or vertical comes out as
// horizontal, so the caller has to sort out drop-downs and buttons first.
juce::Slider::SliderStyle styleOf (Kind kind)
{
    return kind == rotary ? juce::Slider::RotaryVerticalDrag
         : kind == vertical ? juce::Slider::LinearVertical
                            : juce::Slider::LinearHorizontal;
}

// The test parameter is an index into sectionCases(). GoogleTest makes a new fixture for each
// index, so each section starts with a fresh processor and values changed in one run can't reach
// the next.
class SectionTest : public testing::TestWithParam<size_t>
{
protected:
    const SectionCase& section() const { return sectionCases()[GetParam()]; }

    // Outlives the section under test, which is a local of the test body and is destroyed before
    // the fixture.
    MorvellAudioProcessor processor;
};

// GoogleTest requires these names to be unique and made of letters, digits and underscores. The
// class names in the table meet that, and a new entry must too.
std::string sectionName (const testing::TestParamInfo<size_t>& info) { return sectionCases()[info.param].name; }
} // namespace

// Checks each control in two steps: first what it shows, then what it does to its parameter. The
// order matters, since the second step changes values.
TEST_P (SectionTest, MakesEachControlOfItsTableBoundToItsParameter)
{
    const auto& s = section();
    auto component = s.make (processor, s.page);
    // The expected bounds hold for this size, so it has to be set before they are read.
    component->setSize (s.width, s.height);

    const auto containers = containersOf (*component);
    // Ends the test on a mismatch, because the loop below uses the same index for rows and
    // containers.
    ASSERT_EQ (containers.size(), s.rows.size());

    for (size_t i = 0; i < s.rows.size(); ++i)
    {
        const auto& row = s.rows[i];
        auto& c = *containers[i];
        const auto id = parameterID (s, row);
        // Adds section, caption and ID to any failure in this pass, since the checks below would
        // otherwise not tell which row they belong to.
        SCOPED_TRACE (testing::Message() << s.name << " \"" << row.caption << "\" " << id);

        EXPECT_EQ (captionOf (c), row.caption);
        EXPECT_EQ (c.getLabelPlacement(), row.placement);
        EXPECT_EQ (c.getBounds(), row.bounds);

        auto* parameter = processor.getParameterTree().getParameter (id);
        // Stops here on an unknown ID, as the slider checks and the reset at the end dereference
        // the pointer.
        ASSERT_NE (parameter, nullptr);

        if (row.kind == comboBox)
        {
            // Casting to a reference throws if the control is of another type, so a wrong kind of
            // control fails the test at once.
            auto& box = dynamic_cast<juce::ComboBox&> (c.getControl());
            // Has to be an ASSERT, because the loop runs over the box's items and uses the same
            // index for the row's list.
            ASSERT_EQ (box.getNumItems(), (int) row.items.size());

            for (int item = 0; item < box.getNumItems(); ++item)
            {
                EXPECT_EQ (box.getItemText (item), juce::String (row.items[(size_t) item]));
                // Item IDs start at 1 since JUCE keeps 0 for "nothing selected", while the
                // parameter counts from 0. "Highpass" in FilterComponent has index 1, ID 2 and
                // parameter value 1.
                EXPECT_EQ (box.getItemId (item), item + 1);

                // The synchronous notification makes the box tell its listeners before the call
                // returns, so the parameter can be read on the next line without running a message
                // loop.
                box.setSelectedItemIndex (item, juce::sendNotificationSync);
                EXPECT_EQ (plainValue (processor, id), (float) item) << row.items[(size_t) item];
            }

            // And back: the host's value selects its item.
            setPlainValue (processor, id, 1.0f);
            // Each drop-down in the table has at least two items, so index 1 exists in all of
            // them.
            EXPECT_EQ (box.getSelectedItemIndex(), 1);
        }
        else if (row.kind == toggle || row.kind == textButton)
        {
            auto& button = dynamic_cast<juce::Button&> (c.getControl());
            EXPECT_EQ (button.getButtonText(), juce::String (row.caption));
            // Compares two truths, so it works in both directions: a textButton row needs a
            // juce::TextButton, and a toggle row must not have one.
            EXPECT_EQ (row.kind == textButton, dynamic_cast<juce::TextButton*> (&button) != nullptr);
            // Also expected of the COPY button, which is bound to a parameter just like the
            // toggles.
            EXPECT_TRUE (button.getClickingTogglesState());
        }
        else
        {
            auto& slider = dynamic_cast<CustomSlider&> (c.getControl());
            EXPECT_EQ (slider.getSliderStyle(), styleOf (row.kind));
            EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
            // Compares the ends of the range in plain units. The step isn't part of juce::Range;
            // it comes into play further down, when the expected text is chosen.
            EXPECT_EQ (slider.getRange(), juce::Range<double> (parameter->getNormalisableRange().start,
                                                               parameter->getNormalisableRange().end));

            // getDefaultValue() is on the normalised 0 to 1 scale and must be converted before it
            // can be compared with a slider value. "High Note" and the Mod ADSR's "Modulation
            // Amount" give 0.0 in the table and so skip the parameter's default.
            const double expectedDoubleClick = std::isnan (row.doubleClickValue)
                                                 ? (double) parameter->convertFrom0to1 (parameter->getDefaultValue())
                                                 : row.doubleClickValue;
            // The tolerance below grows with the value but not under 1.0e-6: an expected 20000 may
            // be off by 0.02, an expected 0.5 by 0.000001.
            EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
            // The default comes back from the parameter's float scale: 1 may read 1.0000001.
            EXPECT_NEAR (slider.getDoubleClickReturnValue(), expectedDoubleClick, 1.0e-6 * juce::jmax (1.0, std::abs (expectedDoubleClick)));

            // Both ends of the travel and one point between them, where values that don't fall on
            // a round number are likely.
            for (const double proportion : { 0.0, 0.3, 1.0 })
            {
                const double v = slider.proportionOfLengthToValue (proportion);
                // A step of exactly 1 is expected to show whole numbers, any other step up to
                // seven significant digits. The suffix is added on the next line, and only if the
                // row has no formatter.
                const auto own = slider.getInterval() == 1.0 ? juce::String (juce::roundToInt (v)) : realText (v, 7);
                EXPECT_EQ (slider.getTextFromValue (v), row.formatter != nullptr ? row.formatter (v) : own + row.suffix);
            }
        }

        // Moving the control moves its parameter and no other.
        EXPECT_EQ (parametersMovedBy (processor, c), std::vector<std::string> { id.toStdString() });
        // Restores the default before the next row is tested. Both calls use the normalised scale,
        // so no conversion is needed here.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
}

// The end of the range is excluded, so this runs indices 0 to 9 for the ten sections in the table.
// A further section needs a higher limit here, or this suite won't run it.
INSTANTIATE_TEST_SUITE_P (Sections, SectionTest, testing::Range<size_t> (0, 10), sectionName);

// Looks from the parameters' side: a parameter that no section moves fails here, even if each
// table row is correct.
TEST (Sections, EveryParameterOnAPageHasAControl)
{
    MorvellAudioProcessor processor;
    // A set, so an ID found more than once still counts as 1 in the comparison at the end.
    std::set<std::string> bound;

    for (int page = 0; page <= 4; ++page)
    {
        for (const auto& s : sectionCases())
        {
            // Pairs tab sections with pages 0 to 3 and the rest with page 4. LFOComponent is
            // listed for page 2 but gets built four times, VolComponent once.
            if ((s.page == 4) != (page == 4))
                continue;

            // Uses the loop's page, not s.page. The section gets no size, as this test depends on
            // its bindings and not on its layout.
            auto component = s.make (processor, page);

            for (auto* c : containersOf (*component))
                for (auto& id : parametersMovedBy (processor, *c))
                    bound.insert (id);
        }
    }

    // Only the four tab switches live on the page selector instead.
    for (int i = 0; i < numParameters; ++i)
    {
        const auto id = processor.getParameterAt (i).paramID;
        // Works both ways: a missing control gives 0 where 1 is expected, and a tab switch turning
        // up in one of these sections gives 1 where 0 is expected.
        EXPECT_EQ (bound.count (id.toStdString()), id.startsWith ("tabOnOff") ? 0u : 1u) << id;
    }
}

// The expected grid unit is the size divided by the number of cells, rounded down, separately for
// width and height. OscComponent has 5 by 8 cells: 299 / 5 and 479 / 8 both give 59, so "Wave
// Shape R" starts at 3 * 59 = 177 and is 2 * 59 = 118 wide. The pixels left over stay unused at
// the right and bottom.
TEST (Sections, LayoutsDivideOddSizesIntoWholeUnits)
{
    MorvellAudioProcessor processor;
    auto& tree = processor.getParameterTree();

    struct OddSize
    {
        std::unique_ptr<SynthSubComponent> section;
        int width, height;
        std::string caption;
        // Counts from 0 among controls with the same caption. OscComponent has two named "%", and
        // 1 picks the right-hand one.
        int nth;
        R bounds;
    };

    // A plain array, because the unique_ptr makes OddSize move-only and a vector's initialiser
    // list would have to copy. At a width of 4 the unit is 4 / 5 = 0, so zero-width bounds are
    // expected. Half units round down too: 1.5 * 59 gives 88. MainFilterComponent's switch is the
    // exception to the grid: it is 487 / 5 = 97 high and ends at the bottom edge, 390 + 97 = 487.
    OddSize cases[] {
        { std::make_unique<OscComponent> (processor, tree, 0), 299, 479, "Wave Shape R", 0, { 177, 0, 118, 118 } },
        { std::make_unique<OscComponent> (processor, tree, 0), 299, 479, "Velocity Sensitivity", 0, { 88, 295, 118, 118 } },
        { std::make_unique<OscComponent> (processor, tree, 0), 4, 479, "%", 1, { 0, 177, 0, 59 } },
        { std::make_unique<modADSRComponent> (processor, tree, 0), 365, 243, "R", 0, { 300, 0, 60, 240 } },
        { std::make_unique<FilterComponent> (processor, tree, 0), 121, 487, "Filter On/Off", 0, { 0, 420, 120, 60 } },
        { std::make_unique<ControlComponent> (processor, tree, 0), 244, 244, "Vol", 0, { 152, 61, 61, 183 } },
        { std::make_unique<MainFilterComponent> (processor, tree, 4), 120, 487, "Filter On/Off", 0, { 0, 390, 120, 97 } },
        { std::make_unique<MainFilterComponent> (processor, tree, 4), 120, 487, "Gain Factor", 0, { 0, 300, 120, 120 } },
        { std::make_unique<CopyComponent> (processor, tree, 4), 121, 181, "Copy To", 0, { 0, 120, 120, 60 } },
    };

    for (auto& c : cases)
    {
        // Bounds are read after this call, since they depend on the new size. Sections with the
        // same ID share a parameter here, which doesn't matter as no control is moved.
        c.section->setSize (c.width, c.height);
        EXPECT_EQ (container (*c.section, c.caption, c.nth).getBounds(), c.bounds)
            << c.section->getTitle() << " " << c.width << " x " << c.height << " \"" << c.caption << "\"";
    }
}
