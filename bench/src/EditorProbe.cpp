/*
 * Measures a plug-in editor's opening time, idle CPU and CPU under a dragged knob, in a child
 * process that reports through text lines. The parent side starts this program again, reads the
 * child's standard output and rebuilds the figures from it. In the child, a timer-driven state
 * machine runs inside the message loop, so the editor paints between its steps. It learns what the
 * window shows by reading pixels back from the X server, and moves the knobs with synthetic
 * pointer events. Both sides build their list of drags from the same table, and its keys match the
 * printed lines to the knobs.
 */
#include "EditorProbe.h"

#include "Measure.h"

#include <velmora_host/PluginHost.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <iostream>
#include <memory>

namespace velmora::bench
{
namespace
{
// The empty window's colour, which no editor art uses: while any of it shows through, the
// editor has not painted.
const juce::Colour fillColour (0xffff00ff);

constexpr double waitLimitMs = 20000.0;
// Also the resolution of the opening times: a paint is noticed at the next poll, and each poll
// reads the whole window back.
constexpr int pollMs = 2;
// The framework's splash logo sits on a process's first editor for 2 s and fades for 2 s.
constexpr double splashMs = 4500.0;

// A drag: the pointer moves one step every 10 ms, up and back down again over 60 pixels, as
// a hand moves a knob back and forth; the value and its popup change at every step.
constexpr int dragStepMs = 10;
// One sweep of 60 pixels takes 30 steps or 300 ms, so up and down again takes 600 ms.
constexpr int dragStepPixels = 2;
constexpr int dragSpanPixels = 60;
// The pointer rests on the knob before the press, and the popup closes after the release.
constexpr double beforePressMs = 100.0;
constexpr double afterReleaseMs = 500.0;

// Where the knobs are pressed, in the editor's pixels: the pages start right of the 75-pixel
// page selector, and tab 0's page shows when a fresh instance opens its editor. A knob's
// container keeps a caption strip at its bottom, so the press lands low in the knob's own
// area, 60 across and 80 down its 120-pixel container.
struct KnobPlace
{
    const char* key;
    const char* section;
    const char* caption;
    const char* parameter;
    juce::Point<int> press;
};

// The probe uses the same index here and in the list of drags, which is built from this table in
// order. The first knob's press works out at (795, 140).
const KnobPlace knobPlaces[] {
    // The LFO section (page x 420) holds the frequency knob's container at (240, 60).
    { "lfo-frequency", "LFO", "Frequency", "LFO Frequency0", { 75 + 420 + 240 + 60, 60 + 80 } },
    { "osc-wave-shape-l", "Oscillators", "Wave Shape L", "Wave Shape L0", { 75 + 60, 80 } },
};

// Counts the calling thread alone, so both readings of a difference have to come from the same
// thread. The probe takes them in timer callbacks, which run on the message thread.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Xlib's default handler ends the process on an error; with this one the failed call just reports
// failure to its caller.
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

    // Has to be true before a window is read, as the reading uses the connection unchecked.
    bool isOpen() const { return display != nullptr; }

    struct Reading
    {
        // Stays false when the window is not viewable or its image could not be fetched; the size
        // and the count are then zero and mean nothing.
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
                // The masks leave out the bits of a pixel that carry no colour, whose content is
                // not defined. With eight bits per channel, rgb is 0xffffff and magenta 0xff00ff,
                // so red and blue must be full and green zero.
                const auto rgb = a.visual->red_mask | a.visual->green_mask | a.visual->blue_mask;
                const auto magenta = a.visual->red_mask | a.visual->blue_mask;

                for (int y = 0; y < a.height; ++y)
                {
                    // The usual layout is read straight from memory, since a call of XGetPixel for
                    // each pixel would be slow for a window polled every few milliseconds.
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

        // X errors arrive later than the requests that cause them. Waiting for the server here
        // makes them reach the silent handler; restored too early, the previous handler would get
        // them. The handler is shared by all connections of the process.
        XSync (display, False);
        XSetErrorHandler (previous);
        return r;
    }

private:
    ::Display* display;
};

// Moves the X pointer and presses its button through the XTest extension, as a mouse does:
// the events reach the editor through the X server like a user's.
class Pointer
{
public:
    Pointer() : display (XOpenDisplay (nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        // The short circuit keeps a null display out of the XTest query, so one flag covers both a
        // missing display and a missing extension.
        hasXTest = display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
    }

    ~Pointer()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The other methods use the display unchecked and rely on this having been true.
    bool isUsable() const { return hasXTest; }

    /** Where a window's point lies on the screen; false when the window is not there. */
    bool toScreen (juce::uint64 windowId, juce::Point<int> point, juce::Point<int>& result)
    {
        const auto previous = XSetErrorHandler (ignoreErrors);
        int x = 0, y = 0;
        ::Window child = 0;
        // Returns zero when the translation fails, and the coordinates then stay at their initial
        // zeros. The caller has to look at the returned flag before it uses the point.
        const auto found = XTranslateCoordinates (display, (::Window) windowId, DefaultRootWindow (display), point.x,
                                                  point.y, &x, &y, &child);
        XSync (display, False);
        XSetErrorHandler (previous);
        result = { x, y };
        return found != 0;
    }

    void moveTo (juce::Point<int> onScreen)
    {
        XTestFakeMotionEvent (display, DefaultScreen (display), onScreen.x, onScreen.y, 0);
        // Xlib buffers requests, and no event loop runs on this connection to send them; without
        // the flush the move could sit in the buffer.
        XFlush (display);
    }

    void setButtonDown (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, 0);
        XFlush (display);
    }

private:
    ::Display* display;
    bool hasXTest = false;
};

// The changes of one parameter that the host hears.
class ChangeCount final : private juce::AudioProcessorParameter::Listener
{
public:
    // Listens for as long as the object lives, so the parameter has to outlive it.
    explicit ChangeCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ChangeCount() override { parameter.removeListener (this); }

    int get() const { return changes.load(); }

private:
    // JUCE calls this on whichever thread changes the parameter, possibly the audio thread, hence
    // the atomic counter.
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> changes { 0 };
};

// The first parameter whose name matches exactly, or null. The 1024 is the longest name asked for,
// large enough that names are not cut before the comparison.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}

// Steps through the measurement on the message thread, one timer callback at a time, while
// the message loop runs and the editor paints.
class Probe final : private juce::Timer
{
public:
    Probe (juce::AudioPluginInstance& instanceIn, const EditorProbeSettings& settingsIn)
        : instance (instanceIn), settings (settingsIn), window ("velmora-bench editor", fillColour, { 0, 0 })
    {
    }

    // Only arms the timer; everything else happens in callbacks once the message loop runs.
    void start()
    {
        await (Phase::emptyWindow, "the empty window to show");
    }

    // Filled in phase by phase, and complete once the message loop has been stopped.
    EditorFigures figures;

private:
    // A phase names what the next timer callback deals with. The way leads from the empty window
    // through its idle time to the first paint, then between closedWindow and editorPainted for
    // each reopening. After the splash and the editor's idle time, the three drag phases repeat
    // for each knob.
    enum class Phase
    {
        emptyWindow,
        emptyIdle,
        editorPainted,
        closedWindow,
        splash,
        editorIdle,
        dragPress,
        dragging,
        dragReleased
    };

    // For phases that end on a condition: the callback checks it every 2 ms until it holds or 20 s
    // have passed.
    void await (Phase next, const juce::String& what)
    {
        phase = next;
        waitingFor = what;
        deadline = juce::Time::getMillisecondCounterHiRes() + waitLimitMs;
        startTimer (pollMs);
    }

    // For phases that end after a fixed time. The negative deadline switches the timeout off,
    // which matters because a measurement may be set to last longer than the wait limit. The timer
    // would go on repeating, so the phase's handler has to start another phase or finish.
    void after (Phase next, double ms)
    {
        phase = next;
        deadline = -1.0;
        startTimer (std::max (1, juce::roundToInt (ms)));
    }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // Tested before the phase's own condition, so a condition that comes true after the
        // deadline still counts as a timeout.
        if (deadline >= 0.0 && now > deadline)
            return finish ("timed out waiting for " + waitingFor);

        switch (phase)
        {
            case Phase::emptyWindow:
                if (showsOnlyFill())
                    beginIdle (Phase::emptyIdle);
                break;

            case Phase::emptyIdle:
                // The baseline is taken before any editor exists on this instance's window, so it
                // holds the cost of the window and the process alone.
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
                // The window shows only the fill colour again, so pixels of the closed editor
                // cannot pass for the paint of the next one.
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
                startDrag (0);
                break;
            }

            case Phase::dragPress:
                press (now);
                break;

            case Phase::dragging:
                drag (now);
                break;

            case Phase::dragReleased:
                released();
                break;
        }
    }

    // Each knob in turn: the pointer rests on it, presses, moves up and down for the idle
    // measurement's length and lets go. The CPU counts from the press to the release.
    void startDrag (size_t index)
    {
        // The run as a whole is "ok" even when single knobs failed; each drag carries its own
        // status.
        if (index >= figures.drags.size())
            return finish ("ok");

        dragIndex = index;
        auto& d = figures.drags[index];
        const auto& place = knobPlaces[index];
        auto* parameter = findParameter (instance, d.parameter);
        juce::String problem;

        // The usability check has to come first, as the translation to screen coordinates needs an
        // open display.
        if (! pointer.isUsable())
            problem = "the X server has no XTest extension to move the pointer with";
        else if (parameter == nullptr)
            problem = "the plug-in has no parameter named '" + d.parameter + "'";
        else if (! pointer.toScreen (window.nativeWindowId(), place.press, pressAt))
            problem = "the editor's window is not on the screen";

        if (problem.isNotEmpty())
        {
            // A knob that cannot be dragged is noted and passed over, and the next one gets its
            // turn.
            d.status = problem;
            return startDrag (index + 1);
        }

        changes = std::make_unique<ChangeCount> (*parameter);
        pointer.moveTo (pressAt);
        after (Phase::dragPress, beforePressMs);
    }

    void press (double now)
    {
        pointer.setButtonDown (true);
        // The drag is timed from the start of this callback, while the CPU counters are read just
        // after the press has been sent.
        dragStart = now;
        steps = 0;
        lastOffset = 0;
        cpuAtStart = processCpuSeconds();
        threadCpuAtStart = threadCpuSeconds();
        // Sets the phase directly, leaving the deadline switched off by the wait before the press.
        // The drag ends by its own clock.
        phase = Phase::dragging;
        startTimer (dragStepMs);
    }

    void drag (double now)
    {
        const auto elapsed = now - dragStart;

        // The figures are taken before the button is let go, so the popup's closing is not part of
        // them. They are divided by the time that really passed, which is a little over the
        // requested length.
        if (elapsed >= settings.idleSeconds * 1000.0)
        {
            auto& d = figures.drags[dragIndex];
            const auto seconds = elapsed / 1000.0;
            d.seconds = seconds;
            d.steps = steps;
            d.cpuPerSecond = (processCpuSeconds() - cpuAtStart) / seconds;
            d.messageThreadCpuPerSecond = (threadCpuSeconds() - threadCpuAtStart) / seconds;
            pointer.setButtonDown (false);
            after (Phase::dragReleased, afterReleaseMs);
            return;
        }

        // The pointer's place follows the clock, so a late timer makes a longer step rather
        // than a slower drag.
        const auto travelled = (int) (elapsed / dragStepMs) * dragStepPixels % (2 * dragSpanPixels);
        // Folds the distance into a triangle wave. At 457 ms, 45 steps of 2 pixels make 90, which
        // is past the top at 60, so the offset is 120 - 90 = 30 on the way down.
        const auto offset = travelled <= dragSpanPixels ? travelled : 2 * dragSpanPixels - travelled;

        // A callback that finds the pointer already in place sends nothing, so the step count
        // holds real moves only.
        if (offset != lastOffset)
        {
            // Screen coordinates grow downwards, so the negative offset moves the pointer up.
            pointer.moveTo (pressAt.translated (0, -offset));
            lastOffset = offset;
            ++steps;
        }
    }

    void released()
    {
        auto& d = figures.drags[dragIndex];
        // Read after the wait that follows the release, so changes reported late are still
        // counted.
        d.parameterChanges = changes->get();
        // Stops listening to this knob before the next one is set up.
        changes.reset();

        if (d.parameterChanges > 0)
        {
            d.status = "ok";
        }
        else
        {
            // Figures of a drag that moved nothing would be those of an idle editor.
            d.status = "the drag moved no parameter";
            d.cpuPerSecond = d.messageThreadCpuPerSecond = -1.0;
        }

        startDrag (dragIndex + 1);
    }

    void open()
    {
        juce::String error;
        // Taken before the editor is created, so its construction is part of the opening time.
        openedAt = juce::Time::getMillisecondCounterHiRes();

        if (! window.openEditor (instance, error))
            return finish (error);

        await (Phase::editorPainted, "the editor's first paint");
    }

    void painted (double now)
    {
        // The time was taken when the callback began, so the successful read of the window's
        // pixels is not included.
        const auto ms = now - openedAt;

        // A negative value still means "not measured", which marks the first opening; later ones
        // go into the list.
        if (figures.firstOpenMs < 0.0)
        {
            figures.firstOpenMs = ms;
            firstPaintAt = now;
        }
        else
        {
            figures.reopenMs.push_back (ms);
        }

        // With five reopenings the editor opens six times in all. The last one stays open for the
        // idle time and the drags.
        if ((int) figures.reopenMs.size() < settings.reopens)
        {
            window.closeEditor();
            await (Phase::closedWindow, "the closed editor's window to clear");
            return;
        }

        // The splash is timed from the first paint, so reopenings use up part of the wait. If they
        // took 2000 ms, 2500 remain; if they took longer than 4500, the wait shrinks to the 1 ms
        // minimum.
        after (Phase::splash, std::max (0.0, firstPaintAt + splashMs - now));
    }

    // Takes the baselines for idleCpu, which has to be called in the phase given here, before any
    // other measurement overwrites them.
    void beginIdle (Phase next)
    {
        cpuAtStart = processCpuSeconds();
        threadCpuAtStart = threadCpuSeconds();
        idleStart = juce::Time::getMillisecondCounterHiRes();
        after (next, settings.idleSeconds * 1000.0);
    }

    // The whole process first, the message thread second. Dividing by the measured time keeps a
    // late timer from distorting the result; 1.0 means one core fully busy.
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
        // The size has to match as well: a window not yet resized for the editor could otherwise
        // be judged at the wrong size. One remaining pixel of the fill colour means that part is
        // still unpainted.
        return r.readable && r.width == wanted.getWidth() && r.height == wanted.getHeight() && r.fill == 0;
    }

    void finish (const juce::String& status)
    {
        stopTimer();
        figures.status = status;

        if (phase == Phase::dragging)
            pointer.setButtonDown (false);

        changes.reset();
        window.closeEditor();
        // Lets runDispatchLoop return in runEditorProbe, which then copies the figures.
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    // Held by reference, so the instance has to outlive the probe with its window and its
    // listener.
    juce::AudioPluginInstance& instance;
    EditorProbeSettings settings;
    host::EditorWindow window;
    Screen screen;
    Pointer pointer;

    Phase phase = Phase::emptyWindow;
    juce::String waitingFor;
    double deadline = -1.0;
    double openedAt = 0.0, firstPaintAt = 0.0, idleStart = 0.0;
    double cpuAtStart = 0.0, threadCpuAtStart = 0.0;

    size_t dragIndex = 0;
    std::unique_ptr<ChangeCount> changes;
    juce::Point<int> pressAt;
    double dragStart = 0.0;
    int steps = 0, lastOffset = 0;
};

juce::String number (double value)
{
    return juce::String (value, 6);
}
} // namespace

std::vector<DragFigures> draggedKnobs()
{
    std::vector<DragFigures> knobs;

    for (auto& place : knobPlaces)
    {
        DragFigures d;
        d.key = place.key;
        d.section = place.section;
        d.caption = place.caption;
        d.parameter = place.parameter;
        knobs.push_back (d);
    }

    return knobs;
}

int runEditorProbe (const juce::File& module, const EditorProbeSettings& settings)
{
    auto fail = [] (const juce::String& error) {
        std::cout << "error " << error << std::endl;
        return 1;
    };

    juce::String error;

    // Comes before anything that needs a window; without a display there is nothing to measure.
    if (! host::EditorWindow::connectToDisplay (error))
        return fail (error);

    // Tests early that a second connection can be opened; the probe later opens connections of its
    // own.
    Screen check;

    if (! check.isOpen())
        return fail ("the X display cannot be read back");

    host::PluginHost host;
    auto instance = host.createInstance (module, 48000.0, 512, error);

    if (instance == nullptr)
        return fail (error);

    EditorFigures figures;
    {
        // The inner scope destroys the probe, and its window with it, while the instance still
        // exists. The figures are copied out before that.
        Probe probe (*instance, settings);
        probe.start();
        juce::MessageManager::getInstance()->runDispatchLoop();
        figures = probe.figures;
    }

    // A failed run prints its error line and none of the figures, so the parent never sees half a
    // result.
    if (! figures.ok())
        return fail (figures.status);

    std::cout << "editor-first-open-ms " << number (figures.firstOpenMs) << "\n";

    for (auto ms : figures.reopenMs)
        std::cout << "editor-reopen-ms " << number (ms) << "\n";

    std::cout << "editor-idle-seconds " << number (figures.idleSeconds) << "\n"
              << "editor-idle-cpu " << number (figures.idleCpuPerSecond) << "\n"
              << "editor-idle-message-thread-cpu " << number (figures.idleMessageThreadCpuPerSecond) << "\n"
              << "editor-empty-window-cpu " << number (figures.emptyWindowCpuPerSecond) << "\n";

    // The knob's key stands between the name and the value, as in "editor-drag-steps lfo-frequency
    // 120". A status may contain spaces, which works because it comes last.
    for (auto& d : figures.drags)
        std::cout << "editor-drag-status " << d.key << " " << d.status << "\n"
                  << "editor-drag-seconds " << d.key << " " << number (d.seconds) << "\n"
                  << "editor-drag-steps " << d.key << " " << d.steps << "\n"
                  << "editor-drag-cpu " << d.key << " " << number (d.cpuPerSecond) << "\n"
                  << "editor-drag-message-thread-cpu " << d.key << " " << number (d.messageThreadCpuPerSecond) << "\n"
                  << "editor-drag-changes " << d.key << " " << d.parameterChanges << "\n";

    std::cout << std::flush;
    return 0;
}

namespace
{
// "editor-drag-<figure> <knob> <value>"
void readDragLine (EditorFigures& figures, const juce::String& key, const juce::String& rest)
{
    // The name before the first space has already been removed. From "lfo-frequency the drag moved
    // no parameter" this takes the key, and everything after the next space is the value.
    const auto knob = rest.upToFirstOccurrenceOf (" ", false, false);
    const auto value = rest.fromFirstOccurrenceOf (" ", false, false);
    const auto d = std::find_if (figures.drags.begin(), figures.drags.end(), [&] (auto& f) { return f.key == knob; });

    // A knob this side does not know is ignored.
    if (d == figures.drags.end())
        return;

    if (key == "editor-drag-status")
        d->status = value;
    else if (key == "editor-drag-seconds")
        d->seconds = value.getDoubleValue();
    else if (key == "editor-drag-steps")
        d->steps = value.getIntValue();
    else if (key == "editor-drag-cpu")
        d->cpuPerSecond = value.getDoubleValue();
    else if (key == "editor-drag-message-thread-cpu")
        d->messageThreadCpuPerSecond = value.getDoubleValue();
    else if (key == "editor-drag-changes")
        d->parameterChanges = value.getIntValue();
}
} // namespace

EditorFigures measureEditor (const juce::File& self, const juce::File& module, const EditorProbeSettings& settings)
{
    EditorFigures figures;

    // Without an X display the child could only fail, so it is not started at all.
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
    // Blocks until the child has closed its output, so the call lasts as long as the whole
    // measurement.
    lines.addLines (child.readAllProcessOutput());
    // Assumed at first; an "error" line from the child replaces it with the reason.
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
        else if (key.startsWith ("editor-drag-"))
            readDragLine (figures, key, value);
    }

    // Catches a child that died without an error line: its exit code is not zero, or the first
    // opening is still at -1. A reason already given by the child is kept.
    if (figures.ok() && (child.getExitCode() != 0 || figures.firstOpenMs < 0.0))
        figures.status = "the editor probe exited with status " + juce::String (child.getExitCode());

    return figures;
}

} // namespace velmora::bench
