// The editor of each Windows module under Wine, in a real X11 window on a display of its own
// (Xvfb), with a screenshot kept beside the test's other output.

#include "WineSupport.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <unistd.h>

using namespace velmora;
using namespace velmora::hosttest;
using namespace velmora::winetest;

namespace
{
// An X server on a free display number; one that finds its number taken meanwhile exits, and
// the next number is tried.
class VirtualDisplay
{
public:
    explicit VirtualDisplay (const juce::File& folder)
    {
        // Numbers from 200 up, never :0: where DISPLAY is unset the framework falls back to
        // ":0.0", so a test server there would be found, and lost, by headless tests beside it.
        for (int number = 200; number < 400 && name.isEmpty(); ++number)
            if (! juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                name = start (number, folder);
    }

    juce::String name; // empty when the server did not start

private:
    // The display's name, or nothing when the server did not come up on that number.
    juce::String start (int number, const juce::File& folder)
    {
        int fds[2];

        if (pipe2 (fds, O_CLOEXEC) != 0)
            return {};

        // The child's descriptor 3 must be a copy, which drops close-on-exec.
        const int writeEnd = fcntl (fds[1], F_DUPFD_CLOEXEC, 10);
        close (fds[1]);

        const auto display = ":" + std::to_string (number);
        const bool started = server.start ({ "Xvfb", display, "-displayfd", "3", "-screen", "0", "1280x800x24",
                                             "-nolisten", "tcp" },
                                           environmentWith ({}, {}), folder.getChildFile ("xvfb.out"),
                                           folder.getChildFile ("xvfb.err"), writeEnd);
        close (writeEnd);

        // A server that finds its number taken exits at once: the pipe then ends empty.
        std::string reported;
        pollfd p { fds[0], POLLIN, 0 };

        while (started && poll (&p, 1, 30000) > 0)
        {
            char c = 0;

            if (read (fds[0], &c, 1) != 1 || c == '\n')
                break;

            reported += c;
        }

        close (fds[0]);

        if (reported.empty())
        {
            server.kill();
            return {};
        }

        return ":" + juce::String (reported);
    }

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

// The host's standard input, a command a line; closing it ends the input.
class CommandPipe
{
public:
    CommandPipe()
    {
        // A command written after the host has gone fails instead of ending the test run.
        std::signal (SIGPIPE, SIG_IGN);

        if (pipe2 (fds, O_CLOEXEC) != 0)
            fds[0] = fds[1] = -1;
    }

    ~CommandPipe()
    {
        closeReadEnd();
        endInput();
    }

    int readEnd() const { return fds[0]; }

    // Once the host has its copy, so that the host alone holds it.
    void closeReadEnd() { closeEnd (0); }

    void endInput() { closeEnd (1); }

    bool send (const std::string& command)
    {
        const auto line = command + "\n";
        return fds[1] >= 0 && write (fds[1], line.data(), line.size()) == (ssize_t) line.size();
    }

private:
    void closeEnd (int end)
    {
        if (fds[end] >= 0)
            close (fds[end]);

        fds[end] = -1;
    }

    int fds[2] { -1, -1 };
};

// The test host's window command under Wine, driven as the Linux window tests drive it: a
// command a line on its stdin, a JSON line back on its stdout for each.
class HostWindow
{
public:
    HostWindow (ModuleFormat format, const juce::String& display, const juce::File& prefix, const juce::File& folder,
                const juce::String& stem)
        : out (folder.getChildFile (stem + ".out")), err (folder.getChildFile (stem + ".err"))
    {
        started = process.start ({ VELMORA_WINE, VELMORA_WINDOWS_HOST, "window", "--plugin",
                                   windowsPath (windowsModuleFor (format)).toStdString(), "--title", "Velmora" },
                                 wineEnvironment (display, prefix), out, err, -1, commands.readEnd());
        commands.closeReadEnd();
    }

    // The index-th line the host has written, once it is complete; void when the host ends or
    // the time runs out first.
    juce::var reply (int index, double seconds = 120.0)
    {
        juce::var line;
        waitUntil (seconds, [&] {
            const bool running = process.isRunning();
            const auto text = out.loadFileAsString();
            const auto lines = juce::StringArray::fromLines (text.substring (0, text.lastIndexOfChar ('\n')));
            int seen = 0;

            for (auto& l : lines)
                if (l.trim().isNotEmpty() && seen++ == index)
                    line = juce::JSON::parse (l);

            return ! line.isVoid() || ! running;
        });
        return line;
    }

    juce::String output() const { return out.loadFileAsString() + "\n" + err.loadFileAsString(); }

    bool started = false;
    CommandPipe commands;
    ChildProcess process;

private:
    juce::File out, err;
};

// The X window the host shows, found by its title.
juce::String findWindow (const juce::String& display, const juce::File& folder)
{
    juce::String window;
    waitUntil (20.0, [&] {
        window = runOnDisplay ({ "xdotool", "search", "--name", "^Velmora$" }, display, folder).value_or ("").trim();
        return window.isNotEmpty();
    });
    return window.upToFirstOccurrenceOf ("\n", false, false);
}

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

    HostWindow host (GetParam(), display.name, wine.prefix, folder, "host");
    ASSERT_TRUE (host.started);

    const auto ready = host.reply (0);
    ASSERT_TRUE ((bool) ready["ready"]) << "the editor did not open:\n" << host.output();
    EXPECT_TRUE ((bool) ready["editor"]);
    // The window takes the editor's fixed size.
    const int width = ready["width"], height = ready["height"];
    EXPECT_EQ (width, 1095);
    EXPECT_EQ (height, 480);

    ASSERT_TRUE (host.commands.send ("info"));
    const auto info = host.reply (1);
    ASSERT_TRUE ((bool) info["ok"]) << host.output();
    EXPECT_EQ ((int) info["width"], width);
    EXPECT_EQ ((int) info["height"], height);
    // The audio thread renders while the editor is open.
    EXPECT_GT ((juce::int64) info["blocks"], 0);

    // The window as the X server shows it.
    const auto window = findWindow (display.name, folder);
    ASSERT_TRUE (window.isNotEmpty()) << "no X window named Velmora";

    const auto artefacts = juce::File (VELMORA_WINE_ARTEFACTS);
    artefacts.createDirectory();
    const auto screenshot = artefacts.getChildFile ("editor-" + juce::String (formatLabel (GetParam())) + "-wine.png");
    screenshot.deleteFile();

    // The first paint comes in its own time after the window shows.
    juce::Image image;
    const bool painted = waitUntil (20.0, [&] {
        if (! runOnDisplay ({ "import", "-window", window.toStdString(), screenshot.getFullPathName().toStdString() },
                            display.name, folder)
                  .has_value())
            return false;

        image = juce::ImageFileFormat::loadFrom (screenshot);
        return image.isValid() && distinctColours (image) >= 16;
    });
    ASSERT_TRUE (image.isValid()) << "no screenshot: " << folder.getChildFile ("client.err").loadFileAsString();
    std::cout << "screenshot: " << screenshot.getFullPathName() << std::endl;
    EXPECT_TRUE (painted) << "the window shows " << distinctColours (image) << " colours";
    EXPECT_EQ (image.getWidth(), width);
    EXPECT_EQ (image.getHeight(), height);

    // Closed as a host closes it: the editor first, then the audio and the plug-in.
    ASSERT_TRUE (host.commands.send ("quit"));
    const auto code = host.process.waitFor (60.0);
    ASSERT_TRUE (code.has_value()) << "the host did not exit after quit:\n" << host.output();
    EXPECT_EQ (*code, 0) << host.output();
    const auto last = host.reply (2, 0.0);
    EXPECT_TRUE ((bool) last["quit"] && (bool) last["ok"]) << host.output();
}

VELMORA_FOR_BOTH_MODULES (WindowsEditor);

// The other ends of a session: the end of the host's input, and the window closed by the user
// while the input stays open, which leaves the host's reader waiting on it.
TEST (WindowsEditorSession, EndsAtTheEndOfInputAndWhenTheWindowCloses)
{
    const auto folder = workFolder();
    VirtualDisplay display (folder);
    ASSERT_TRUE (display.name.isNotEmpty()) << "Xvfb did not start: "
                                            << folder.getChildFile ("xvfb.err").loadFileAsString();

    const PrivatePrefix wine (folder);
    ASSERT_TRUE (wine.copied) << "no copy of " << runPrefix().getFullPathName();

    {
        HostWindow host (ModuleFormat::vst3, display.name, wine.prefix, folder, "end-of-input");
        ASSERT_TRUE (host.started);
        ASSERT_TRUE ((bool) host.reply (0)["ready"]) << host.output();

        host.commands.endInput();
        const auto code = host.process.waitFor (60.0);
        ASSERT_TRUE (code.has_value()) << "the host did not exit at the end of its input:\n" << host.output();
        EXPECT_EQ (*code, 0) << host.output();
        EXPECT_TRUE ((bool) host.reply (1, 0.0)["quit"]) << host.output();
    }

    {
        HostWindow host (ModuleFormat::vst3, display.name, wine.prefix, folder, "window-closed");
        ASSERT_TRUE (host.started);
        ASSERT_TRUE ((bool) host.reply (0)["ready"]) << host.output();

        const auto window = findWindow (display.name, folder);
        ASSERT_TRUE (window.isNotEmpty()) << "no X window named Velmora";
        ASSERT_TRUE (runOnDisplay ({ "xdotool", "key", "--window", window.toStdString(), "alt+F4" }, display.name, folder)
                         .has_value());

        const auto code = host.process.waitFor (60.0);
        ASSERT_TRUE (code.has_value()) << "the host did not exit when its window closed:\n" << host.output();
        EXPECT_EQ (*code, 0) << host.output();
        EXPECT_TRUE ((bool) host.reply (1, 0.0)["quit"]) << host.output();
    }
}
} // namespace
