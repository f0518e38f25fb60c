// One measured run: an instance rendering MIDI block by block on the calling thread, with the
// wall time of every processBlock call and the CPU time of the whole process around the run.
#pragma once

#include "Workloads.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velmora::bench
{
/** Per-block wall time as a fraction of the block's real-time duration. */
struct BlockStats
{
    int count = 0;
    double median = 0.0;
    double p99 = 0.0;
    double max = 0.0;
    double mean = 0.0;
};

BlockStats statsOf (std::vector<double> fractions);

struct RunResult
{
    int blocks = 0;
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;   // sum of the timed processBlock calls
    double cpuSeconds = 0.0;    // user + system time of every thread of the process over the run
    BlockStats all;
    std::array<BlockStats, numSegments> bySegment {};
    float peak = 0.0f;          // largest output sample, to show the run made sound (or did not)

    /** Audio time rendered per unit of audio-thread wall time: above 1 keeps up. */
    double realTimeFactor() const { return wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0; }
    double cpuPerAudioSecond() const { return audioSeconds > 0.0 ? cpuSeconds / audioSeconds : 0.0; }
};

struct RunSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 4.0;        // measured audio, after the warm-up
    double warmUpSeconds = 0.25; // silent blocks first: parameters land, tables are built
    bool releaseAfter = true;    // false: leave the instance prepared (to read its memory)
};

/** Prepares the instance, warms it up, renders the measured blocks and releases it. */
RunResult measure (juce::AudioPluginInstance&, const juce::MidiMessageSequence&, Midi, const RunSettings&);

/** Resident set size of this process in bytes, from /proc/self/statm; 0 when unreadable. */
int64_t residentBytes();

/** User plus system CPU time of the whole process (all threads), in seconds. */
double processCpuSeconds();

} // namespace velmora::bench
