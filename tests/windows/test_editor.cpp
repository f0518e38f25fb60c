// The editor of each Windows module under Wine, in a real X11 window on a display of its own
// (Xvfb), with a screenshot kept beside the test's other output.

#include "WineSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <set>
#include <unistd.h>

using namespace velmora;
using namespace velmora::hosttest;
using namespace velmora::winetest;

namespace
{
// An X server on the first free display number, which it reports itself, so parallel tests
// never race for one.
class VirtualDisplay
{
public:
    explicit VirtualDisplay (const juce::File& folder)
    {
        int fds[2];

        if (pipe2 (fds, O_CLOEXEC) != 0)
            return;

        // The child's descriptor 3 must be a copy, which drops close-on-exec.
        const int writeEnd = fcntl (fds[1], F_DUPFD_CLOEXEC, 10);
        close (fds[1]);

        const bool started = server.start ({ "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp" },
                                           environmentWith ({}, {}), folder.getChildFile ("xvfb.out"),
                                           folder.getChildFile ("xvfb.err"), writeEnd);
        close (writeEnd);

        std::string number;
        pollfd p { fds[0], POLLIN, 0 };

        while (started && poll (&p, 1, 30000) > 0)
        {
            char c = 0;

            if (read (fds[0], &c, 1) != 1 || c == '\n')
                break;

            number += c;
        }

        close (fds[0]);

        if (! number.empty())
            name = ":" + juce::String (number);
    }

    juce::String name; // empty when the server did not start

private:
    ChildProcess server;
};

// Runs an X client program on the display; its standard output, or nothing when it failed.
std::optional<juce::String> runOnDisplay (const std::vector<std::string>& argv, const juce::String& display,
                                          const juce::File& folder)
{
    ChildProcess child;
    const auto out = folder.getChildFile ("client.out"), err = folder.getChildFile ("client.err");

    if (! child.start (argv, environmentWith ({ "DISPLAY=" + display.toStdString() }, { "DISPLAY" }), out, err))
        return std::nullopt;

    const auto code = child.waitFor (30.0);

    if (! code.has_value() || *code != 0)
        return std::nullopt;

    return out.loadFileAsString();
}

int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return (int) colours.size();
}

// A copy of the run's Wine prefix for one test, with its own Wine server; stopped and removed
// at the end.
class PrivatePrefix
{
public:
    explicit PrivatePrefix (const juce::File& folder) : prefix (folder.getChildFile ("wine-prefix"))
    {
        ChildProcess copy;
        copied = copy.start ({ "cp", "-a", runPrefix().getFullPathName().toStdString(), prefix.getFullPathName().toStdString() },
                             environmentWith ({}, {}), folder.getChildFile ("cp.out"), folder.getChildFile ("cp.err"))
                 && copy.waitFor (120.0) == std::optional<int> (0);
    }

    ~PrivatePrefix()
    {
        ChildProcess stop;

        if (stop.start ({ "wineserver", "-k" }, wineEnvironment ({}, prefix), prefix.getSiblingFile ("wineserver.out"),
                        prefix.getSiblingFile ("wineserver.err")))
            stop.waitFor (30.0);

        prefix.deleteRecursively();
    }

    juce::File prefix;
    bool copied = false;
};

class WindowsEditor : public EachModule
{
};

TEST_P (WindowsEditor, OpensInAWindowUnderWineAndClosesCleanly)
{
    const auto folder = workFolder();
    VirtualDisplay display (folder);
    ASSERT_TRUE (display.name.isNotEmpty()) << "Xvfb did not start: "
                                            << folder.getChildFile ("xvfb.err").loadFileAsString();

    const PrivatePrefix wine (folder);
    ASSERT_TRUE (wine.copied) << "no copy of " << runPrefix().getFullPathName();

    const auto closeRequest = folder.getChildFile ("close");
    const auto out = folder.getChildFile ("editor.out"), err = folder.getChildFile ("editor.err");
    ChildProcess editor;
    ASSERT_TRUE (editor.start ({ VELMORA_WINE, VELMORA_WINDOWS_EDITOR_WINDOW, "--plugin",
                                 windowsPath (windowsModuleFor (GetParam())).toStdString(), "--close-when",
                                 windowsPath (closeRequest).toStdString(), "--timeout", "120" },
                               wineEnvironment (display.name, wine.prefix), out, err));

    const auto output = [&] { return out.loadFileAsString() + "\n" + err.loadFileAsString(); };
    const bool opened = waitUntil (120.0, [&] { return out.loadFileAsString().contains ("open ") || ! editor.isRunning(); });
    ASSERT_TRUE (opened && editor.isRunning()) << "the editor did not open:\n" << output();

    juce::StringArray words;
    words.addTokens (out.loadFileAsString().fromFirstOccurrenceOf ("open ", false, false).upToFirstOccurrenceOf ("\n", false, false), " \r", {});
    // The editor's fixed size.
    const int width = words[0].getIntValue(), height = words[1].getIntValue();
    EXPECT_EQ (width, 1095);
    EXPECT_EQ (height, 480);

    // The window as the X server shows it.
    juce::String window;
    waitUntil (20.0, [&] {
        window = runOnDisplay ({ "xdotool", "search", "--name", "^Velmora$" }, display.name, folder).value_or ("").trim();
        return window.isNotEmpty();
    });
    ASSERT_TRUE (window.isNotEmpty()) << "no X window named Velmora";
    window = window.upToFirstOccurrenceOf ("\n", false, false);

    const auto artefacts = juce::File (VELMORA_WINE_ARTEFACTS);
    artefacts.createDirectory();
    const auto screenshot = artefacts.getChildFile ("editor-" + juce::String (formatLabel (GetParam())) + "-wine.png");
    screenshot.deleteFile();
    ASSERT_TRUE (runOnDisplay ({ "import", "-window", window.toStdString(), screenshot.getFullPathName().toStdString() },
                               display.name, folder)
                     .has_value())
        << "no screenshot: " << folder.getChildFile ("client.err").loadFileAsString();
    std::cout << "screenshot: " << screenshot.getFullPathName() << std::endl;

    // Closed as a host closes it: the editor first, then the plug-in.
    ASSERT_TRUE (closeRequest.create());
    const auto code = editor.waitFor (60.0);
    ASSERT_TRUE (code.has_value()) << "the editor window did not close:\n" << output();
    EXPECT_EQ (*code, 0) << output();
    EXPECT_TRUE (out.loadFileAsString().contains ("closed")) << output();

    // The window has the editor's size and something painted in it.
    const auto image = juce::ImageFileFormat::loadFrom (screenshot);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), width);
    EXPECT_EQ (image.getHeight(), height);
    EXPECT_GE (distinctColours (image), 16);
}

VELMORA_FOR_BOTH_MODULES (WindowsEditor);
} // namespace
