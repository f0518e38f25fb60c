#include "EditorProbe.h"

#include "Measure.h"

#include <velmora_host/PluginHost.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <ctime>
#include <iostream>

namespace velmora::bench
{
namespace
{
// The empty window's colour, which no editor art uses: while any of it shows through, the
// editor has not painted.
const juce::Colour fillColour (0xffff00ff);

constexpr double waitLimitMs = 20000.0;
constexpr int pollMs = 2;
// The framework's splash logo sits on a process's first editor for 2 s and fades for 2 s.
constexpr double splashMs = 4500.0;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

int ignoreErrors (::Display*, XErrorEvent*)
{
    return 0;
}

// Reads a window's pixels, its children's included, back from the X server on a connection
// of its own.
class Screen
{
public:
    Screen() : display (XOpenDisplay (nullptr)) {}

    ~Screen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    struct Reading
    {
        bool readable = false;
        int width = 0, height = 0;
        long fill = 0; // pixels of the fill colour
    };

    Reading read (juce::uint64 windowId)
    {
        Reading r;
        XWindowAttributes a {};
        const auto window = (::Window) windowId;

        // A window that is not viewable cannot be read (BadMatch); the framework's error
        // handler would only log it, this one is silent as well.
        const auto previous = XSetErrorHandler (ignoreErrors);

        if (XGetWindowAttributes (display, window, &a) != 0 && a.map_state == IsViewable)
        {
            if (auto* image = XGetImage (display, window, 0, 0, (unsigned) a.width, (unsigned) a.height, AllPlanes,
                                         ZPixmap))
            {
                const auto rgb = a.visual->red_mask | a.visual->green_mask | a.visual->blue_mask;
                const auto magenta = a.visual->red_mask | a.visual->blue_mask;

                for (int y = 0; y < a.height; ++y)
                {
                    if (image->bits_per_pixel == 32)
                    {
                        const auto* row = reinterpret_cast<const juce::uint32*> (image->data + y * image->bytes_per_line);

                        for (int x = 0; x < a.width; ++x)
                            r.fill += (row[x] & rgb) == magenta;
                    }
                    else
                    {
                        for (int x = 0; x < a.width; ++x)
                            r.fill += (XGetPixel (image, x, y) & rgb) == magenta;
                    }
                }

                r.readable = true;
                r.width = a.width;
                r.height = a.height;
                XDestroyImage (image);
            }
        }

        XSync (display, False);
        XSetErrorHandler (previous);
        return r;
    }

private:
    ::Display* display;
};

// Steps through the measurement on the message thread, one timer callback at a time, while
// the message loop runs and the editor paints.
class Probe final : private juce::Timer
{
public:
    Probe (juce::AudioPluginInstance& instanceIn, const EditorProbeSettings& settingsIn)
        : instance (instanceIn), settings (settingsIn), window ("velmora-bench editor", fillColour, { 0, 0 })
    {
    }

    void start()
    {
        await (Phase::emptyWindow, "the empty window to show");
    }

    EditorFigures figures;

private:
    enum class Phase
    {
        emptyWindow,
        emptyIdle,
        editorPainted,
        closedWindow,
        splash,
        editorIdle
    };

    void await (Phase next, const juce::String& what)
    {
        phase = next;
        waitingFor = what;
        deadline = juce::Time::getMillisecondCounterHiRes() + waitLimitMs;
        startTimer (pollMs);
    }

    void after (Phase next, double ms)
    {
        phase = next;
        deadline = -1.0;
        startTimer (std::max (1, juce::roundToInt (ms)));
    }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (deadline >= 0.0 && now > deadline)
            return finish ("timed out waiting for " + waitingFor);

        switch (phase)
        {
            case Phase::emptyWindow:
                if (showsOnlyFill())
                    beginIdle (Phase::emptyIdle);
                break;

            case Phase::emptyIdle:
                figures.emptyWindowCpuPerSecond = idleCpu().first;
                open();
                break;

            case Phase::editorPainted:
                if (editorPainted())
                    painted (now);
                break;

            case Phase::closedWindow:
                if (showsOnlyFill())
                    open();
                break;

            case Phase::splash:
                beginIdle (Phase::editorIdle);
                break;

            case Phase::editorIdle:
            {
                const auto [process, messageThread] = idleCpu();
                figures.idleCpuPerSecond = process;
                figures.idleMessageThreadCpuPerSecond = messageThread;
                figures.idleSeconds = settings.idleSeconds;
                finish ("ok");
                break;
            }
        }
    }

    void open()
    {
        juce::String error;
        openedAt = juce::Time::getMillisecondCounterHiRes();

        if (! window.openEditor (instance, error))
            return finish (error);

        await (Phase::editorPainted, "the editor's first paint");
    }

    void painted (double now)
    {
        const auto ms = now - openedAt;

        if (figures.firstOpenMs < 0.0)
        {
            figures.firstOpenMs = ms;
            firstPaintAt = now;
        }
        else
        {
            figures.reopenMs.push_back (ms);
        }

        if ((int) figures.reopenMs.size() < settings.reopens)
        {
            window.closeEditor();
            await (Phase::closedWindow, "the closed editor's window to clear");
            return;
        }

        after (Phase::splash, std::max (0.0, firstPaintAt + splashMs - now));
    }

    void beginIdle (Phase next)
    {
        cpuAtStart = processCpuSeconds();
        threadCpuAtStart = threadCpuSeconds();
        idleStart = juce::Time::getMillisecondCounterHiRes();
        after (next, settings.idleSeconds * 1000.0);
    }

    std::pair<double, double> idleCpu() const
    {
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - idleStart) / 1000.0;
        return { (processCpuSeconds() - cpuAtStart) / seconds, (threadCpuSeconds() - threadCpuAtStart) / seconds };
    }

    bool showsOnlyFill()
    {
        const auto r = screen.read (window.nativeWindowId());
        return r.readable && r.fill == (long) r.width * r.height;
    }

    bool editorPainted()
    {
        const auto wanted = window.getScreenBounds();
        const auto r = screen.read (window.nativeWindowId());
        return r.readable && r.width == wanted.getWidth() && r.height == wanted.getHeight() && r.fill == 0;
    }

    void finish (const juce::String& status)
    {
        stopTimer();
        figures.status = status;
        window.closeEditor();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    juce::AudioPluginInstance& instance;
    EditorProbeSettings settings;
    host::EditorWindow window;
    Screen screen;

    Phase phase = Phase::emptyWindow;
    juce::String waitingFor;
    double deadline = -1.0;
    double openedAt = 0.0, firstPaintAt = 0.0, idleStart = 0.0;
    double cpuAtStart = 0.0, threadCpuAtStart = 0.0;
};

juce::String number (double value)
{
    return juce::String (value, 6);
}
} // namespace

int runEditorProbe (const juce::File& module, const EditorProbeSettings& settings)
{
    auto fail = [] (const juce::String& error) {
        std::cout << "error " << error << std::endl;
        return 1;
    };

    juce::String error;

    if (! host::EditorWindow::connectToDisplay (error))
        return fail (error);

    Screen check;

    if (! check.isOpen())
        return fail ("the X display cannot be read back");

    host::PluginHost host;
    auto instance = host.createInstance (module, 48000.0, 512, error);

    if (instance == nullptr)
        return fail (error);

    EditorFigures figures;
    {
        Probe probe (*instance, settings);
        probe.start();
        juce::MessageManager::getInstance()->runDispatchLoop();
        figures = probe.figures;
    }

    if (! figures.ok())
        return fail (figures.status);

    std::cout << "editor-first-open-ms " << number (figures.firstOpenMs) << "\n";

    for (auto ms : figures.reopenMs)
        std::cout << "editor-reopen-ms " << number (ms) << "\n";

    std::cout << "editor-idle-seconds " << number (figures.idleSeconds) << "\n"
              << "editor-idle-cpu " << number (figures.idleCpuPerSecond) << "\n"
              << "editor-idle-message-thread-cpu " << number (figures.idleMessageThreadCpuPerSecond) << "\n"
              << "editor-empty-window-cpu " << number (figures.emptyWindowCpuPerSecond) << std::endl;
    return 0;
}

EditorFigures measureEditor (const juce::File& self, const juce::File& module, const EditorProbeSettings& settings)
{
    EditorFigures figures;

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        figures.status = "no display";
        return figures;
    }

    juce::ChildProcess child;
    const juce::StringArray args { self.getFullPathName(), "--editor-probe", module.getFullPathName(),
                                   "--editor-seconds", juce::String (settings.idleSeconds),
                                   "--editor-reopens", juce::String (settings.reopens) };

    if (! child.start (args, juce::ChildProcess::wantStdOut))
    {
        figures.status = "the editor probe did not start";
        return figures;
    }

    juce::StringArray lines;
    lines.addLines (child.readAllProcessOutput());
    figures.status = "ok";

    for (auto& line : lines)
    {
        const auto key = line.upToFirstOccurrenceOf (" ", false, false);
        const auto value = line.fromFirstOccurrenceOf (" ", false, false);

        if (key == "error")
            figures.status = value;
        else if (key == "editor-first-open-ms")
            figures.firstOpenMs = value.getDoubleValue();
        else if (key == "editor-reopen-ms")
            figures.reopenMs.push_back (value.getDoubleValue());
        else if (key == "editor-idle-seconds")
            figures.idleSeconds = value.getDoubleValue();
        else if (key == "editor-idle-cpu")
            figures.idleCpuPerSecond = value.getDoubleValue();
        else if (key == "editor-idle-message-thread-cpu")
            figures.idleMessageThreadCpuPerSecond = value.getDoubleValue();
        else if (key == "editor-empty-window-cpu")
            figures.emptyWindowCpuPerSecond = value.getDoubleValue();
    }

    if (figures.ok() && (child.getExitCode() != 0 || figures.firstOpenMs < 0.0))
        figures.status = "the editor probe exited with status " + juce::String (child.getExitCode());

    return figures;
}

} // namespace velmora::bench
