// The editor's figures: how long it takes to open (construct, show, first paint as the screen
// shows it), what an open, untouched editor costs while it sits there, and what it costs while
// a knob is dragged with the X pointer. Measured in a child process with a window on the X
// display, so that the first open is a process's first.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::bench
{
/** One knob dragged up and down with the pointer, its value popup showing. */
struct DragFigures
{
    juce::String key;     // names the knob in the probe's output
    juce::String section; // as the editor shows them
    juce::String caption;
    juce::String parameter; // the host's name of the knob's parameter
    juce::String status = "not measured"; // "ok", or why the drag gives no figures
    double seconds = 0.0;
    int steps = 0;                  // pointer moves sent while the button was held
    double cpuPerSecond = -1.0;     // whole process
    double messageThreadCpuPerSecond = -1.0;
    int parameterChanges = 0;       // as the host heard them: none means the drag moved nothing

    bool ok() const { return status == "ok"; }
};

/** The knobs the probe drags, in the order it drags them. */
std::vector<DragFigures> draggedKnobs();

struct EditorFigures
{
    juce::String status = "not measured"; // "ok", "no display", or what went wrong
    double firstOpenMs = -1.0;           // the process's first editor, its module freshly loaded
    std::vector<double> reopenMs;        // closed and opened again on the same instance
    double idleSeconds = 0.0;
    double idleCpuPerSecond = -1.0;      // whole process, editor open and untouched
    double idleMessageThreadCpuPerSecond = -1.0;
    double emptyWindowCpuPerSecond = -1.0; // the same window without an editor, for comparison
    std::vector<DragFigures> drags = draggedKnobs();

    bool ok() const { return status == "ok"; }
};

struct EditorProbeSettings
{
    double idleSeconds = 5.0; // also how long each knob is dragged
    int reopens = 5;
};

/** The child side: opens the module's editor in a window, prints "editor-..." lines. */
int runEditorProbe (const juce::File& module, const EditorProbeSettings&);

/** Starts this program as the child and reads its figures. */
EditorFigures measureEditor (const juce::File& self, const juce::File& module, const EditorProbeSettings&);

} // namespace velmora::bench
