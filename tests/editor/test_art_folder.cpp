// The art folder beside the module, one case per program run: each case prepares a fresh
// module folder, runs this program from it (ArtFolderChild.Report, which opens an editor and
// reports what its pages and controls draw) and compares the report with the one of a module
// folder without art.
#include "ArtLoading.h"
#include "EditorTestSupport.h"
#include "MorvellAudioProcessor.h"
#include "SynthComponent.h"
#include "SynthSubComponent.h"

#include <gtest/gtest.h>

#include <map>

using namespace editortest;

namespace
{
using Report = std::map<std::string, juce::StringArray>;

// Sample points of a page: near the top left, the middle, near the bottom right.
const juce::Point<int> pagePoints[] = { { 10, 10 }, { 510, 240 }, { 1009, 469 } };

// Opaque red over the whole view box, so the centre of any control drawn with it reads ffff0000.
const juce::String redSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
                               R"(<rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)";
// Breaks off inside the rect tag, so it fails to parse as XML, unlike notSvg below, which parses
// but has the wrong root element.
const juce::String notWellFormed = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"><rect";
const juce::String notSvg = R"(<?xml version="1.0"?><html><body width="10"/></html>)";

// Drawn away from the origin and at half the page's size: stretched, it must cover the page.
const juce::String redBackgroundOffOrigin =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="900" viewBox="0 0 600 900">)"
    R"(<rect x="40" y="500" width="510" height="240" fill="#ff0000"/></svg>)";

// Base names of the control images; everyControlImage adds ".svg" to each.
const char* const controlImages[] = { "rotaryOff", "rotaryOn", "rotaryBackground", "sliderKnobOff", "sliderKnobOn",
                                      "sliderBackgroundOff", "sliderBackgroundOn", "sliderBackgroundOffRotated",
                                      "sliderBackgroundOnRotated", "toggleUnticked", "toggleTicked" };

// writeShort stores the low byte first, so the mark becomes FF FE and "<" becomes 3C 00. Each
// character is written as one 16-bit unit, which is enough for text within the basic plane, such
// as the strings here.
juce::MemoryBlock utf16WithByteOrderMark (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeShort ((short) 0xfeff);

    for (auto c : text)
        out.writeShort ((short) c);

    return out.getMemoryBlock();
}

// Picks the report lines out of the GoogleTest output by their "art " prefix. "art page0 <digest>
// <a> <b> <c>" is stored under "page0" with the digest at index 0 and the samples from index 1 on,
// and the tests rely on those positions.
Report parseReport (const juce::String& output)
{
    Report report;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith ("art "))
            continue;

        auto words = juce::StringArray::fromTokens (line.substring (4), " ", "");
        const auto key = words[0].toStdString();
        words.remove (0);
        report[key] = words;
    }

    return report;
}

/** A page as its background alone: its sections, drawn by the look and feel, are hidden. */
juce::Image backgroundSnapshot (juce::Component& page)
{
    std::vector<juce::Component*> hidden;

    // Only sections that are visible now are collected, so the restore below does not reveal one
    // that was hidden before.
    for (auto* c : page.getChildren())
        if (dynamic_cast<SynthSubComponent*> (c) != nullptr && c->isVisible())
            hidden.push_back (c);

    for (auto* c : hidden)
        c->setVisible (false);

    const auto image = snapshot (page);

    for (auto* c : hidden)
        c->setVisible (true);

    return image;
}

// The digest comes first and the sample colours follow in the order of the points, separated by
// single spaces as parseReport expects.
std::string renderedLine (const juce::Image& image, std::initializer_list<juce::Point<int>> points)
{
    std::string line = digest (image);

    for (const auto p : points)
        line += " " + argb (image.getPixelAt (p.x, p.y));

    return line;
}
} // namespace

// Run by the tests below in their module folder; prints "art <what> <digest> <pixels>".
TEST (ArtFolderChild, Report)
{
    MorvellAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setVisible (true);
    // The editor is painted once before "opened" is printed, so that entry tells the parent test
    // that both creating and drawing it succeeded.
    snapshot (*editor);
    std::cout << "art opened yes" << std::endl;

    auto& synth = *childrenOfType<SynthComponent> (*editor).at (0);
    std::vector<juce::Component*> pages;

    // The order fixes the keys: voice pages come first as page0 to page3, and the main page is
    // added last as page4.
    for (auto* v : childrenOfType<VoiceComponent> (synth))
        pages.push_back (v);

    pages.push_back (childrenOfType<MainComponent> (synth).at (0));

    for (size_t i = 0; i < pages.size(); ++i)
        std::cout << "art page" << i << " "
                  << renderedLine (backgroundSnapshot (*pages[i]), { pagePoints[0], pagePoints[1], pagePoints[2] }) << std::endl;

    // Controls drawn by the editor's look and feel, in their off states.
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::ToggleButton tickOff, tickOn;
    tickOn.setToggleState (true, juce::dontSendNotification);

    struct Control { const char* name; juce::Component* component; juce::Rectangle<int> bounds; };
    const Control controls[] = { { "rotary", &rotary, { 40, 40 } }, { "vertical", &vertical, { 20, 60 } },
                                 { "horizontal", &horizontal, { 60, 20 } }, { "tickOff", &tickOff, { 20, 20 } },
                                 { "tickOn", &tickOn, { 20, 20 } } };

    for (const auto& control : controls)
    {
        // Borrows the editor's look and feel, so the control is drawn with the images that editor
        // loaded. It is detached again after the snapshot, because the control does not own it.
        control.component->setLookAndFeel (&editor->getLookAndFeel());
        control.component->setBounds (control.bounds);

        if (auto* slider = dynamic_cast<juce::Slider*> (control.component))
        {
            // A fixed range and a middle value keep the drawing the same from run to run, which
            // comparing digests depends on.
            slider->setRange (0.0, 1.0);
            slider->setValue (0.5, juce::dontSendNotification);
        }

        std::cout << "art " << control.name << " " << renderedLine (snapshot (*control.component), { control.bounds.getCentre() })
                  << std::endl;
        control.component->setLookAndFeel (nullptr);
    }
}

// Run by ArtFolder.ChangesShowAtTheNextOpening in a module folder whose art folder is empty.
TEST (ArtFolderChild, ChangesShowAtTheNextOpening)
{
    // Started directly, the test would change the art folder of the real build, so it skips. The
    // parent test notices a skip in its own child run, as passed() refuses one.
    if (! runsInTemporaryModuleFolder())
        GTEST_SKIP() << "writes into the art folder beside the program";

    MorvellAudioProcessor processor;
    const auto art = velmora::getArtFolder();

    struct Seen { std::string tabPage, tickOn; };
    // Each call creates a new editor on the same processor and destroys it on return, so the
    // result shows which art files that one opening picked up.
    const auto open = [&processor]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& synth = *childrenOfType<SynthComponent> (*editor).at (0);
        juce::ToggleButton tick;
        tick.setToggleState (true, juce::dontSendNotification);
        tick.setLookAndFeel (&editor->getLookAndFeel());
        tick.setBounds (0, 0, 20, 20);
        Seen seen { digest (backgroundSnapshot (*childrenOfType<VoiceComponent> (synth).at (0))), argb (snapshot (tick).getPixelAt (10, 10)) };
        tick.setLookAndFeel (nullptr);
        return seen;
    };

    const auto before = open();
    // The starting state must differ from what the changed files will show, otherwise the checks
    // after the change would prove nothing.
    ASSERT_NE (before.tabPage, "empty");
    ASSERT_NE (before.tickOn, "ffff0000");

    // The two files take different paths: the valid tick image replaces the embedded one, while
    // the broken background leaves the tab page without any.
    ASSERT_TRUE (art.getChildFile ("toggleTicked.svg").replaceWithText (redSquare));
    ASSERT_TRUE (art.getChildFile ("backgroundTab.svg").replaceWithText (notWellFormed));
    const auto changed = open();
    EXPECT_EQ (changed.tabPage, "empty");
    EXPECT_EQ (changed.tickOn, "ffff0000");

    // With the files gone, the next opening has to return to the embedded images, so nothing from
    // the second opening may linger in the process.
    ASSERT_TRUE (art.getChildFile ("toggleTicked.svg").deleteFile());
    ASSERT_TRUE (art.getChildFile ("backgroundTab.svg").deleteFile());
    const auto after = open();
    EXPECT_EQ (after.tabPage, before.tabPage);
    EXPECT_EQ (after.tickOn, before.tickOn);
}

namespace
{
// One entry to place in the art folder before the run. The kind selects how it is written, and
// content is ignored for a directory.
struct ArtFile
{
    enum Kind { text, utf16, directory };
    juce::String name;
    Kind kind;
    juce::String content;
};

/** What a report entry shows, where it differs from a module folder without art. */
struct Differs
{
    // A key of the report, such as "page4" or "tickOn".
    std::string key;
    juce::uint32 colour; // 0: nothing drawn; otherwise every sample pixel has this colour
};

// One row of the table. Report entries not listed in differs must equal those of the run without
// art, so an empty list states that the files change nothing.
struct ArtCase
{
    const char* name;
    std::vector<ArtFile> files;
    std::vector<Differs> differs;
};

std::vector<ArtFile> everyControlImage (const juce::String& content)
{
    std::vector<ArtFile> files;

    for (const auto* base : controlImages)
        files.push_back ({ juce::String (base) + ".svg", ArtFile::text, content });

    return files;
}

// The four tab pages share backgroundTab.svg, so one bad file empties them all; page4 takes
// backgroundMain.svg.
const std::vector<Differs> tabPagesEmpty { { "page0", 0 }, { "page1", 0 }, { "page2", 0 }, { "page3", 0 } };

// Control images and backgrounds follow different rules. A malformed or empty file falls back to
// the embedded image for a control but leaves a page without a background. A well-formed file that
// is not SVG draws nothing in either case, and a directory counts as no file in both. The table
// must stay below the strings and helpers it uses, since globals in one file are initialised from
// top to bottom.
const ArtCase artCases[] = {
    { "UnrequestedFilesAreNeverRead",
      { { "BrushedMetalSquare.svg", ArtFile::text, redSquare }, { "BrushedMetalCircle.svg", ArtFile::text, redSquare } }, {} },
    { "ControlImageReplaced", { { "toggleTicked.svg", ArtFile::text, redSquare } }, { { "tickOn", 0xffff0000 } } },
    { "ControlImageInUtf16", { { "toggleTicked.svg", ArtFile::utf16, redSquare } }, { { "tickOn", 0xffff0000 } } },
    { "ControlImageNotWellFormedFallsBackToEmbedded", { { "toggleTicked.svg", ArtFile::text, notWellFormed } }, {} },
    { "ControlImageEmptyFileFallsBackToEmbedded", { { "toggleTicked.svg", ArtFile::text, {} } }, {} },
    { "ControlImageDirectoryCountsAsNoFile", { { "toggleTicked.svg", ArtFile::directory, {} } }, {} },
    { "ControlImageNotSvgLeavesItsSlotEmpty", { { "toggleTicked.svg", ArtFile::text, notSvg } }, { { "tickOn", 0 } } },
    { "NoControlImageSvgDrawsNoControl", everyControlImage (notSvg),
      { { "rotary", 0 }, { "vertical", 0 }, { "horizontal", 0 }, { "tickOff", 0 }, { "tickOn", 0 } } },
    { "BackgroundReplacedStretchesOverItsPage", { { "backgroundMain.svg", ArtFile::text, redBackgroundOffOrigin } },
      { { "page4", 0xffff0000 } } },
    { "BackgroundNotWellFormedLeavesPagesWithout", { { "backgroundTab.svg", ArtFile::text, notWellFormed } }, tabPagesEmpty },
    { "BackgroundEmptyFileLeavesItsPageWithout", { { "backgroundMain.svg", ArtFile::text, {} } }, { { "page4", 0 } } },
    { "BackgroundNotSvgLeavesPagesWithout", { { "backgroundTab.svg", ArtFile::text, notSvg } }, tabPagesEmpty },
    { "BackgroundDirectoryCountsAsNoFile", { { "backgroundMain.svg", ArtFile::directory, {} } }, {} },
};

// GoogleTest finds this by argument type and prints the case name instead of the bytes of the
// struct.
void PrintTo (const ArtCase& c, std::ostream* os) { *os << c.name; }

// A failed run is recorded here but does not stop the caller, since a function that returns a
// value cannot use ASSERT. Callers therefore check that "opened" is present before they rely on
// other entries.
Report runReport (const TemporaryModuleFolder& folder)
{
    const auto run = folder.run ("ArtFolderChild.Report");
    EXPECT_TRUE (run.passed (1)) << run.output;
    return parseReport (run.output);
}

const Report& reportWithoutArt()
{
    // The child runs once, at the first call, and later tests in this process reuse its report.
    // The temporary folder lives until the end of this statement, long enough for the run.
    static const Report report = runReport (TemporaryModuleFolder());
    return report;
}

// The instantiation below registers these tests under "Cases/ArtFolder", so the plain tests named
// ArtFolder, which have another fixture class, do not clash with them.
class ArtFolder : public ::testing::TestWithParam<ArtCase>
{
};
} // namespace

TEST (ArtFolder, WithoutArtFolderThePagesShowTheEmbeddedBackgrounds)
{
    const auto& report = reportWithoutArt();
    ASSERT_EQ (report.count ("opened"), 1u);

    // The colours of the backdrop and of the main page's browser panel (x 240 to 840).
    for (const auto* page : { "page0", "page1", "page2", "page3" })
        EXPECT_EQ (report.at (page)[2], "ff2e2e2e") << page;

    // Index 2 is the middle sample at x 510, inside the browser panel, and index 1 is the top left
    // sample at x 10, on the backdrop.
    EXPECT_EQ (report.at ("page4")[2], "ff646464");
    EXPECT_EQ (report.at ("page4")[1], "ff2e2e2e");

    for (const auto* control : { "rotary", "vertical", "horizontal", "tickOff", "tickOn" })
        EXPECT_NE (report.at (control)[0], "empty") << control;

    // If both ticks looked alike, the cases that replace only the ticked image could not tell the
    // two apart.
    EXPECT_NE (report.at ("tickOn")[0], report.at ("tickOff")[0]);
}

TEST_P (ArtFolder, ReplacesOnlyWhatTheRulesSay)
{
    const auto& c = GetParam();
    const auto& without = reportWithoutArt();
    // The loop below runs over this report, so an empty one would let every case pass without a
    // comparison.
    ASSERT_FALSE (without.empty());

    TemporaryModuleFolder folder;

    for (const auto& f : c.files)
    {
        const bool written = f.kind == ArtFile::directory ? folder.makeArtDirectory (f.name)
                           : f.kind == ArtFile::utf16     ? folder.writeArt (f.name, utf16WithByteOrderMark (f.content))
                                                          : folder.writeArt (f.name, f.content);
        ASSERT_TRUE (written) << f.name;
    }

    const auto report = runReport (folder);
    ASSERT_EQ (report.count ("opened"), 1u) << "the editor opens";

    // Going through the reference entries also catches those that should have stayed the same. In
    // ControlImageReplaced only "tickOn" may change, and the pages, sliders and "tickOff" must
    // match exactly.
    for (const auto& [key, expected] : without)
    {
        SCOPED_TRACE (key);
        ASSERT_EQ (report.count (key), 1u);
        const auto& seen = report.at (key);
        const auto d = std::find_if (c.differs.begin(), c.differs.end(), [&] (const Differs& x) { return x.key == key; });

        if (d == c.differs.end())
        {
            // Compares the digest and the samples together, so a change away from the sample
            // points is noticed as well.
            EXPECT_EQ (seen, expected);
        }
        else if (d->colour == 0)
        {
            EXPECT_EQ (seen[0], "empty");
        }
        else
        {
            EXPECT_NE (seen[0], "empty");

            // Starts at 1 to pass over the digest. A page has three samples and a control has one,
            // its centre.
            for (int i = 1; i < seen.size(); ++i)
                EXPECT_EQ (seen[i], juce::String (argb (juce::Colour (d->colour)))) << "sample " << i;
        }
    }
}

// The case name becomes the last part of the test name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, ArtFolder, ::testing::ValuesIn (artCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ArtFolder, ChangesShowAtTheNextOpening)
{
    TemporaryModuleFolder folder;
    // The child writes its files straight into this folder without creating it, so it has to exist
    // before the run.
    folder.getArtFolder().createDirectory();
    const auto run = folder.run ("ArtFolderChild.ChangesShowAtTheNextOpening");
    EXPECT_TRUE (run.passed (1)) << run.output;
}
