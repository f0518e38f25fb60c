// The probe itself: each kind of call it must catch is caught, on the thread it watches only.
#include "RtSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
TEST (Probe, CountsAllocationsFreesAndWaitsOnTheAudioThreadOnly)
{
    ASSERT_TRUE (rtprobe::isInterposing());

    // Outside a block nothing is counted.
    rtprobe::beginAudioBlock();
    // Nothing runs between begin and end, so a count here would come from the probe's own calls.
    const auto empty = rtprobe::endAudioBlock();
    EXPECT_TRUE (empty.clean());

    // Allocated before the window opens and freed when the test returns, after it has closed, so
    // neither call may show up in the counts below.
    std::unique_ptr<int> outside (new int (1));

    rtprobe::beginAudioBlock();
    auto* p = new std::vector<float> (1000);
    delete p;
    std::this_thread::yield();
    const auto counted = rtprobe::endAudioBlock();

    EXPECT_EQ (counted.allocations, 2u); // the vector object and its storage
    EXPECT_EQ (counted.frees, 2u);
    EXPECT_EQ (counted.waits, 1u);       // the yield
}

TEST (Probe, CountsAMutexThatAnotherThreadHoldsAsAWait)
{
    std::mutex m;
    std::atomic<bool> locked { false }, release { false };

    std::thread holder ([&]
    {
        std::lock_guard<std::mutex> g (m);
        locked = true;

        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    // Without this wait the test thread could take m first and meet no contention.
    while (! locked)
        std::this_thread::yield();

    // Released only once this thread sleeps in the lock, so the lock is contended however
    // late this thread gets there.
    const pid_t self = (pid_t) syscall (SYS_gettid);
    std::atomic<bool> locking { false };

    std::thread releaser ([&]
    {
        while (! locking)
            std::this_thread::yield();

        const auto stat = "/proc/self/task/" + std::to_string (self) + "/stat";
        // Bounds the poll: after five seconds the mutex is released whatever the state, so the
        // test ends rather than hangs.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (std::chrono::steady_clock::now() < giveUp)
        {
            std::ifstream in (stat);
            std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            // The state letter stands two characters after the last ") ". Searching from the end
            // copes with a thread name that holds parentheses: in "12 (a) b) S 1" the match is the
            // one right before S.
            const auto close = text.rfind (") ");

            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S')
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        release = true;
    });

    rtprobe::beginAudioBlock();
    // Set inside the window, right before the lock: the releaser does not look at this thread's
    // state until then, so an earlier sleep cannot pass for the one in the lock.
    locking = true;
    m.lock();
    m.unlock();
    const auto counts = rtprobe::endAudioBlock();

    // Joined after the window has closed, since a join may itself wait and free memory.
    holder.join();
    releaser.join();

    EXPECT_EQ (counts.waits, 1u);
    EXPECT_EQ (counts.allocations, 0u);

    // Uncontended, the same lock is an acquisition, not a wait.
    rtprobe::beginAudioBlock();
    m.lock();
    m.unlock();
    const auto free = rtprobe::endAudioBlock();
    EXPECT_EQ (free.waits, 0u);
    EXPECT_EQ (free.lockAcquisitions, 1u);
}

TEST (Probe, WatchesThreadsNamedLikeVoicesWhileArmedAndLetsThemSettle)
{
    std::mutex m;
    std::condition_variable cv;
    bool go = false, done = false;

    std::thread voice ([&]
    {
        pthread_setname_np (pthread_self(), "Voice: 7");
        std::unique_lock<std::mutex> lock (m);
        cv.wait (lock, [&] { return go; });     // the idle wait: not counted
        // The pointer is volatile so that the malloc and free pair is not optimised away as
        // unused.
        void* volatile q = std::malloc (64);    // counted: armed
        std::free (q);
        // Set while holding m, which this thread gives up in the wait below, so whoever sees done
        // knows that the malloc and the free have both run.
        done = true;
        cv.notify_all();
        cv.wait (lock, [&] { return ! go; });
    });

    ASSERT_TRUE (velmora::rt::waitForVoiceThreads (1));
    // Arming must find the voice already in its idle wait, or its start-up could be counted.
    ASSERT_TRUE (rtprobe::settleVoiceThreads());

    rtprobe::resetVoiceCounts();
    rtprobe::armVoiceThreads (true);
    {
        std::unique_lock<std::mutex> lock (m);
        go = true;
        cv.notify_all();
        cv.wait (lock, [&] { return done; });
    }
    rtprobe::armVoiceThreads (false);

    const auto counts = rtprobe::voiceCounts();
    EXPECT_EQ (counts.allocations, 1u);
    EXPECT_EQ (counts.frees, 1u);
    EXPECT_EQ (counts.waits, 0u);

    {
        std::lock_guard<std::mutex> lock (m);
        // Ends the voice's second wait; without it the join below would hang.
        go = false;
    }
    cv.notify_all();
    voice.join();

    EXPECT_TRUE (velmora::rt::waitForVoiceThreads (0));
}
} // namespace
