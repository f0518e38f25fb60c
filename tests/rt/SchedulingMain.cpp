// velmora_rt_scheduling: the engine's four voices playing the worst-case settings on an audio
// thread of a given scheduling, in real time, block after block, as a host's callback does.
// It checks that the voice threads got the scheduling they should (the audio thread's, or the
// nearest the system grants) and that no block took longer than the given budget. run-
// scheduling.sh runs it as users' systems have it: limited real-time priority, an unprivileged
// user, one and two cores.
//
// A watchdog thread above the audio thread ends the run when a block stalls, so that a spin
// that never lets a voice thread run cannot hold a core for long.

#include "MasterSection.h"
#include "ParameterScheme.h"
#include "TabSynth.h"
#include "VoiceScheduling.h"
#include "WavetableVoice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using namespace velmora;

namespace
{
// Exit code for a run the system would not allow, such as a refused priority or user id; kept
// apart from 1 for a failed check and 2 for bad arguments.
constexpr int skipped = 77;

struct Options
{
    int audioPolicy = SCHED_OTHER;
    int audioPriority = 0;
    int dropTo = -1;            // a user id to become once the threads have their priorities
    std::string expect = "same"; // the voices against the audio thread: same, below, ordinary
    double budgetMs = 0.0;      // 0: the block's duration
    double seconds = 3.0;
    int blockSize = 256;
    double rate = 48000.0;
};

const char* const usage =
    "usage: velmora_rt_scheduling [--audio-policy fifo|rr|other] [--audio-priority N] [--drop-to UID]\n"
    "                             [--expect same|below|ordinary] [--budget-ms MS] [--seconds S] [--block N]\n";

// Options come as pairs of name and value, so the index moves on twice per round and a name left
// without a value at the end is refused. atoi gives 0 for text that is no number, so "--block x"
// becomes 0 and fails the range check in the return.
bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;

        if (v == nullptr)
            return false;

        ++i;

        if (a == "--audio-policy")
        {
            const std::string p = v;
            if (p == "fifo") o.audioPolicy = SCHED_FIFO;
            else if (p == "rr") o.audioPolicy = SCHED_RR;
            else if (p == "other") o.audioPolicy = SCHED_OTHER;
            else return false;
        }
        else if (a == "--audio-priority") o.audioPriority = std::atoi (v);
        else if (a == "--drop-to") o.dropTo = std::atoi (v);
        else if (a == "--expect") o.expect = v;
        else if (a == "--budget-ms") o.budgetMs = std::atof (v);
        else if (a == "--seconds") o.seconds = std::atof (v);
        else if (a == "--block") o.blockSize = std::atoi (v);
        else return false;
    }

    return (o.expect == "same" || o.expect == "below" || o.expect == "ordinary") && o.blockSize > 0 && o.seconds > 0.0;
}

const char* policyName (int policy)
{
    switch (policy)
    {
        case SCHED_OTHER: return "ordinary";
        case SCHED_FIFO:  return "fifo";
        case SCHED_RR:    return "rr";
        case SCHED_BATCH: return "batch";
        case SCHED_IDLE:  return "idle";
        default:          return "?";
    }
}

// Acts on the calling thread, so a thread that needs a priority has to call this itself. Returns
// false when the system refuses, for lack of privilege or because the priority does not fit the
// policy: on Linux SCHED_OTHER takes 0 and nothing else.
bool setScheduling (int policy, int priority)
{
    sched_param param {};
    param.sched_priority = priority;
    return pthread_setschedparam (pthread_self(), policy, &param) == 0;
}

/** A thread's scheduling as the system reports it in /proc: fields 40 and 41 of its stat. */
struct Seen
{
    std::string name;
    // -1 is no real policy, so a thread whose stat held too few fields fails the expectation
    // instead of passing as ordinary.
    int policy = -1, priority = -1, nice = 0;
};

// Walks the tasks of this process and keeps those whose name starts with the prefix. The answer
// comes from the kernel, which makes it a check on what the synthesiser says it gave its voices.
std::vector<Seen> threadsNamed (const std::string& prefix)
{
    std::vector<Seen> found;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            // Skips "." and "..", which are not threads.
            if (entry->d_name[0] == '.')
                continue;

            const std::string task = std::string ("/proc/self/task/") + entry->d_name;
            std::string name;
            std::getline (std::ifstream (task + "/comm"), name);

            if (name.compare (0, prefix.size(), prefix) != 0)
                continue;

            std::string stat;
            std::getline (std::ifstream (task + "/stat"), stat);

            // The fields after the name in parentheses, which may itself hold spaces.
            std::istringstream rest (stat.substr (stat.rfind (')') + 2));
            std::vector<std::string> fields;
            for (std::string f; rest >> f;)
                fields.push_back (f);

            Seen s;
            s.name = name;

            // Counted from field 3 (the state): nice is field 19, rt_priority 40, policy 41.
            if (fields.size() > 38)
            {
                // The first entry of fields is field 3, so field n sits at index n - 3: nice at
                // 16, the priority at 37 and the policy at 38, the highest index, hence the size
                // test above.
                s.nice = std::atoi (fields[19 - 3].c_str());
                s.priority = std::atoi (fields[40 - 3].c_str());
                s.policy = std::atoi (fields[41 - 3].c_str());
            }

            found.push_back (s);
        }

        closedir (dir);
    }

    // Directory order is not name order; sorting keeps the printed list the same from run to run.
    std::sort (found.begin(), found.end(), [] (const Seen& a, const Seen& b) { return a.name < b.name; });
    return found;
}

void setTab (TabSynth& synth, int t, int p, float v) { synth.setTabParameter (t, p, v); }

/** Every tab on with everything that costs per sample, as the benchmark's worst case. */
void setUpWorstCase (TabSynth& synth)
{
    // Defaults go in first, so that parameters not set below have a known value and those that are
    // set below win.
    for (int t = 0; t < numTabs; ++t)
        for (int p = 0; p < numTabParameters; ++p)
            setTab (synth, t, p, tabParameterDefaults[p]);

    for (int p = 0; p < numMainParameters; ++p)
        synth.setMainParameter (p, mainParameterDefaults[p]);

    // One entry per tab, indexed by the tab number below, so a fifth tab would need a fifth entry
    // in both arrays.
    const int lfoTargets[] = { 1, 2, 3, 6 };
    const int modTargets[] = { 2, 3, 1, 1 };

    for (int t = 0; t < numTabs; ++t)
    {
        setTab (synth, t, tabOnOffIndex, 1.0f);
        setTab (synth, t, filterOnOffIndex, 1.0f);
        setTab (synth, t, filterTypeIndex, (float) t);
        // Plain values here, not normalised ones: tabs 0 to 3 get 1200, 1800, 2400 and 3000.
        setTab (synth, t, filterFrequencyIndex, 1200.0f + 600.0f * (float) t);
        setTab (synth, t, filterResonanceIndex, 0.6f);
        setTab (synth, t, lfoDropdownIndex, (float) lfoTargets[t]);
        setTab (synth, t, lfoAmountIndex, 0.5f);
        setTab (synth, t, lfoFrequencyIndex, 5.0f + (float) t);
        setTab (synth, t, modDropdownIndex, (float) modTargets[t]);
        setTab (synth, t, modAmountIndex, 0.7f);
        setTab (synth, t, portamentoTimeIndex, 200.0f);
        setTab (synth, t, oscModDropdownIndex, 1.0f);
        setTab (synth, t, modulationIndex, 0.6f);
        setTab (synth, t, waveShapeLIndex, 0.4f);
        setTab (synth, t, waveShapeRIndex, 0.7f);
    }

    synth.setMainParameter (mainFilterOnOffIndex, 1.0f);
    synth.setMainParameter (mainFilterFrequencyIndex, 3000.0f);
}

// Filled by the audio thread and read by main after joining it, so it needs no lock. prepared
// starts out as "the engine is set up" and ends as the verdict on the voices: the audio thread
// clears it again when their scheduling is not as expected.
struct Result
{
    std::vector<double> blockMs;
    ThreadScheduling audio;
    bool prepared = false;
};

// Carries whole seconds over, since a timespec must keep its nanoseconds below 1000000000:
// 999000000 plus 5333333 gives one more second and 4333333 ns. Meant for steps that are not
// negative.
void addNanoseconds (timespec& t, long long ns)
{
    t.tv_nsec += ns;
    t.tv_sec += t.tv_nsec / 1000000000;
    t.tv_nsec %= 1000000000;
}
} // namespace

int main (int argc, char** argv)
{
    Options o;

    if (! parse (argc, argv, o))
    {
        std::fputs (usage, stderr);
        return 2;
    }

    // The time one block lasts when played: 256 samples at 48000 Hz give 5.33 ms, which is also
    // the budget when none was given.
    const double blockMs = 1000.0 * o.blockSize / o.rate;
    const double budgetMs = o.budgetMs > 0.0 ? o.budgetMs : blockMs;
    // Start time of the block being rendered, or 0 between blocks. The audio thread writes it and
    // the watchdog reads it.
    std::atomic<long long> blockStartedNs { 0 };
    std::atomic<bool> finished { false };

    // A steady clock, so that setting the system time during a run cannot fake a stall or a long
    // block.
    auto nowNs = []
    {
        return (long long) std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    };

    // The watchdog runs above the audio thread, so that it gets a core even from a spin.
    std::promise<bool> watchdogReady;
    std::thread watchdog ([&]
    {
        // With an ordinary audio thread the watchdog stays ordinary too, and needs no privilege.
        const bool realtime = o.audioPolicy != SCHED_OTHER;
        // One step above the audio thread, and fifo even when that is rr. Linux ends its real-time
        // range at 99, so an audio priority of 99 asks for 100 here, is refused, and the run is
        // skipped.
        watchdogReady.set_value (! realtime || setScheduling (SCHED_FIFO, o.audioPriority + 1));

        while (! finished.load())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            const long long started = blockStartedNs.load();

            // Looked at about every 50 ms, so a stall is reported shortly after its two seconds
            // are over.
            if (started != 0 && nowNs() - started > 2000000000LL)
            {
                std::printf ("FAIL: a block has run for more than 2 s: the audio thread's wait never let a voice thread run\n");
                // _Exit need not flush stdio, so the message is pushed out first. An orderly exit
                // is no option: it would have to join an audio thread that is stuck in its block.
                std::fflush (stdout);
                std::_Exit (1);
            }
        }
    });

    // Waits for the answer before the audio thread is created, so no block runs without the
    // watchdog in place.
    if (! watchdogReady.get_future().get())
    {
        std::printf ("SKIP: the watchdog cannot run at %s %d\n", policyName (SCHED_FIFO), o.audioPriority + 1);
        // Must come before the join, as it is what ends the watchdog's loop.
        finished = true;
        watchdog.join();
        return skipped;
    }

    // A two-way handshake: the audio thread takes its priority while the process still may and
    // reports it through audioReady, then holds until main has changed user, or decided not to,
    // and answers through privilegesDropped.
    std::promise<bool> audioReady, privilegesDropped;
    auto dropped = privilegesDropped.get_future();
    Result result;

    std::thread audio ([&]
    {
        const bool ok = setScheduling (o.audioPolicy, o.audioPriority);
        audioReady.set_value (ok);

        if (! ok || ! dropped.get())
            return;

        // Taken on the audio thread itself, as the yardstick for the voices further down.
        result.audio = schedulingOfCallingThread();

        // The engine as a host prepares it, then its blocks at the pace of a sound card.
        TabSynth synth ("Synth");
        // The engine is built after the change of user, so its voice threads have to get their
        // scheduling with the rights the process has left.
        synth.initialise();
        synth.prepareToPlay (o.rate, o.blockSize, 2);
        setUpWorstCase (synth);
        result.prepared = true;

        // Rounded down: 3 s at 48000 Hz in blocks of 256 make 562 blocks.
        const int numBlocks = (int) (o.seconds * o.rate / o.blockSize);
        const long long periodNs = (long long) (1.0e9 * o.blockSize / o.rate);
        static const int notes[] = { 48, 55, 60, 64, 67, 72, 67, 64, 60, 55 };
        // A new note about every quarter second, at least one block apart: 46 blocks of 256 at
        // 48000 Hz, or 245 ms.
        const int blocksPerNote = std::max (1, (int) (0.25 * o.rate / o.blockSize));
        juce::AudioBuffer<float> buffer (2, o.blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        // Reserved in advance, so that storing a time does not allocate between blocks.
        result.blockMs.reserve ((size_t) numBlocks);

        timespec next {};
        clock_gettime (CLOCK_MONOTONIC, &next);

        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();

            if (b % blocksPerNote == 0)
            {
                const int k = b / blocksPerNote;

                // Releases the previous note in the same block that starts the next. The ten notes
                // repeat: at k = 10 note 55, the last entry, goes off and 48 comes on.
                if (k > 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, notes[(k - 1) % 10]), 0);

                midi.addEvent (juce::MidiMessage::noteOn (1, notes[k % 10], (juce::uint8) 100), 0);
            }

            buffer.clear();
            const long long start = nowNs();
            blockStartedNs = start;
            synth.renderBlock (buffer, midi, 0, o.blockSize);
            // Cleared before the sleep below, so that waiting for the next period does not look
            // like a stall.
            blockStartedNs = 0;
            result.blockMs.push_back ((double) (nowNs() - start) * 1.0e-6);

            // Deadlines are absolute and step by one period from the first, so the pace does not
            // drift with render time. After a block that overran its period the sleep returns at
            // once and the next block starts late but not skipped.
            addNanoseconds (next, periodNs);
            clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }

        // Read while the synthesiser and its voice threads exist.
        for (int t = 0; t < numTabs; ++t)
            std::printf ("voice %d: the synthesiser gave it %s %d, nice %d\n", t, policyName (synth.getVoiceScheduling (t).policy),
                         synth.getVoiceScheduling (t).priority, synth.getVoiceScheduling (t).nice);

        const auto seen = threadsNamed ("Voice: ");
        // One voice thread per tab; one too few or too many fails the run even if those found look
        // right.
        bool asExpected = seen.size() == (size_t) numTabs;
        const auto& a = result.audio;

        for (auto& s : seen)
        {
            const bool realtime = s.policy == SCHED_FIFO || s.policy == SCHED_RR;
            bool ok = false;

            // Nice is compared for ordinary threads alone, since it has no effect under fifo or
            // rr.
            if (o.expect == "same")
                ok = s.policy == a.policy && s.priority == a.priority && (realtime || s.nice == a.nice);
            else if (o.expect == "below")
                ok = realtime && s.policy == a.policy && s.priority < a.priority && s.priority > 0;
            else
                ok = s.policy == SCHED_OTHER;

            std::printf ("%s: %s %d, nice %d (%s)\n", s.name.c_str(), policyName (s.policy), s.priority, s.nice,
                         ok ? "as expected" : "NOT as expected");
            asExpected = asExpected && ok;
        }

        if (! asExpected)
            result.prepared = false;
    });

    if (! audioReady.get_future().get())
    {
        std::printf ("SKIP: the audio thread cannot run at %s %d here\n", policyName (o.audioPolicy), o.audioPriority);
        privilegesDropped.set_value (false);
        audio.join();
        finished = true;
        watchdog.join();
        return skipped;
    }

    // As a sound server or rtkit leaves an audio thread: real-time, in a process that may not
    // take such a priority itself.
    if (o.dropTo >= 0)
    {
        const auto id = (uid_t) o.dropTo;
        // Groups go first, because once the user id has changed the process may no longer change
        // them. glibc applies these calls to all threads of the process, so the waiting audio
        // thread changes user too, yet keeps the priority it already holds.
        const bool ok = setgroups (0, nullptr) == 0 && setresgid (id, id, id) == 0 && setresuid (id, id, id) == 0;

        if (! ok)
        {
            std::printf ("SKIP: cannot become user %d\n", o.dropTo);
            // The audio thread is blocked on this answer; without it the join would hang. False
            // makes it return before it builds an engine.
            privilegesDropped.set_value (false);
            audio.join();
            finished = true;
            watchdog.join();
            return skipped;
        }
    }

    privilegesDropped.set_value (true);
    audio.join();
    finished = true;
    watchdog.join();

    rlimit limit {};
    getrlimit (RLIMIT_RTPRIO, &limit);
    cpu_set_t cpus;
    CPU_ZERO (&cpus);
    sched_getaffinity (0, sizeof (cpus), &cpus);

    std::printf ("audio thread: %s %d, nice %d; user %d, real-time priority limit %ld, %d core(s)\n",
                 policyName (result.audio.policy), result.audio.priority, result.audio.nice, (int) getuid(),
                 limit.rlim_cur == RLIM_INFINITY ? -1L : (long) limit.rlim_cur, CPU_COUNT (&cpus));

    if (! result.prepared)
    {
        std::printf ("FAIL: the voice threads do not run as expected (%s)\n", o.expect.c_str());
        return 1;
    }

    auto sorted = result.blockMs;
    std::sort (sorted.begin(), sorted.end());
    const double worst = sorted.back();
    // Positions in the sorted times: with 562 blocks the median is entry 281 and p99 entry 556,
    // counted from 0.
    std::printf ("%zu blocks of %d samples (%.2f ms): median %.3f ms, p99 %.3f ms, max %.3f ms; budget %.2f ms\n",
                 sorted.size(), o.blockSize, blockMs, sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], worst, budgetMs);

    // Judged on the single slowest block, not on the median or p99, since one late block is
    // already an audible gap.
    if (worst > budgetMs)
    {
        std::printf ("FAIL: a block took %.3f ms, more than its budget of %.2f ms\n", worst, budgetMs);
        return 1;
    }

    std::printf ("PASS\n");
    return 0;
}
