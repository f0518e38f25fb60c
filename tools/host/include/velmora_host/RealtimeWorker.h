#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::host
{

/** A thread that runs its caller's jobs one at a time, scheduled as a host's audio thread is:
    first-in-first-out at the priority asked for, or the highest the process may take below it,
    or the ordinary class where it may take none. */
class RealtimeWorker
{
public:
    explicit RealtimeWorker (int priority);
    ~RealtimeWorker();

    /** Runs the body on the thread and returns when it has finished. */
    void run (std::function<void()> body);

    /** How the thread is scheduled, as the system reports it ("fifo 70", "ordinary"). */
    const juce::String& getScheduling() const noexcept { return scheduling; }
    bool isRealtime() const noexcept { return realtime; }

private:
    void loop();

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;
    bool busy = false, quit = false, realtime = false;
    juce::String scheduling;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (RealtimeWorker)
};

/** A scheduling policy and priority as text: "fifo 70", "rr 10", "ordinary", "batch", "idle". */
juce::String schedulingName (int policy, int priority);

} // namespace velmora::host
