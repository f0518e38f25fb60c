#include "VoiceScheduling.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <pthread.h>
 #include <sched.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace velmora
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
bool isRealtimePolicy (int policy) noexcept { return policy == SCHED_FIFO || policy == SCHED_RR; }

bool setPolicy (pthread_t thread, int policy, int priority) noexcept
{
    sched_param param {};
    param.sched_priority = priority;
    return pthread_setschedparam (thread, policy, &param) == 0;
}

/** The highest real-time priority this process may take without privilege. */
int realtimePriorityLimit() noexcept
{
    rlimit limit {};

    if (getrlimit (RLIMIT_RTPRIO, &limit) != 0)
        return 0;

    return limit.rlim_cur == RLIM_INFINITY ? 99 : (int) juce::jmin ((rlim_t) 99, limit.rlim_cur);
}
} // namespace

ThreadScheduling schedulingOfCallingThread() noexcept
{
    ThreadScheduling s;
    sched_param param {};
    int policy = SCHED_OTHER;

    if (pthread_getschedparam (pthread_self(), &policy, &param) == 0)
    {
       #ifdef SCHED_RESET_ON_FORK
        policy &= ~SCHED_RESET_ON_FORK;
       #endif
        s.policy = policy;
        s.priority = param.sched_priority;
    }

    s.realtime = isRealtimePolicy (s.policy);

    // For PRIO_PROCESS and 0 the system answers for the calling thread alone.
    errno = 0;
    const int nice = getpriority (PRIO_PROCESS, 0);
    s.nice = errno == 0 ? nice : 0;
    return s;
}

int callingKernelThreadId() noexcept
{
   #if JUCE_LINUX
    return (int) syscall (SYS_gettid);
   #else
    return 0;
   #endif
}

ThreadScheduling applyScheduling (juce::Thread::ThreadID threadId, int kernelThreadId, const ThreadScheduling& wanted) noexcept
{
    const auto thread = (pthread_t) threadId;

    if (wanted.realtime)
    {
        ThreadScheduling got = wanted;
        got.nice = 0;

        if (setPolicy (thread, wanted.policy, wanted.priority))
            return got;

        // Refused: the highest priority the system grants below the requester's, which is
        // its limit for this process. A refusal within the limit means no real-time priority
        // at all (a control group without real-time time, say).
        const int below = juce::jmin (wanted.priority - 1, realtimePriorityLimit());

        if (below >= juce::jmax (1, sched_get_priority_min (wanted.policy)) && setPolicy (thread, wanted.policy, below))
        {
            got.priority = below;
            return got;
        }
    }

    // The ordinary class: the requester's own, or the one left where no real-time priority
    // could be had, at the requester's nice level where the system allows it.
    ThreadScheduling got;
    got.policy = wanted.realtime ? SCHED_OTHER : wanted.policy;

    if (! setPolicy (thread, got.policy, 0))
    {
        got.policy = SCHED_OTHER;
        setPolicy (thread, SCHED_OTHER, 0);
    }

    got.nice = wanted.nice;

    if (kernelThreadId > 0 && setpriority (PRIO_PROCESS, (id_t) kernelThreadId, wanted.nice) != 0)
    {
        errno = 0;
        const int nice = getpriority (PRIO_PROCESS, (id_t) kernelThreadId);
        got.nice = errno == 0 ? nice : wanted.nice;
    }

    return got;
}

#else

ThreadScheduling schedulingOfCallingThread() noexcept { return {}; }

int callingKernelThreadId() noexcept { return 0; }

ThreadScheduling applyScheduling (juce::Thread::ThreadID, int, const ThreadScheduling& wanted) noexcept
{
    return wanted;
}

#endif

} // namespace velmora
