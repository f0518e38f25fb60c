// Measured runs: an instance rendering MIDI block by block on the calling thread, with the wall
// time of every processBlock call and the CPU time of the whole process around the run. Runs of
// the same configuration on fresh instances are pooled into one summary.
#pragma once

#include "Workloads.h"

#include <velmora_host/RealtimeWorker.h>

#include <array>
#include <cstdint>
#include <functional>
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
};

BlockStats statsOf (std::vector<double> fractions);

/** What one run recorded. */
struct RawRun
{
    double blockSeconds = 0.0;
    std::vector<double> fractions;  // per block: wall time / block duration
    std::vector<Segment> segments;  // per block
    double cpuSeconds = 0.0;        // user + system time of every thread of the process over the run
    float peak = 0.0f;              // largest output sample, to show the run made sound (or did not)
    juce::String voiceScheduling;   // how the instrument's voice threads ran, when it has any
};

/** The runs of one configuration, pooled: every block of every run counts once. */
struct RunResult
{
    int runs = 0;
    int blocks = 0;
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;   // sum of the timed processBlock calls
    double cpuSeconds = 0.0;
    BlockStats all;
    std::array<BlockStats, numSegments> bySegment {};
    double lowestRunMedian = 0.0, highestRunMedian = 0.0; // how far the runs disagree
    float peak = 0.0f;
    juce::String voiceScheduling;

    /** Audio time rendered per unit of audio-thread wall time: above 1 keeps up. */
    double realTimeFactor() const { return wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0; }
    double cpuPerAudioSecond() const { return audioSeconds > 0.0 ? cpuSeconds / audioSeconds : 0.0; }
};

RunResult pool (const std::vector<RawRun>&);

struct RunSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 4.0;        // measured audio, after the warm-up
    double warmUpSeconds = 0.25; // silent blocks first: parameters land, tables are built
    bool releaseAfter = true;    // false: leave the instance prepared (to read its memory)
};

/** Runs a piece of audio work: on the calling thread, or handed to an audio thread. */
using AudioWork = std::function<void (const std::function<void()>&)>;

/** Prepares the instance (on the calling thread, as hosts do on their message thread), warms it
    up and renders the measured blocks (through `onAudioThread`), and releases it. */
RawRun measure (juce::AudioPluginInstance&, const juce::MidiMessageSequence&, Midi, const RunSettings&,
                const AudioWork& onAudioThread = [] (const std::function<void()>& work) { work(); });

/** The thread the measured blocks run on, as a host's audio thread: one long-lived thread,
    at a real-time priority where the system grants one. */
using AudioThread = host::RealtimeWorker;

/** How this process's threads whose names start with the prefix run, as the system reports
    them, alike ones counted: "fifo 70 x4"; empty when there are none. */
juce::String schedulingOfThreadsNamed (const juce::String& prefix);

/** Resident set size of this process in bytes, from /proc/self/statm; 0 when unreadable. */
int64_t residentBytes();

/** User plus system CPU time of the whole process (all threads), in seconds. */
double processCpuSeconds();

} // namespace velmora::bench
