// Counts what a thread does that a real-time thread must not: heap allocations and frees,
// and waits (a mutex that was already taken, condition and semaphore waits, sleeps, yields,
// joins). The library interposes the allocator and the waiting calls for the whole process,
// so it sees a plug-in module loaded with dlopen as well as code linked in. Link it into the
// test program; nothing else is needed.
//
// Two kinds of thread are watched:
// - the audio thread, between beginAudioBlock and endAudioBlock (per-thread counts);
// - the plug-in's voice threads (named "Voice: N"), while voice watching is armed. A voice
//   thread's idle wait on its wake-up event is what its loop is made of, so condition waits
//   are not counted on voice threads; everything else is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtprobe
{
struct Counts
{
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
    std::uint64_t lockAcquisitions = 0; // uncontended mutex locks: reported, not faults in themselves
    std::uint64_t waits = 0;
    std::uint64_t yields = 0; // the waits that only give the core away: yields and sleeps

    bool clean() const noexcept { return allocations == 0 && frees == 0 && waits == 0; }
};

enum class EventKind
{
    allocation,
    free,
    wait
};

enum class Watched
{
    audio,
    voice
};

constexpr int maxFrames = 40;

/** One counted call with the stack that made it. */
struct Event
{
    EventKind kind {};
    Watched thread {};
    const char* function = ""; // "malloc", "pthread_mutex_lock", ...
    int numFrames = 0;
    void* frames[maxFrames] {};
};

/** True when the interposed allocator is the one in use (the library is loaded early enough). */
bool isInterposing();

/** Marks the calling thread as the audio thread inside one block. */
void beginAudioBlock();
/** Ends the block and returns what the calling thread did inside it. */
Counts endAudioBlock();

/** Voice threads count while armed; the counts add up over all voice threads. */
void armVoiceThreads (bool armed);
Counts voiceCounts();
void resetVoiceCounts();

/** Number of threads now alive that named themselves "Voice: ...". */
int numLiveVoiceThreads();

/** Returns true once every live voice thread sits in its idle wait with its event's mutex
    free, as it does in a host's audio period between two callbacks; false when one has not
    got there within the time limit. */
bool settleVoiceThreads (int timeLimitMs = 10000);

/** The first counted events (up to a fixed number) since the last clearEvents. */
int numEvents();
const Event& getEvent (int index);
void clearEvents();

/** Heap blocks and bytes now allocated in the whole process (all threads). */
std::int64_t liveBlocks();
std::int64_t liveBytes();

/** Threads of this process whose name starts with the prefix (read from /proc/self/task). */
int countThreadsNamed (const char* prefix);

/** Resident set size of the process in bytes (/proc/self/statm). */
std::int64_t residentBytes();
} // namespace rtprobe
