// The editor's figures: how long it takes to open (construct, show, first paint as the screen
// shows it) and what an open, untouched editor costs while it sits there. Measured in a child
// process with a window on the X display, so that the first open is a process's first.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::bench
{
struct EditorFigures
{
    juce::String status = "not measured"; // "ok", "no display", or what went wrong
    double firstOpenMs = -1.0;           // the process's first editor, its module freshly loaded
    std::vector<double> reopenMs;        // closed and opened again on the same instance
    double idleSeconds = 0.0;
    double idleCpuPerSecond = -1.0;      // whole process, editor open and untouched
    double idleMessageThreadCpuPerSecond = -1.0;
    double emptyWindowCpuPerSecond = -1.0; // the same window without an editor, for comparison

    bool ok() const { return status == "ok"; }
};

struct EditorProbeSettings
{
    double idleSeconds = 5.0;
    int reopens = 5;
};

/** The child side: opens the module's editor in a window, prints "editor-..." lines. */
int runEditorProbe (const juce::File& module, const EditorProbeSettings&);

/** Starts this program as the child and reads its figures. */
EditorFigures measureEditor (const juce::File& self, const juce::File& module, const EditorProbeSettings&);

} // namespace velmora::bench
