#pragma once

#include <juce_core/juce_core.h>

// The voice threads' scheduling follows the thread that requests their renders: a voice
// thread that runs below the audio thread spinning on it could not run on the same core.

namespace velmora
{

/** A thread's scheduling class (the system's policy number), its real-time priority and its
    nice level. */
struct ThreadScheduling
{
    int policy = 0;
    int priority = 0;
    int nice = 0;
    bool realtime = false;

    bool operator== (const ThreadScheduling& other) const noexcept
    {
        return policy == other.policy && priority == other.priority && nice == other.nice && realtime == other.realtime;
    }

    bool operator!= (const ThreadScheduling& other) const noexcept { return ! operator== (other); }

    /** True when a thread of this scheduling may be kept off a core by one of `other`'s:
        a real-time thread above it, or an ordinary one with a lower nice level. */
    bool runsBelow (const ThreadScheduling& other) const noexcept
    {
        if (other.realtime)
            return ! realtime || priority < other.priority;

        return ! realtime && nice > other.nice;
    }
};

/** The calling thread's scheduling (system calls: for the first block after a prepare and
    when the requesting thread changes, not per block). */
ThreadScheduling schedulingOfCallingThread() noexcept;

/** The calling thread's kernel thread id, where the system has one; 0 otherwise. */
int callingKernelThreadId() noexcept;

/** Moves a thread to the given scheduling; where the system refuses the real-time priority,
    to the highest one it grants below it; where it grants none, to the ordinary class at the
    requester's nice level. Returns the scheduling the thread got. Where the system has no
    such control, nothing changes and the wanted scheduling is reported. */
ThreadScheduling applyScheduling (juce::Thread::ThreadID thread, int kernelThreadId, const ThreadScheduling& wanted) noexcept;

} // namespace velmora
