// Interposes glibc's allocator and waiting calls. Everything here runs inside malloc and
// pthread_mutex_lock of every thread of the process, so it allocates nothing, takes no lock
// and keeps its thread state in initial-exec TLS (the library is loaded at program start).
#ifndef _GNU_SOURCE
 #define _GNU_SOURCE
#endif

#include "RtProbe.h"
#include "ProcessStats.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

// Puts counting wrappers in front of the C library's allocation, locking, waiting and sleeping
// calls. A typical hook asks currentRole() whether the calling thread is watched, counts the call
// if so, and passes it on to the real function. An audio thread is watched between
// beginAudioBlock() and endAudioBlock() and counts in thread-local variables. A voice thread
// registers by naming itself, is counted while armVoiceThreads (true) holds, and adds to atomics
// shared by all voices. Allocations, frees and waits also leave a stack trace in a small event
// table, while the live block and byte totals run on whatever the role.
#define RTPROBE_EXPORT extern "C" __attribute__ ((visibility ("default")))
#define RTPROBE_TLS __attribute__ ((tls_model ("initial-exec"))) static __thread

extern "C"
{
// The allocator hooks forward to these names directly instead of looking them up, because dlsym
// may itself allocate. Malloc therefore works before resolveReal() has run.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
int __nanosleep (const struct timespec*, struct timespec*);
int __sched_yield();
}

namespace
{
using rtprobe::EventKind;
using rtprobe::Watched;

//==============================================================================
// Per-thread state.
RTPROBE_TLS int inAudioBlock;
// A depth rather than a flag, so that nested sections can raise and lower it. While it is above
// zero the thread has no role, and what the probe's own work allocates or locks is not counted.
RTPROBE_TLS int inHook;
RTPROBE_TLS std::uint64_t audioAllocations, audioFrees, audioLocks, audioWaits, audioYields;

// Wait state of one registered voice thread. The owner writes the wait fields and
// settleVoiceThreads() reads them from another thread, hence the atomics; idleMutex is touched by
// the owner alone and can be a plain pointer.
struct VoiceSlot
{
    std::atomic<int> used { 0 };
    std::atomic<int> inWait { 0 };
    std::atomic<pthread_mutex_t*> waitingOn { nullptr };
    // The mutex of the thread's idle wait, once it has waited: taking it is the way into that
    // wait, and may meet the requester setting the wake-up under it.
    const void* idleMutex = nullptr;
};

constexpr int maxVoiceSlots = 256;
VoiceSlot voiceSlots[maxVoiceSlots];
RTPROBE_TLS VoiceSlot* currentVoiceSlot;
pthread_key_t voiceSlotKey;

//==============================================================================
// Process-wide state.
std::atomic<bool> voiceArmed { false };
// Shared totals, because several voice threads may add to them at once. The audio counters need no
// atomics, being separate for each thread.
std::atomic<std::uint64_t> voiceAllocations { 0 }, voiceFrees { 0 }, voiceLocks { 0 }, voiceWaits { 0 }, voiceYields { 0 };
std::atomic<std::int64_t> liveBlockCount { 0 }, liveByteCount { 0 };
std::atomic<bool> interposerSeen { false };

constexpr int maxEvents = 32;
rtprobe::Event events[maxEvents];
// A writer claims an index first and raises eventsWritten after filling the entry, so two threads
// never fill the same entry and readers go by the second counter.
std::atomic<int> eventsClaimed { 0 };
std::atomic<int> eventsWritten { 0 };

enum class Role
{
    none,
    audio,
    voice
};

// The order of the tests matters: probe work in progress hides any role, and an open audio block
// wins over a voice registration on the same thread.
inline Role currentRole() noexcept
{
    if (inHook != 0)
        return Role::none;

    if (inAudioBlock != 0)
        return Role::audio;

    if (currentVoiceSlot != nullptr && voiceArmed.load (std::memory_order_relaxed))
        return Role::voice;

    return Role::none;
}

void record (Role role, EventKind kind, const char* function) noexcept
{
    // backtrace() may allocate or lock; without this the hooks would call record() again from
    // inside itself.
    ++inHook;
    const int index = eventsClaimed.fetch_add (1, std::memory_order_relaxed);

    // The first 32 events since clearEvents() are kept and later ones are dropped, but the
    // counters still include them.
    if (index < maxEvents)
    {
        auto& e = events[index];
        e.kind = kind;
        e.thread = role == Role::audio ? Watched::audio : Watched::voice;
        e.function = function;
        e.numFrames = backtrace (e.frames, rtprobe::maxFrames);
        // Release order pairs with the acquire load in numEvents(), so the fields written above
        // are visible to a reader that sees this increment.
        eventsWritten.fetch_add (1, std::memory_order_release);
    }

    --inHook;
}

void countAllocation (const char* function) noexcept
{
    switch (currentRole())
    {
        case Role::audio: ++audioAllocations; record (Role::audio, EventKind::allocation, function); break;
        case Role::voice: voiceAllocations.fetch_add (1); record (Role::voice, EventKind::allocation, function); break;
        case Role::none: break;
    }
}

void countFree (const char* function) noexcept
{
    switch (currentRole())
    {
        case Role::audio: ++audioFrees; record (Role::audio, EventKind::free, function); break;
        case Role::voice: voiceFrees.fetch_add (1); record (Role::voice, EventKind::free, function); break;
        case Role::none: break;
    }
}

void countWait (Role role, const char* function) noexcept
{
    switch (role)
    {
        case Role::audio: ++audioWaits; record (Role::audio, EventKind::wait, function); break;
        case Role::voice: voiceWaits.fetch_add (1); record (Role::voice, EventKind::wait, function); break;
        case Role::none: break;
    }
}

// A lock taken without waiting is just a number: no event is recorded, unlike for allocations,
// frees and waits.
void countLock (Role role) noexcept
{
    if (role == Role::audio)
        ++audioLocks;
    else if (role == Role::voice)
        voiceLocks.fetch_add (1, std::memory_order_relaxed);
}

// Adds the usable size, not the requested one, since that is what noteFreed() can read back from
// the pointer later. The two then cancel exactly, even where the allocator rounded the request up.
void noteAllocated (void* p) noexcept
{
    if (p == nullptr)
        return;

    liveBlockCount.fetch_add (1, std::memory_order_relaxed);
    liveByteCount.fetch_add ((std::int64_t) malloc_usable_size (p), std::memory_order_relaxed);
}

// Must run before the block goes back to the allocator, because malloc_usable_size() needs a block
// that is still allocated.
void noteFreed (void* p) noexcept
{
    if (p == nullptr)
        return;

    liveBlockCount.fetch_sub (1, std::memory_order_relaxed);
    liveByteCount.fetch_sub ((std::int64_t) malloc_usable_size (p), std::memory_order_relaxed);
}

//==============================================================================
template <typename Fn>
Fn nextSymbol (const char* name, const char* version = nullptr) noexcept
{
    // RTLD_NEXT skips this library's own hook of the same name; a plain lookup could find the hook
    // and make it call itself. The named version is tried first, as glibc can carry several
    // versions of a function, and the unversioned lookup is the fallback.
    void* p = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;

    if (p == nullptr)
        p = dlsym (RTLD_NEXT, name);

    return reinterpret_cast<Fn> (p);
}

using MutexFn = int (*) (pthread_mutex_t*);
using CondWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using CondClockWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
using MutexTimedFn = int (*) (pthread_mutex_t*, const struct timespec*);
using MutexClockFn = int (*) (pthread_mutex_t*, clockid_t, const struct timespec*);
using RwFn = int (*) (pthread_rwlock_t*);
using SpinFn = int (*) (pthread_spinlock_t*);
using SemFn = int (*) (sem_t*);
using SemTimedFn = int (*) (sem_t*, const struct timespec*);
using SemClockFn = int (*) (sem_t*, clockid_t, const struct timespec*);
using JoinFn = int (*) (pthread_t, void**);
using ClockSleepFn = int (*) (clockid_t, int, const struct timespec*, struct timespec*);
using USleepFn = int (*) (useconds_t);
using SetNameFn = int (*) (pthread_t, const char*);

struct RealFunctions
{
    MutexFn mutexLock = nullptr, mutexTryLock = nullptr;
    CondWaitFn condWait = nullptr;
    CondTimedWaitFn condTimedWait = nullptr;
    CondClockWaitFn condClockWait = nullptr;
    MutexTimedFn mutexTimedLock = nullptr;
    MutexClockFn mutexClockLock = nullptr;
    RwFn rdLock = nullptr, wrLock = nullptr, tryRdLock = nullptr, tryWrLock = nullptr;
    SpinFn spinLock = nullptr, spinTryLock = nullptr;
    SemFn semWait = nullptr, semTryWait = nullptr;
    SemTimedFn semTimedWait = nullptr;
    SemClockFn semClockWait = nullptr;
    JoinFn join = nullptr;
    ClockSleepFn clockSleep = nullptr;
    USleepFn uSleep = nullptr;
    SetNameFn setName = nullptr;
};

RealFunctions realFns;
std::atomic<bool> resolved { false };

// Kept per thread, so that another thread resolving at the same moment is not mistaken for
// re-entry.
RTPROBE_TLS int resolving;

void resolveReal() noexcept
{
    // The acquire load pairs with the release store at the end: a thread that sees true also sees
    // the filled realFns.
    if (resolved.load (std::memory_order_acquire))
        return;

    if (resolving != 0)
    {
        // Written with a bare system call because stdio could allocate or lock, and so come back
        // into the hooks.
        static const char message[] = "rtprobe: the symbol lookup re-entered a waiting call\n";
        (void) ::write (2, message, sizeof (message) - 1);
        std::abort();
    }

    resolving = 1;
    // The lookups may allocate, and that must not be charged to the thread that happened to come
    // first.
    ++inHook;
    RealFunctions r;
    r.mutexLock = nextSymbol<MutexFn> ("pthread_mutex_lock", "GLIBC_2.2.5");
    r.mutexTryLock = nextSymbol<MutexFn> ("pthread_mutex_trylock", "GLIBC_2.34");
    r.condWait = nextSymbol<CondWaitFn> ("pthread_cond_wait", "GLIBC_2.3.2");
    r.condTimedWait = nextSymbol<CondTimedWaitFn> ("pthread_cond_timedwait", "GLIBC_2.3.2");
    r.condClockWait = nextSymbol<CondClockWaitFn> ("pthread_cond_clockwait");
    r.mutexTimedLock = nextSymbol<MutexTimedFn> ("pthread_mutex_timedlock");
    r.mutexClockLock = nextSymbol<MutexClockFn> ("pthread_mutex_clocklock");
    r.rdLock = nextSymbol<RwFn> ("pthread_rwlock_rdlock");
    r.wrLock = nextSymbol<RwFn> ("pthread_rwlock_wrlock");
    r.tryRdLock = nextSymbol<RwFn> ("pthread_rwlock_tryrdlock");
    r.tryWrLock = nextSymbol<RwFn> ("pthread_rwlock_trywrlock");
    r.spinLock = nextSymbol<SpinFn> ("pthread_spin_lock");
    r.spinTryLock = nextSymbol<SpinFn> ("pthread_spin_trylock");
    r.semWait = nextSymbol<SemFn> ("sem_wait");
    r.semTryWait = nextSymbol<SemFn> ("sem_trywait");
    r.semTimedWait = nextSymbol<SemTimedFn> ("sem_timedwait");
    r.semClockWait = nextSymbol<SemClockFn> ("sem_clockwait");
    r.join = nextSymbol<JoinFn> ("pthread_join");
    r.clockSleep = nextSymbol<ClockSleepFn> ("clock_nanosleep");
    r.uSleep = nextSymbol<USleepFn> ("usleep");
    r.setName = nextSymbol<SetNameFn> ("pthread_setname_np");
    realFns = r;
    resolved.store (true, std::memory_order_release);
    --inHook;
    resolving = 0;
}

// Destructor of voiceSlotKey, run by the exiting thread itself, which is why it can clear its own
// currentVoiceSlot. The used flag goes last, with release order, so that a new owner finds the
// wait fields already reset.
void releaseVoiceSlot (void* p) noexcept
{
    auto* slot = static_cast<VoiceSlot*> (p);
    slot->waitingOn.store (nullptr);
    slot->inWait.store (0);
    slot->used.store (0, std::memory_order_release);
    currentVoiceSlot = nullptr;
}

// Claims the first free slot by swapping used from 0 to 1, so two threads starting together cannot
// get the same one. A repeated call on a registered thread does nothing. If all 256 slots are
// taken, the thread stays unregistered and is not counted as a voice.
void registerVoiceThread() noexcept
{
    if (currentVoiceSlot != nullptr)
        return;

    for (auto& slot : voiceSlots)
    {
        int expected = 0;

        if (slot.used.compare_exchange_strong (expected, 1))
        {
            slot.inWait.store (0);
            slot.waitingOn.store (nullptr);
            // releaseVoiceSlot() leaves this field alone, so the previous owner's mutex has to be
            // cleared here.
            slot.idleMutex = nullptr;
            currentVoiceSlot = &slot;
            // A non-null value is what makes pthreads call releaseVoiceSlot() when the thread
            // exits.
            pthread_setspecific (voiceSlotKey, &slot);
            return;
        }
    }
}

// Priority 101 is the first one open to programs, so this runs ahead of constructors in this
// library that have a later priority or none.
__attribute__ ((constructor (101))) void initialiseProbe()
{
    resolveReal();
    pthread_key_create (&voiceSlotKey, releaseVoiceSlot);

    // The first backtrace loads the unwinder, which allocates; do it now, not inside a block.
    void* frames[4];
    backtrace (frames, 4);

    void* p = malloc (1);
    free (p);
}

// Tells a free lock from a contended one by trying it first. Success counts as one acquisition;
// any other result counts as a wait and goes to the real lock call, without also counting as an
// acquisition. An audio thread that takes one free and one held mutex thus ends with 1 lock and 1
// wait.
template <typename TryFn, typename LockFn, typename Lockable>
int lockCounted (Lockable* m, TryFn tryLock, LockFn lock, const char* function) noexcept
{
    const Role role = currentRole();

    if (role == Role::none)
        return lock (m);

    if (tryLock (m) == 0)
    {
        countLock (role);
        return 0;
    }

    // Contention on the mutex of the voice's own idle wait is expected, so it is counted neither
    // as a lock nor as a wait.
    if (role == Role::voice && currentVoiceSlot != nullptr && currentVoiceSlot->idleMutex == (const void*) m)
        return lock (m);

    countWait (role, function);
    return lock (m);
}

/** Condition waits: counted on the audio thread; on a voice thread they are its idle wait. */
template <typename Call>
int condCounted (pthread_mutex_t* m, Call&& call, const char* function) noexcept
{
    const Role role = currentRole();

    if (role == Role::audio)
        countWait (role, function);

    auto* slot = currentVoiceSlot;

    // Tracked even while the voices are not armed, because settleVoiceThreads() relies on it at
    // any time. The mutex is stored before inWait is raised, so the flag is not set ahead of the
    // pointer it belongs to.
    if (slot != nullptr && inHook == 0)
    {
        slot->idleMutex = m;
        slot->waitingOn.store (m, std::memory_order_relaxed);
        slot->inWait.store (1, std::memory_order_release);
    }

    // The caller holds m on entry and again on return, so the stores on both sides are made under
    // m. That lets settleVoiceThreads() trust what it reads while holding the same mutex.
    const int result = call();

    if (slot != nullptr && inHook == 0)
    {
        slot->inWait.store (0, std::memory_order_relaxed);
        slot->waitingOn.store (nullptr, std::memory_order_release);
    }

    return result;
}

// For calls that are counted as waits without checking whether they would really block.
void waitCounted (const char* function) noexcept
{
    const Role role = currentRole();

    if (role != Role::none)
        countWait (role, function);
}

/** A yield or a sleep: a wait that blocks on nobody. */
void yieldCounted (const char* function) noexcept
{
    const Role role = currentRole();

    // A sleep or yield raises both yields and waits, so waits minus yields gives the waits on
    // somebody else. One sleep and one contended mutex give waits 2, yields 1.
    if (role == Role::audio)
        ++audioYields;
    else if (role == Role::voice)
        voiceYields.fetch_add (1);

    if (role != Role::none)
        countWait (role, function);
}
} // namespace

//==============================================================================
// The allocator.

RTPROBE_EXPORT void* malloc (size_t size)
{
    // Proof for isInterposing() that calls to malloc arrive here and not at another allocator.
    interposerSeen.store (true, std::memory_order_relaxed);
    countAllocation ("malloc");
    void* p = __libc_malloc (size);
    noteAllocated (p);
    return p;
}

RTPROBE_EXPORT void free (void* p)
{
    // Freeing null is a no-op, so it appears in neither the role counters nor the live totals.
    if (p == nullptr)
        return;

    countFree ("free");
    noteFreed (p);
    __libc_free (p);
}

RTPROBE_EXPORT void* calloc (size_t n, size_t size)
{
    countAllocation ("calloc");
    void* p = __libc_calloc (n, size);
    noteAllocated (p);
    return p;
}

RTPROBE_EXPORT void* realloc (void* old, size_t size)
{
    // Resizing an existing block to zero counts as a free; any other call counts as an allocation,
    // even if the block shrinks or stays in place.
    if (old != nullptr && size == 0)
        countFree ("realloc");
    else
        countAllocation ("realloc");

    // Taken off before the call, as the old block may be gone afterwards. Growing a block from 24
    // to 40 usable bytes gives -24 and then +40, leaving the block count unchanged.
    noteFreed (old);
    void* p = __libc_realloc (old, size);

    // A failed realloc keeps the old block.
    noteAllocated (p != nullptr || size == 0 ? p : old);
    return p;
}

RTPROBE_EXPORT void* reallocarray (void* old, size_t n, size_t size)
{
    size_t total = 0;

    // An overflowing product would wrap to a small size. The call fails instead and leaves the old
    // block untouched and the counters unchanged.
    if (__builtin_mul_overflow (n, size, &total))
    {
        errno = ENOMEM;
        return nullptr;
    }

    // Goes through the hook above, so the call is counted there, under the name realloc.
    return realloc (old, total);
}

RTPROBE_EXPORT void* memalign (size_t alignment, size_t size)
{
    countAllocation ("memalign");
    void* p = __libc_memalign (alignment, size);
    noteAllocated (p);
    return p;
}

RTPROBE_EXPORT int posix_memalign (void** result, size_t alignment, size_t size)
{
    // A power of two shares no bit with the number below it: 64 & 63 is 0 and passes, 24 & 23 is
    // 16 and is refused. Errors are returned as codes, and *result is written on success alone.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    countAllocation ("posix_memalign");
    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    noteAllocated (p);
    *result = p;
    return 0;
}

RTPROBE_EXPORT void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation ("aligned_alloc");
    void* p = __libc_memalign (alignment, size);
    noteAllocated (p);
    return p;
}

RTPROBE_EXPORT void* valloc (size_t size)
{
    countAllocation ("valloc");
    void* p = __libc_memalign ((size_t) sysconf (_SC_PAGESIZE), size);
    noteAllocated (p);
    return p;
}

RTPROBE_EXPORT void* pvalloc (size_t size)
{
    countAllocation ("pvalloc");
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes (5000 + 4095) / 4096 * 4096 =
    // 8192.
    void* p = __libc_memalign (page, (size + page - 1) / page * page);
    noteAllocated (p);
    return p;
}

//==============================================================================
// Locks and waits.

RTPROBE_EXPORT int pthread_mutex_lock (pthread_mutex_t* m)
{
    resolveReal();
    return lockCounted (m, realFns.mutexTryLock, realFns.mutexLock, "pthread_mutex_lock");
}

// Never blocks, so it is forwarded without counting, even when it takes the mutex.
RTPROBE_EXPORT int pthread_mutex_trylock (pthread_mutex_t* m)
{
    resolveReal();
    return realFns.mutexTryLock (m);
}

RTPROBE_EXPORT int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
{
    resolveReal();
    // The lambda binds the deadline to give lockCounted() the one-argument call it expects. On a
    // watched thread a free mutex is taken by the try, and the deadline is not looked at.
    return lockCounted (m, realFns.mutexTryLock,
                        [t] (pthread_mutex_t* x) { return realFns.mutexTimedLock (x, t); }, "pthread_mutex_timedlock");
}

RTPROBE_EXPORT int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const struct timespec* t)
{
    resolveReal();
    return lockCounted (m, realFns.mutexTryLock,
                        [c, t] (pthread_mutex_t* x) { return realFns.mutexClockLock (x, c, t); }, "pthread_mutex_clocklock");
}

RTPROBE_EXPORT int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    resolveReal();
    return lockCounted (l, realFns.tryRdLock, realFns.rdLock, "pthread_rwlock_rdlock");
}

RTPROBE_EXPORT int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    resolveReal();
    return lockCounted (l, realFns.tryWrLock, realFns.wrLock, "pthread_rwlock_wrlock");
}

RTPROBE_EXPORT int pthread_spin_lock (pthread_spinlock_t* l)
{
    resolveReal();
    return lockCounted (l, realFns.spinTryLock, realFns.spinLock, "pthread_spin_lock");
}

RTPROBE_EXPORT int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    resolveReal();
    return condCounted (m, [&] { return realFns.condWait (c, m); }, "pthread_cond_wait");
}

RTPROBE_EXPORT int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    resolveReal();
    return condCounted (m, [&] { return realFns.condTimedWait (c, m, t); }, "pthread_cond_timedwait");
}

RTPROBE_EXPORT int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t)
{
    resolveReal();
    return condCounted (m, [&] { return realFns.condClockWait (c, m, clock, t); }, "pthread_cond_clockwait");
}

RTPROBE_EXPORT int sem_wait (sem_t* s)
{
    resolveReal();
    const Role role = currentRole();

    // A semaphore that is already posted is taken here without any count; just the case that may
    // block goes on to be counted as a wait.
    if (role != Role::none && realFns.semTryWait (s) == 0)
        return 0;

    waitCounted ("sem_wait");
    return realFns.semWait (s);
}

// There is no try first, unlike in sem_wait(): on a watched thread the call counts as a wait even
// if the semaphore is available.
RTPROBE_EXPORT int sem_timedwait (sem_t* s, const struct timespec* t)
{
    resolveReal();
    waitCounted ("sem_timedwait");
    return realFns.semTimedWait (s, t);
}

RTPROBE_EXPORT int sem_clockwait (sem_t* s, clockid_t c, const struct timespec* t)
{
    resolveReal();
    waitCounted ("sem_clockwait");
    return realFns.semClockWait (s, c, t);
}

RTPROBE_EXPORT int pthread_join (pthread_t t, void** result)
{
    resolveReal();
    // Counted even if the other thread has already finished.
    waitCounted ("pthread_join");
    return realFns.join (t, result);
}

RTPROBE_EXPORT int nanosleep (const struct timespec* t, struct timespec* rest)
{
    // Needs no resolveReal(), since __nanosleep is linked directly; the same holds for
    // sched_yield().
    yieldCounted ("nanosleep");
    return __nanosleep (t, rest);
}

RTPROBE_EXPORT int clock_nanosleep (clockid_t c, int flags, const struct timespec* t, struct timespec* rest)
{
    resolveReal();
    yieldCounted ("clock_nanosleep");
    return realFns.clockSleep (c, flags, t, rest);
}

RTPROBE_EXPORT int usleep (useconds_t us)
{
    resolveReal();
    yieldCounted ("usleep");
    return realFns.uSleep (us);
}

RTPROBE_EXPORT int sched_yield()
{
    yieldCounted ("sched_yield");
    return __sched_yield();
}

RTPROBE_EXPORT int pthread_setname_np (pthread_t thread, const char* name)
{
    resolveReal();

    // The slot pointer is thread-local, so a thread can register just itself, not one it names
    // from outside. The 7 characters compared are the whole prefix, including the space.
    // Registration does not depend on the real call accepting the name, and a later rename does
    // not undo it.
    if (pthread_equal (thread, pthread_self()) && std::strncmp (name, "Voice: ", 7) == 0)
        registerVoiceThread();

    return realFns.setName (thread, name);
}

//==============================================================================
namespace rtprobe
{
bool isInterposing()
{
    interposerSeen.store (false);
    // Storing into a volatile pointer keeps the compiler from removing the malloc and free pair as
    // unused.
    void* volatile p = std::malloc (16);
    std::free (p);
    return interposerSeen.load();
}

// Begin and end must be called on the same thread, as the counters and the flag are thread-local.
// Blocks do not nest: a second begin resets the counts, and the first end closes the block.
void beginAudioBlock()
{
    audioAllocations = audioFrees = audioLocks = audioWaits = audioYields = 0;
    inAudioBlock = 1;
}

Counts endAudioBlock()
{
    // Cleared before the results are gathered, so that nothing from here on counts towards the
    // block.
    inAudioBlock = 0;
    Counts c;
    c.allocations = audioAllocations;
    c.frees = audioFrees;
    c.lockAcquisitions = audioLocks;
    c.waits = audioWaits;
    c.yields = audioYields;
    return c;
}

// Registration and wait tracking go on while disarmed; just the counting stops. Voice threads read
// the flag with relaxed order, so the change is not a barrier for other data.
void armVoiceThreads (bool armed) { voiceArmed.store (armed); }

// The five totals are loaded one after another, so they belong together only if no voice thread is
// counting meanwhile.
Counts voiceCounts()
{
    Counts c;
    c.allocations = voiceAllocations.load();
    c.frees = voiceFrees.load();
    c.lockAcquisitions = voiceLocks.load();
    c.waits = voiceWaits.load();
    c.yields = voiceYields.load();
    return c;
}

void resetVoiceCounts()
{
    voiceAllocations = 0;
    voiceFrees = 0;
    voiceLocks = 0;
    voiceWaits = 0;
    voiceYields = 0;
}

int numLiveVoiceThreads()
{
    int n = 0;

    for (auto& slot : voiceSlots)
        n += slot.used.load (std::memory_order_acquire);

    return n;
}

// Goes through the slots in turn and waits until the voice in use there is in its condition wait;
// a slot that becomes free meanwhile is passed. The time limit covers all slots together, not one
// each. A slot already passed is not looked at again, so the result holds only as long as nobody
// wakes a voice.
bool settleVoiceThreads (int timeLimitMs)
{
    timespec start {};
    clock_gettime (CLOCK_MONOTONIC, &start);

    auto elapsedMs = [&start]
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s gives 1000 -
        // 800 = 200 ms.
        return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    };

    for (auto& slot : voiceSlots)
    {
        while (slot.used.load (std::memory_order_acquire) != 0)
        {
            auto* m = slot.waitingOn.load (std::memory_order_acquire);

            // A first look without the lock, which may be out of date and is therefore repeated
            // under the mutex. The real trylock is used so that polling neither blocks nor shows
            // up in the counts.
            if (slot.inWait.load (std::memory_order_acquire) != 0 && m != nullptr
                && realFns.mutexTryLock (m) == 0)
            {
                // Holding the event's mutex: the voice is inside the condition wait, not on its way in or out.
                const bool waiting = slot.inWait.load() != 0 && slot.waitingOn.load() == m;
                pthread_mutex_unlock (m);

                if (waiting)
                    break;
            }

            // Checked after the attempt, so a voice that is already waiting passes even with a
            // limit of 0.
            if (elapsedMs() > timeLimitMs)
                return false;

            // Calls glibc directly, past the hook, so the polling is not counted as yields.
            __sched_yield();
        }
    }

    return true;
}

int numEvents()
{
    const int n = eventsWritten.load (std::memory_order_acquire);
    return n < maxEvents ? n : maxEvents;
}

// The index is not checked and must be below numEvents(). The reference points into the table
// itself, so its contents change once clearEvents() lets new events overwrite it.
const Event& getEvent (int index) { return events[index]; }

// Call it while no watched thread can record, since it makes the entries available again from
// index 0.
void clearEvents()
{
    eventsWritten.store (0);
    eventsClaimed.store (0);
}

// Covers all threads and includes blocks allocated before a test began, so compare two readings
// rather than using one as it stands.
std::int64_t liveBlocks() { return liveBlockCount.load(); }
std::int64_t liveBytes() { return liveByteCount.load(); }

// Reading /proc opens directories and files, which allocates through the hooks; inside an audio
// block that would be counted against the block. The same goes for residentBytes().
int countThreadsNamed (const char* prefix) { return stats::countThreadsNamed (prefix); }
std::int64_t residentBytes() { return stats::residentBytes(); }
} // namespace rtprobe
