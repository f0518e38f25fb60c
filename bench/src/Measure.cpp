#include "Measure.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

namespace velmora::bench
{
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

    s.median = n % 2 == 1 ? fractions[n / 2] : 0.5 * (fractions[n / 2 - 1] + fractions[n / 2]);
    s.p99 = rank (0.99);
    s.max = fractions.back();

    double sum = 0.0;
    for (auto f : fractions)
        sum += f;

    s.mean = sum / (double) n;
    return s;
}

int64_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    int64_t size = 0, resident = 0;

    if (! (statm >> size >> resident))
        return 0;

    return resident * (int64_t) sysconf (_SC_PAGESIZE);
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);

    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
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
        const auto at = (int64_t) std::llround (message.getTimeStamp() * sampleRate);
        const auto block = std::min<int64_t> (numBlocks - 1, at / blockSize);

        if (block >= 0)
            blocks[(size_t) block].addEvent (message, (int) (at - block * blockSize));
    }

    return blocks;
}
} // namespace

RunResult measure (juce::AudioPluginInstance& instance, const juce::MidiMessageSequence& sequence, Midi midi,
                   const RunSettings& settings)
{
    using clock = std::chrono::steady_clock;

    const int block = settings.blockSize;
    const auto rate = settings.sampleRate;
    const int numBlocks = std::max (1, (int) std::ceil (settings.seconds * rate / block - 1.0e-9));
    const int warmUpBlocks = std::max (8, (int) std::ceil (settings.warmUpSeconds * rate / block));
    const double blockSeconds = block / rate;

    auto midiBlocks = midiPerBlock (sequence, rate, block, numBlocks);
    const int channels = std::max (1, std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()));
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer none;

    std::vector<double> fractions ((size_t) numBlocks);
    std::array<std::vector<double>, numSegments> segmentFractions;

    instance.prepareToPlay (rate, block);

    for (int i = 0; i < warmUpBlocks; ++i)
    {
        buffer.clear();
        none.clear();
        instance.processBlock (buffer, none);
    }

    RunResult result;
    const auto cpuBefore = processCpuSeconds();

    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();

        const auto start = clock::now();
        instance.processBlock (buffer, midiBlocks[(size_t) i]);
        const auto end = clock::now();

        fractions[(size_t) i] = std::chrono::duration<double> (end - start).count() / blockSeconds;

        for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
            result.peak = std::max (result.peak, buffer.getMagnitude (ch, 0, block));
    }

    result.cpuSeconds = processCpuSeconds() - cpuBefore;

    if (settings.releaseAfter)
        instance.releaseResources();

    for (int i = 0; i < numBlocks; ++i)
    {
        result.wallSeconds += fractions[(size_t) i] * blockSeconds;
        segmentFractions[(size_t) segmentAt (midi, i * blockSeconds)].push_back (fractions[(size_t) i]);
    }

    result.blocks = numBlocks;
    result.audioSeconds = numBlocks * blockSeconds;
    result.all = statsOf (std::move (fractions));

    for (int s = 0; s < numSegments; ++s)
        result.bySegment[(size_t) s] = statsOf (std::move (segmentFractions[(size_t) s]));

    return result;
}

} // namespace velmora::bench
