/*
 * Times a plug-in's audio callback block by block and turns the times into statistics. A run
 * prepares the instance and its MIDI in advance, processes warm-up blocks and then the timed ones
 * on a thread supplied by the caller, and records each block's time as a fraction of the block's
 * duration. Pooling merges several runs into one set of figures. The process counters for CPU,
 * memory and thread scheduling come from the operating system and cover the whole process, not the
 * plug-in alone.
 */
#include "Measure.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>

namespace velmora::bench
{
// Sorts its own copy, so the caller's order survives. An empty input returns a count of zero and
// the other defaults.
BlockStats statsOf (std::vector<double> fractions)
{
    BlockStats s;
    s.count = (int) fractions.size();

    if (fractions.empty())
        return s;

    std::sort (fractions.begin(), fractions.end());
    const auto n = fractions.size();

    // Nearest rank: the smallest value that at least the given share of the blocks do not exceed.
    auto rank = [&] (double share) { return fractions[std::min (n - 1, (size_t) std::ceil (share * (double) n) - 1)]; };

    // An even count averages the two middle values. With 50 blocks the 99% rank is ceil(49.5) =
    // 50, so p99 equals the maximum; it takes at least 100 blocks for the two to differ.
    s.median = n % 2 == 1 ? fractions[n / 2] : 0.5 * (fractions[n / 2 - 1] + fractions[n / 2]);
    s.p99 = rank (0.99);
    s.max = fractions.back();
    return s;
}

int64_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    int64_t size = 0, resident = 0;

    // The file counts in pages, with the resident ones in its second field. Zero means it could
    // not be read.
    if (! (statm >> size >> resident))
        return 0;

    return resident * (int64_t) sysconf (_SC_PAGESIZE);
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);

    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    // User and system time of all the process's threads together, so it can grow faster than the
    // clock.
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

juce::String schedulingOfThreadsNamed (const juce::String& prefix)
{
    std::map<juce::String, int> counts;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto task = entry.getFile();

        // A thread may end between the listing and this read; its name is then empty and does not
        // match.
        if (! task.getChildFile ("comm").loadFileAsString().startsWith (prefix))
            continue;

        // After the name in parentheses, from field 3 on: rt_priority is field 40, policy 41.
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        juce::StringArray fields;
        // Splitting starts after the last parenthesis because a thread's name may itself contain
        // spaces or parentheses.
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        fields.removeEmptyStrings();

        // Field 3 has index 0 here, so field 41 has index 38 and needs at least 39 entries.
        if (fields.size() > 38)
            ++counts[host::schedulingName (fields[41 - 3].getIntValue(), fields[40 - 3].getIntValue())];
    }

    juce::StringArray parts;

    for (auto& [name, n] : counts)
        parts.add (name + " x" + juce::String (n));

    return parts.joinIntoString (", ");
}

namespace
{
// The MIDI of every block, gathered before the timed loop so the loop only hands it over.
std::vector<juce::MidiBuffer> midiPerBlock (const juce::MidiMessageSequence& sequence, double sampleRate,
                                            int blockSize, int numBlocks)
{
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& message = sequence.getEventPointer (i)->message;
        // At 48000 Hz with blocks of 512, an event at 0.1 s is sample 4800: block 9, offset 4800 -
        // 4608 = 192.
        const auto at = (int64_t) std::llround (message.getTimeStamp() * sampleRate);
        const auto block = std::min<int64_t> (numBlocks - 1, at / blockSize);

        if (block >= 0)
            blocks[(size_t) block].addEvent (message, (int) (at - block * blockSize));
    }

    return blocks;
}
} // namespace

RawRun measure (juce::AudioPluginInstance& instance, const juce::MidiMessageSequence& sequence, Midi midi,
                const RunSettings& settings, const AudioWork& onAudioThread)
{
    using clock = std::chrono::steady_clock;

    const int block = settings.blockSize;
    const auto rate = settings.sampleRate;
    // Rounds up to whole blocks: 1 s at 48000 Hz is 93.75 blocks of 512, so 94. The small
    // subtraction keeps a rounding error from adding a block to an exact length.
    const int numBlocks = std::max (1, (int) std::ceil (settings.seconds * rate / block - 1.0e-9));
    const int warmUpBlocks = std::max (8, (int) std::ceil (settings.warmUpSeconds * rate / block));

    auto midiBlocks = midiPerBlock (sequence, rate, block, numBlocks);
    // The plug-in works in place, so one buffer has to hold the larger of its input and output
    // counts.
    const int channels = std::max (1, std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()));
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer none;

    RawRun run;
    run.blockSeconds = block / rate;
    run.fractions.resize ((size_t) numBlocks);

    instance.prepareToPlay (rate, block);

    // The work refers to local variables, and its results are read right below, so onAudioThread
    // must not return before it has finished.
    onAudioThread ([&]
    {
        for (int i = 0; i < warmUpBlocks; ++i)
        {
            buffer.clear();
            none.clear();
            instance.processBlock (buffer, none);
        }

        const auto cpuBefore = processCpuSeconds();

        for (int i = 0; i < numBlocks; ++i)
        {
            // The buffer still holds the previous output, which would otherwise come back as
            // input.
            buffer.clear();

            const auto start = clock::now();
            instance.processBlock (buffer, midiBlocks[(size_t) i]);
            const auto end = clock::now();

            // A fraction of 1.0 means the block took as long to compute as it lasts.
            run.fractions[(size_t) i] = std::chrono::duration<double> (end - start).count() / run.blockSeconds;

            // Outside the timed span, though its CPU still counts towards the run's total.
            for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
                run.peak = std::max (run.peak, buffer.getMagnitude (ch, 0, block));
        }

        run.cpuSeconds = processCpuSeconds() - cpuBefore;
    });

    // Read before the resources are released, as threads that end there could no longer be found.
    run.voiceScheduling = schedulingOfThreadsNamed ("Voice: ");

    if (settings.releaseAfter)
        instance.releaseResources();

    // A block belongs to the segment in which it starts.
    for (int i = 0; i < numBlocks; ++i)
        run.segments.push_back (segmentAt (midi, i * run.blockSeconds));

    return run;
}

RunResult pool (const std::vector<RawRun>& runs)
{
    RunResult result;
    std::vector<double> all;
    std::array<std::vector<double>, numSegments> bySegment;
    std::vector<double> runMedians;

    for (auto& run : runs)
    {
        for (size_t i = 0; i < run.fractions.size(); ++i)
        {
            // Every block weighs the same, so a longer run has more influence on the pooled
            // figures.
            all.push_back (run.fractions[i]);
            bySegment[(size_t) run.segments[i]].push_back (run.fractions[i]);
            // Multiplying by the block's duration turns the fraction back into seconds.
            result.wallSeconds += run.fractions[i] * run.blockSeconds;
        }

        result.audioSeconds += (double) run.fractions.size() * run.blockSeconds;
        result.cpuSeconds += run.cpuSeconds;
        result.peak = std::max (result.peak, run.peak);

        if (run.voiceScheduling.isNotEmpty())
            result.voiceScheduling = run.voiceScheduling;
        runMedians.push_back (statsOf (run.fractions).median);
    }

    result.runs = (int) runs.size();
    // Has to be read before the next line moves the vector away.
    result.blocks = (int) all.size();
    result.all = statsOf (std::move (all));

    for (int s = 0; s < numSegments; ++s)
        result.bySegment[(size_t) s] = statsOf (std::move (bySegment[(size_t) s]));

    if (! runMedians.empty())
    {
        // The spread between the runs' medians shows how well they agree, which the pooled median
        // hides.
        result.lowestRunMedian = *std::min_element (runMedians.begin(), runMedians.end());
        result.highestRunMedian = *std::max_element (runMedians.begin(), runMedians.end());
    }

    return result;
}

} // namespace velmora::bench
