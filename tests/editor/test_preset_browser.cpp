/*
 * Tests saving and loading presets through the browser's name box and buttons, against real files.
 * The tests come in pairs of the same name: the outer one prepares folders, starts this program
 * again for a single test and judges its exit code and output, while the inner one makes the
 * checks on its own processor and browser. An environment variable tells the inner test where it
 * should be running; without it the test skips. Clicks are delivered as messages, so each save or
 * load pumps the message loop before its result is read.
 */
#include "SectionTestSupport.h"

#include "BrowserComponent.h"
#include "ModuleFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sectiontest;

// The preset folder sits beside the module, which for this program is the program itself.
// Each case therefore runs a link of this program from a fresh folder, with a fresh home:
// PresetBrowser.X starts PresetBrowserChild.X there.

namespace
{
// Set by ModuleFolderRun::run() just while the child starts, and read by inModuleFolder() inside
// the child.
const char* const moduleFolderVariable = "VELMORA_TEST_MODULE_FOLDER";

// Owns a temporary tree with a module folder, a home folder and the program, and removes it all
// when destroyed. An object can outlive its run, so a test can plant files before it and look at
// the results after it.
class ModuleFolderRun
{
public:
    ModuleFolderRun()
    {
        // mkdtemp: tests run in parallel processes, and each needs a folder no other one takes.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("velmora-presets-XXXXXX").getFullPathName().toStdString();
        // mkdtemp creates the folder and writes its final name over the X's in place, which is why
        // the pattern is a modifiable string.
        root = juce::File (juce::String (mkdtemp (pattern.data())));
        module = root.getChildFile ("module");
        home = root.getChildFile ("home");
        module.createDirectory();
        home.createDirectory();

        // Not a symbolic link: the framework resolves those back to the original program.
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        program = module.getChildFile (self.getFileName());

        // A hard link cannot cross file systems, and the temporary folder may be on another one;
        // then the program is copied instead.
        if (::link (self.getFullPathName().toRawUTF8(), program.getFullPathName().toRawUTF8()) != 0)
            self.copyFileTo (program);
    }

    ~ModuleFolderRun() { root.deleteRecursively(); }

    /** Runs one child test; true when it ran and passed. */
    testing::AssertionResult run (const juce::String& childTest) const
    {
        // A child inherits the environment as it is when started, so the variables are changed
        // around start() and put back directly after it, before this process does anything else.
        const juce::String previousHome (getenv ("HOME"));
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv (moduleFolderVariable, module.getFullPathName().toRawUTF8(), 1);

        juce::ChildProcess child;
        const bool started = child.start (juce::StringArray { program.getFullPathName(),
                                                              "--gtest_filter=PresetBrowserChild." + childTest });

        setenv ("HOME", previousHome.toRawUTF8(), 1);
        unsetenv (moduleFolderVariable);

        if (! started)
            return testing::AssertionFailure() << "could not start " << program.getFullPathName();

        // Reading comes before waiting: it drains the pipe, so a child with much output cannot
        // block on a full pipe and never exit.
        const auto output = child.readAllProcessOutput();

        if (! child.waitForProcessToFinish (60000))
        {
            child.kill();
            return testing::AssertionFailure() << "the child did not finish:\n" << output;
        }

        // An exit code of 0 is not enough, since a skipped test also ends with it. The line for
        // exactly one passed test shows that the filter matched and the test really ran.
        if (child.getExitCode() != 0 || ! output.contains ("[  PASSED  ] 1 test.") || output.contains ("[  SKIPPED ]"))
            return testing::AssertionFailure() << output;

        return testing::AssertionSuccess();
    }

    juce::File root, module, home, program;
};

// Needs both the variable and the program's actual folder to agree, so a variable left in the
// environment does not let the tests loose on another folder.
bool inModuleFolder()
{
    const auto* folder = getenv (moduleFolderVariable);
    return folder != nullptr
        && juce::File (folder) == juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory();
}

/** Delivers everything posted so far, such as a button's click. */
void pumpPending()
{
    // The condition never holds, so the pump runs for its full limit instead of stopping early.
    pumpUntil ([] { return false; }, 50);
}

void click (juce::Button& b)
{
    b.triggerClick();
    pumpPending();
}

juce::MemoryBlock stateOf (MorvellAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// A file that cannot be read gives an empty block, so a comparison with a state fails instead of
// the test crashing.
juce::MemoryBlock contentOf (const juce::File& f)
{
    juce::MemoryBlock content;
    f.loadFileAsData (content);
    return content;
}

// Collects the normalised values in index order, so that two moments can be compared as a whole
// with ==.
std::vector<float> allValues (MorvellAudioProcessor& p)
{
    std::vector<float> values;

    for (int i = 0; i < velmora::numParameters; ++i)
        values.push_back (static_cast<juce::AudioProcessorParameter&> (p.getParameterAt (i)).getValue());

    return values;
}

class PresetBrowserChild : public testing::Test
{
protected:
    // The browser is created only after the check, so a skipped test does not build one beside the
    // ordinary program.
    void SetUp() override
    {
        if (! inModuleFolder())
            GTEST_SKIP() << "runs in a module folder of its own, started by PresetBrowser tests";

        browser = std::make_unique<BrowserComponent> (processor, processor.getParameterTree(), 4);
        browser->setSize (600, 480);
    }

    juce::File presets() const { return velmora::getFolderBesideModule ("velmo_presets"); }

    void type (const juce::String& text) { browser->getFileBrowser().setFileName (text); }
    void save() { click (browser->getSaveButton()); }
    void load() { click (browser->getLoadButton()); }

    /** A patch far from the defaults. */
    void setPatch (float shape)
    {
        // Touches several tabs and a parameter without a tab number. Only the wave shape varies,
        // so two calls with different shapes give states that differ in that one setting.
        setPlainValue (processor, "waveShapeL0", shape);
        setPlainValue (processor, "semitoneR2", -7.0f);
        setPlainValue (processor, "filterFrequency3", 440.0f);
        setPlainValue (processor, "LFOSyncDropdown1", 3.0f);
        setPlainValue (processor, "tabOnOff0", 0.0f);
        setPlainValue (processor, "volume", -30.0f);
    }

    /** Waits for the framework's background scan of the shown folder to list a file. */
    bool listed (const juce::File& file)
    {
        // The list is reached through the display component among the browser's children. Without
        // one the result is false, as it is when the file does not appear in time.
        juce::DirectoryContentsList* list = nullptr;

        for (auto* c : browser->getFileBrowser().getChildren())
            if (auto* display = dynamic_cast<juce::DirectoryContentsDisplayComponent*> (c))
                list = &display->directoryContentsList;

        return list != nullptr && pumpUntil ([&]
        {
            for (int i = 0; i < list->getNumFiles(); ++i)
                if (list->getFile (i) == file)
                    return true;

            return false;
        });
    }

    /** Everything in a folder, hidden files included. */
    static juce::Array<juce::File> contentsOf (const juce::File& folder)
    {
        // The search is not recursive, so a sub-folder counts as one entry whatever it holds.
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    }

    // Declared before the browser, which refers to it, and therefore destroyed after it.
    MorvellAudioProcessor processor;
    std::unique_ptr<BrowserComponent> browser;
};
} // namespace

//==============================================================================
TEST_F (PresetBrowserChild, TheFolderBesideTheModuleIsCreatedAndShownEmpty)
{
    EXPECT_TRUE (presets().isDirectory());
    EXPECT_EQ (browser->getFileBrowser().getRoot(), presets());
    EXPECT_TRUE (contentsOf (presets()).isEmpty());

    // At 600 x 480 the buttons take the lowest 60 rows, half the width each, and the list gets the
    // 420 above.
    EXPECT_EQ (browser->getFileBrowser().getBounds(), juce::Rectangle<int> (0, 0, 600, 420));
    EXPECT_EQ (browser->getSaveButton().getBounds(), juce::Rectangle<int> (0, 420, 300, 60));
    EXPECT_EQ (browser->getLoadButton().getBounds(), juce::Rectangle<int> (300, 420, 300, 60));
    EXPECT_EQ (browser->getSaveButton().getButtonText(), "SAVE");
    EXPECT_EQ (browser->getLoadButton().getButtonText(), "LOAD");
}

TEST_F (PresetBrowserChild, SaveWritesTheStateUnderTheTypedNameAndReplacesItWithoutAsking)
{
    setPatch (0.3f);
    type ("lead");
    save();

    const auto lead = presets().getChildFile ("lead.velmo");
    EXPECT_EQ (contentOf (lead), stateOf (processor));
    EXPECT_TRUE (listed (lead));

    setPatch (0.8f);
    // Nothing is typed again: the name is still in the box, so this replaces the first file.
    save();
    EXPECT_EQ (contentOf (lead), stateOf (processor));
    EXPECT_EQ (contentsOf (presets()), juce::Array<juce::File> { lead }) << "no temporary file is left";
}

TEST_F (PresetBrowserChild, NothingTypedSavesAndLoadsNothing)
{
    setPatch (0.3f);
    const auto before = allValues (processor);

    type ("");
    save();
    load();

    EXPECT_TRUE (contentsOf (presets()).isEmpty());
    EXPECT_EQ (allValues (processor), before);
}

TEST_F (PresetBrowserChild, ATypedNameLosesFolderPartsExtensionAndIllegalCharacters)
{
    // Only the last extension is dropped, so "a.b.c" keeps "a.b". The saved names are all
    // different, which lets the count below stand for the exact set of files.
    const struct
    {
        const char* typed;
        const char* saved;
    } cases[] {
        { "other/x", "x.velmo" },
        { "/tmp/elsewhere/y", "y.velmo" },
        { "bass.txt", "bass.velmo" },
        { "a.b.c", "a.b.velmo" },
        { "na:me?*", "name.velmo" },
    };

    for (const auto& c : cases)
    {
        type (c.typed);
        save();
        EXPECT_EQ (contentOf (presets().getChildFile (c.saved)), stateOf (processor)) << c.typed;
    }

    EXPECT_EQ (contentsOf (presets()).size(), (int) std::size (cases)) << "no typed folder was made";
    EXPECT_FALSE (juce::File ("/tmp/elsewhere/y.velmo").exists());

    // A name of nothing but illegal characters would leave the file ".velmo", hidden from the
    // list; nothing is saved.
    type ("???");
    save();
    EXPECT_EQ (contentsOf (presets()).size(), (int) std::size (cases));
}

TEST_F (PresetBrowserChild, SavesIntoTheShownSubFolderWhateverItsNameHolds)
{
    // Legal on Linux; the framework's path cleaning would strip ",", "@" and ":".
    const auto sub = presets().getChildFile ("bass, leads @ 1:2");
    ASSERT_TRUE (sub.createDirectory());
    // Changes the shown folder as opening it in the list would, so the save must follow the
    // browser and not the preset folder itself.
    browser->getFileBrowser().setRoot (sub);

    setPatch (0.3f);
    type ("x");
    save();

    EXPECT_EQ (contentOf (sub.getChildFile ("x.velmo")), stateOf (processor));
    EXPECT_EQ (contentsOf (presets()), juce::Array<juce::File> { sub });
}

TEST_F (PresetBrowserChild, LoadRestoresEveryParameterAndLeavesThePageShown)
{
    processor.setCurrentDisplay (4);
    setPatch (0.3f);

    const auto saved = allValues (processor);
    type ("patch");
    save();

    for (int i = 0; i < velmora::numParameters; ++i)
    {
        auto& p = static_cast<juce::AudioProcessorParameter&> (processor.getParameterAt (i));
        p.setValueNotifyingHost (p.getDefaultValue());
    }

    // Without a difference here, a load that did nothing would pass the comparison below.
    ASSERT_NE (allValues (processor), saved);

    // As a click on the preset in the list puts its name into the box.
    type ("patch.velmo");
    load();
    EXPECT_EQ (allValues (processor), saved);
    EXPECT_EQ (processor.getCurrentDisplay(), 4);
}

TEST_F (PresetBrowserChild, AFileThatIsNoPresetChangesNothing)
{
    // A valid preset of a different patch, to pad into files too large to be one.
    setPatch (0.9f);
    const auto otherPatch = stateOf (processor);
    setPatch (0.3f);
    const auto before = allValues (processor);

    // Writes the content, then sets the length: a longer size pads with zeros without writing them
    // one by one, which keeps the oversized files cheap to make.
    auto make = [this] (const char* name, const juce::MemoryBlock& content, juce::int64 size)
    {
        const auto f = presets().getChildFile (name);
        f.replaceWithData (content.getData(), content.getSize());
        std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t) size);
        return f;
    };

    const juce::MemoryBlock text ("not a preset", 12);
    make ("text.velmo", text, 12);
    presets().getChildFile ("empty.velmo").create();
    // One byte over the limit must be refused, while capped.velmo below, exactly at it, must load;
    // together they fix the boundary.
    make ("huge.velmo", otherPatch, LoadListener::maxPresetSize + 1);
    presets().getChildFile ("folder.velmo").createDirectory();
    // Opening a pipe for reading waits until something opens it for writing. Nothing does here, so
    // a load that simply opened it would hang. Reading /dev/zero, in the list below, would never
    // reach an end.
    ASSERT_EQ (mkfifo (presets().getChildFile ("fifo.velmo").getFullPathName().toRawUTF8(), 0644), 0);

    for (const char* name : { "text.velmo", "empty.velmo", "huge.velmo", "folder.velmo", "fifo.velmo", "missing.velmo", "/dev/zero" })
    {
        type (name);
        load();
        EXPECT_EQ (allValues (processor), before) << name;
    }

    // At the cap a preset still loads; the bytes after the blob are never read.
    make ("capped.velmo", otherPatch, LoadListener::maxPresetSize);
    type ("capped.velmo");
    load();
    EXPECT_NE (allValues (processor), before);
    EXPECT_FLOAT_EQ (plainValue (processor, "waveShapeL0"), 0.9f);
}

TEST_F (PresetBrowserChild, AFailedSaveLeavesTheOldPresetAsItWas)
{
    setPatch (0.3f);
    type ("keep");
    save();

    const auto keep = presets().getChildFile ("keep.velmo");
    const auto kept = contentOf (keep);
    // The preset must be larger than the limit set below, or the second save would succeed and the
    // test would show nothing.
    ASSERT_GT (kept.getSize(), 4096u);

    // Writes into files stop after 4 KB, as on a full disk.
    rlimit previous {};
    getrlimit (RLIMIT_FSIZE, &previous);
    // By default this signal ends the process when a write passes the limit. Ignored, it leaves
    // the write to fail with an error, as a full disk would.
    signal (SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered; the hard one stays, so the old value can be restored without
    // special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    setPatch (0.8f);
    save();
    // A name with no earlier file, so the failed save must leave nothing behind rather than keep
    // an old preset.
    type ("fresh");
    save();

    setrlimit (RLIMIT_FSIZE, &previous);

    EXPECT_EQ (contentOf (keep), kept);
    EXPECT_EQ (contentsOf (presets()), juce::Array<juce::File> { keep }) << "no partial or temporary file";

    // With the limit lifted, the same browser must be able to save again after its failures.
    type ("keep");
    save();
    EXPECT_EQ (contentOf (keep), stateOf (processor));
}

TEST_F (PresetBrowserChild, PresetsGoToTheUsersFolderWhereTheModulesFolderCannotHoldThem)
{
    const auto perUser = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                             .getChildFile (".config/Velmora/velmo_presets");

    // The outer test put a plain file where the preset folder would go, so no folder can be
    // created there. The home folder is the fresh one passed through HOME.
    EXPECT_TRUE (presets().existsAsFile());
    EXPECT_TRUE (perUser.isDirectory());
    EXPECT_EQ (browser->getFileBrowser().getRoot(), perUser);

    setPatch (0.3f);
    type ("mine");
    save();
    EXPECT_EQ (contentOf (perUser.getChildFile ("mine.velmo")), stateOf (processor));
}

//==============================================================================
TEST (PresetBrowser, TheFolderBesideTheModuleIsCreatedAndShownEmpty)
{
    // Kept in a variable, since the folder is inspected after the run. The tests below that need
    // no such look use a temporary, which lives until the whole check is done.
    ModuleFolderRun folder;
    EXPECT_TRUE (folder.run ("TheFolderBesideTheModuleIsCreatedAndShownEmpty"));
    EXPECT_TRUE (folder.module.getChildFile ("velmo_presets").isDirectory());
}

TEST (PresetBrowser, SaveWritesTheStateUnderTheTypedNameAndReplacesItWithoutAsking)
{
    EXPECT_TRUE (ModuleFolderRun().run ("SaveWritesTheStateUnderTheTypedNameAndReplacesItWithoutAsking"));
}

TEST (PresetBrowser, NothingTypedSavesAndLoadsNothing)
{
    EXPECT_TRUE (ModuleFolderRun().run ("NothingTypedSavesAndLoadsNothing"));
}

TEST (PresetBrowser, ATypedNameLosesFolderPartsExtensionAndIllegalCharacters)
{
    EXPECT_TRUE (ModuleFolderRun().run ("ATypedNameLosesFolderPartsExtensionAndIllegalCharacters"));
}

TEST (PresetBrowser, SavesIntoTheShownSubFolderWhateverItsNameHolds)
{
    EXPECT_TRUE (ModuleFolderRun().run ("SavesIntoTheShownSubFolderWhateverItsNameHolds"));
}

TEST (PresetBrowser, LoadRestoresEveryParameterAndLeavesThePageShown)
{
    EXPECT_TRUE (ModuleFolderRun().run ("LoadRestoresEveryParameterAndLeavesThePageShown"));
}

TEST (PresetBrowser, AFileThatIsNoPresetChangesNothing)
{
    EXPECT_TRUE (ModuleFolderRun().run ("AFileThatIsNoPresetChangesNothing"));
}

TEST (PresetBrowser, AFailedSaveLeavesTheOldPresetAsItWas)
{
    EXPECT_TRUE (ModuleFolderRun().run ("AFailedSaveLeavesTheOldPresetAsItWas"));
}

TEST (PresetBrowser, PresetsGoToTheUsersFolderWhereTheModulesFolderCannotHoldThem)
{
    ModuleFolderRun folder;
    // Must be in place before the run, because the child looks for its preset folder as soon as it
    // builds the browser.
    ASSERT_TRUE (folder.module.getChildFile ("velmo_presets").replaceWithText ("a file, not a folder"));
    EXPECT_TRUE (folder.run ("PresetsGoToTheUsersFolderWhereTheModulesFolderCannotHoldThem"));
    // Looks from outside at the home folder this run supplied, which shows that the child used it
    // and not the real one.
    EXPECT_TRUE (folder.home.getChildFile (".config/Velmora/velmo_presets/mine.velmo").existsAsFile());
}
