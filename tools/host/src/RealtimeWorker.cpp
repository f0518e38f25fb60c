/*
 * Keeps one thread that executes jobs handed to it, while the caller blocks until each is done.
 * The busy flag passes a job over and reports its end, guarded by one mutex and signalled both
 * ways through one condition variable.
 */
#include <velmora_host/RealtimeWorker.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <future>

namespace velmora::host
{

juce::String schedulingName (int policy, int priority)
{
    switch (policy)
    {
        case SCHED_FIFO:  return "fifo " + juce::String (priority);
        case SCHED_RR:    return "rr " + juce::String (priority);
        case SCHED_OTHER: return "ordinary";
        case SCHED_BATCH: return "batch";
        case SCHED_IDLE:  return "idle";
        default:          return "policy " + juce::String (policy);
    }
}

RealtimeWorker::RealtimeWorker (int priorityAsked)
{
    std::promise<std::pair<bool, juce::String>> started;
    auto result = started.get_future();

    // Capturing the local promise by reference works because the constructor waits for its value.
    thread = std::thread ([this, &started, priorityAsked]
    {
        rlimit limit {};
        int priority = priorityAsked;

        // A request above the limit would be refused outright, so it is lowered first: 70 under a
        // limit of 50 asks for 50. A limit of 0 leaves the thread ordinary.
        if (geteuid() != 0 && getrlimit (RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            priority = std::min (priority, (int) limit.rlim_cur);

        sched_param param {};
        param.sched_priority = priority;
        const bool granted = priority > 0 && pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;

        int policy = SCHED_OTHER;
        pthread_getschedparam (pthread_self(), &policy, &param);
        started.set_value ({ granted, schedulingName (policy, param.sched_priority) });
        loop();
    });

    const auto [granted, name] = result.get();
    realtime = granted;
    scheduling = name;
}

RealtimeWorker::~RealtimeWorker()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        quit = true;
    }

    wake.notify_all();
    thread.join();
}

// There is one job slot, so calls must not overlap, and a body must not call run itself.
void RealtimeWorker::run (std::function<void()> body)
{
    std::unique_lock<std::mutex> lock (mutex);
    job = std::move (body);
    busy = true;
    wake.notify_all();
    wake.wait (lock, [this] { return ! busy; });
}

void RealtimeWorker::loop()
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        wake.wait (lock, [this] { return busy || quit; });

        // Testing busy rather than quit lets a job already handed over finish before the thread
        // ends.
        if (! busy)
            return;

        auto body = std::move (job);
        lock.unlock();
        body();
        lock.lock();
        busy = false;
        wake.notify_all();
    }
}

} // namespace velmora::host
