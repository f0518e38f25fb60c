/*
 * Runs a plug-in block by block inside a measuring window and turns what the probe caught into
 * readable stacks. BlockRunner::run prepares MIDI and audio first, lets the voice threads settle,
 * opens the window, applies the automation and renders, then closes it and files a record. The
 * probe's counts and events are shared by the whole process and reset for each block, so the
 * stacks of the first faulty block are turned into text before the next run. waitForVoiceThreads
 * is for use around a prepare, before counts of voice threads are relied on.
 */
#include "RtSession.h"

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

namespace velmora::rt
{
std::vector<ModuleUnderTest> builtModules()
{
    // The names also become the suffixes of the parameterised test names, so keep them to letters,
    // digits and underscores.
    return { { "VST3", VELMORA_VST3_MODULE }, { "VST2", VELMORA_VST2_MODULE } };
}

BlockRunner::BlockRunner (juce::AudioPluginInstance& i, int maxBlockSize)
    : instance (i),
      buffer (juce::jmax (i.getTotalNumOutputChannels(), i.getTotalNumInputChannels()), maxBlockSize)
{
    midiBuffer.ensureSize (8192);
    // run returns a reference into this vector, which holds until the vector has to grow. The
    // module session makes 2003 records (2000 from its phases, 3 from the final copy), so it stays
    // within the reserve.
    blocks.reserve (4096);
}

const BlockRecord& BlockRunner::run (int numSamples, const std::vector<Automation>& automation,
                                     const std::vector<juce::MidiMessage>& midi, std::string note)
{
    jassert (numSamples <= buffer.getNumSamples());

    // Everything the host itself might allocate for is done before the window opens.
    midiBuffer.clear();

    for (auto& m : midi)
        midiBuffer.addEvent (m, 0);

    // The last argument keeps the storage when the size shrinks: going from 512 to 100 samples and
    // back to 512 reuses the same memory.
    buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
    buffer.clear();

    BlockRecord record;
    record.index = (int) blocks.size();
    record.numSamples = numSamples;
    record.note = std::move (note);

    const auto& parameters = instance.getParameters();

    // The order matters: settle first, then wipe events and counts, then arm, so that the wake-up
    // and wind-down of the previous block are not charged to this one.
    record.settled = rtprobe::settleVoiceThreads();
    rtprobe::clearEvents();
    rtprobe::resetVoiceCounts();
    rtprobe::armVoiceThreads (true);
    rtprobe::beginAudioBlock();

    for (auto& a : automation)
        parameters[a.index]->setValue (a.normalised);

    instance.processBlock (buffer, midiBuffer);

    record.audio = rtprobe::endAudioBlock();

    // The voices have finished when processBlock returns; anything they do after it is idle.
    rtprobe::armVoiceThreads (false);
    record.voices = rtprobe::voiceCounts();

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        record.peak = juce::jmax (record.peak, buffer.getMagnitude (ch, 0, numSamples));

    // Resolving symbols allocates and starts processes, so it waits until both watches are off.
    if (faultReport.empty() && isFaulty (record))
        faultReport = "block " + std::to_string (record.index) + " (" + record.note + "):\n" + describeEvents (8);

    blocks.push_back (std::move (record));
    return blocks.back();
}

static const char* kindName (rtprobe::EventKind kind)
{
    switch (kind)
    {
        case rtprobe::EventKind::allocation: return "allocation";
        case rtprobe::EventKind::free: return "free";
        case rtprobe::EventKind::wait: return "wait";
    }

    return "?";
}

std::string describeEvents (int maxEvents)
{
    std::ostringstream out;
    const int n = juce::jmin (maxEvents, rtprobe::numEvents());

    for (int i = 0; i < n; ++i)
    {
        const auto& e = rtprobe::getEvent (i);
        out << kindName (e.kind) << " (" << e.function << ") on the "
            << (e.thread == rtprobe::Watched::audio ? "audio thread" : "voice thread") << ":\n";

        // Frames 0 and 1 are the probe itself.
        for (int f = 2; f < e.numFrames; ++f)
        {
            Dl_info info {};
            char line[1024];

            // An address that belongs to no loaded module is printed raw.
            if (dladdr (e.frames[f], &info) == 0 || info.dli_fname == nullptr)
            {
                std::snprintf (line, sizeof (line), "    #%d %p\n", f - 2, e.frames[f]);
                out << line;
                continue;
            }

            // A return address: the call is the byte before it.
            const auto offset = (unsigned long) ((const char*) e.frames[f] - (const char*) info.dli_fbase) - 1;
            std::string where = info.dli_sname != nullptr ? info.dli_sname : "";

            std::snprintf (line, sizeof (line), "addr2line -f -C -e '%s' 0x%lx 2>/dev/null", info.dli_fname, offset);

            if (auto* pipe = popen (line, "r"))
            {
                char function[512] = {}, place[512] = {};

                // With -f, addr2line prints two lines per address, the function and then file and
                // line; both must arrive before either is used.
                if (std::fgets (function, sizeof (function), pipe) != nullptr && std::fgets (place, sizeof (place), pipe) != nullptr)
                {
                    function[std::strcspn (function, "\n")] = 0;
                    place[std::strcspn (place, "\n")] = 0;

                    if (std::strcmp (function, "??") != 0)
                        where = std::string (function) + (std::strncmp (place, "??", 2) != 0 ? std::string (" at ") + place : std::string());
                }

                pclose (pipe);
            }

            std::snprintf (line, sizeof (line), "    #%d %s+0x%lx %s\n", f - 2, info.dli_fname, offset, where.c_str());
            out << line;
        }
    }

    return out.str();
}

bool waitForVoiceThreads (int n)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    // Tests for equality, so surplus threads from an earlier engine are waited out as well as
    // missing ones.
    while (rtprobe::numLiveVoiceThreads() != n)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::yield();
    }

    return true;
}

} // namespace velmora::rt
