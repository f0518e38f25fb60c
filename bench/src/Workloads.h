// The workloads the benchmark measures: the plug-in settings that make them and the MIDI that
// plays them. Comparison instruments get the same MIDI at their own default settings.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace velmora::bench
{
/** What a workload plays. Runs of comparison instruments are keyed by this, not by workload. */
enum class Midi
{
    none,   // no note at all
    phrase, // a monophonic line of overlapping notes for the whole run
    tail,   // cycles of a short phrase, all notes released, then the release and silence
    chord   // a four-note chord held throughout, for a polyphonic instrument to match four tabs
};

juce::String midiName (Midi);

/** Where a block of a tail cycle lies; the other kinds of MIDI have only `playing`. */
enum class Segment
{
    playing,
    release, // just after the last note-off: envelopes falling
    silence  // after every release has ended: only what rings on in filters
};

constexpr int numSegments = 3;
juce::String segmentName (Segment);

/** A plain value (in the parameter's own range) for a tab parameter (tab 0..3) or a main one (tab -1). */
struct Setting
{
    const char* baseName;
    int tab;
    float plain;
};

struct Workload
{
    juce::String name;
    juce::String description;
    Midi midi = Midi::none;
    std::vector<Setting> settings;
};

const std::vector<Workload>& workloads();
const Workload* findWorkload (const juce::String& name);

/** Length of one tail cycle and where its segments begin, in seconds. */
constexpr double tailCycleSeconds = 3.0;
constexpr double tailReleaseStart = 1.0;  // last note-off of the cycle
constexpr double tailSilenceStart = 1.6;  // the workload's 500 ms release plus a margin

/** How long a run of this MIDI lasts to cover at least the given audio time: tail runs cover
    whole cycles. */
double runSeconds (Midi, double atLeastSeconds);

/** The notes of a run of the given length, timestamps in seconds. Every note is off by the end. */
juce::MidiMessageSequence makeMidi (Midi, double seconds);

/** The segment a block starting at this time belongs to. */
Segment segmentAt (Midi, double seconds);

/** Sets the workload's parameters on a Velmora instance, found by their names as the host sees
    them. False (and error set) when the instance does not have the expected parameters. */
bool applySettings (juce::AudioPluginInstance&, const Workload&, juce::String& error);

} // namespace velmora::bench
