// Shared pieces of the host-level real-time checks: the built modules, a block runner that
// watches the audio thread and the voice threads, and the report of what was caught.
#pragma once

#include "RtProbe.h"

#include <velmora_host/PluginHost.h>
#include <velmora_host/RealtimeWorker.h>

#include <functional>
#include <ostream>
#include <thread>
#include <string>
#include <vector>

namespace velmora::rt
{
struct ModuleUnderTest
{
    const char* name;
    const char* path;
};

inline void PrintTo (const ModuleUnderTest& m, std::ostream* os) { *os << m.name; }

/** The two deliverables as this build made them. */
std::vector<ModuleUnderTest> builtModules();

/** A host-side parameter change, applied on the audio thread right before the block, as a
    host's automation is. */
struct Automation
{
    int index;
    float normalised;
};

/** What one block did on the watched threads. */
struct BlockRecord
{
    int index = 0;
    int numSamples = 0;
    bool settled = true; // the voice threads were idle before the block
    std::string note;
    rtprobe::Counts audio;
    rtprobe::Counts voices;
    float peak = 0.0f;
};

/** Runs blocks on the calling thread (the audio thread of the session). Before each block
    the voice threads are let settle into their idle wait, as they are between two audio
    callbacks of a host. */
class BlockRunner
{
public:
    BlockRunner (juce::AudioPluginInstance& instance, int maxBlockSize);

    /** One block: the automation, then processBlock, both inside the watched window. */
    const BlockRecord& run (int numSamples, const std::vector<Automation>& automation,
                            const std::vector<juce::MidiMessage>& midi, std::string note = {});

    const std::vector<BlockRecord>& records() const { return blocks; }

    /** The stacks of the first faulty block (isFaulty); empty when none. */
    const std::string& firstFaultReport() const { return faultReport; }

private:
    juce::AudioPluginInstance& instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midiBuffer;
    std::vector<BlockRecord> blocks;
    std::string faultReport;
};

/** Text of the counted events so far, one stack per event, with module offsets. */
std::string describeEvents (int maxEvents = 6);

/** Waits until exactly n voice threads are alive (a stopped thread leaves a moment after
    its owner has seen it end); false when that has not happened within ten seconds. */
bool waitForVoiceThreads (int n);

/** A host's audio thread: one long-lived thread that runs the audio work it is handed, while
    the message thread (the caller) waits. It lives across prepare and release, as a host's
    does; a thread's first touch of a loaded module's thread-local storage allocates, once.
    Like a host's, it runs at a real-time priority where the system grants one. */
using AudioThread = host::RealtimeWorker;

/** Whether a block broke the rules: any allocation or free, on the audio thread or a voice
    thread, and any wait but one: the audio thread's yields of its core (a yield or a short
    sleep), which the wait for the voices makes once a voice thread has had no core for longer
    than a render takes. They are counted; where the voice threads have a core, as they have
    at the audio thread's own real-time priority, they are rare. */
inline bool isFaulty (const BlockRecord& r)
{
    return r.audio.allocations != 0 || r.audio.frees != 0 || r.audio.waits != r.audio.yields || ! r.voices.clean();
}
} // namespace velmora::rt
