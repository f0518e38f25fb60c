// Real-time safety of the built modules: a session of notes on all four tabs, automation,
// tab and master switching, tab copies and block-size and rate changes, with every block's
// allocations, frees and waits counted on the audio thread and on the voice threads: the
// first block after a prepare and the first at a new size as much as any other.
#include "RtSession.h"

#include "ParameterScheme.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

using namespace velmora;
using namespace velmora::rt;

namespace
{
constexpr int tabParameter (int tab, int p) { return tab * numTabParameters + p; }
constexpr int mainParameter (int i) { return numTabs * numTabParameters + i; }

float tabNormalised (int tab) { return (float) tab / 3.0f; }

/** Parameters the random automation leaves to the session script. */
bool scriptedParameter (int index)
{
    if (index >= mainParameter (0))
    {
        const int i = index - mainParameter (0);
        return i == copyLocationIndex || i == copyButtonIndex || i == copyTargetIndex || i == onOffIndex;
    }

    const int p = index % numTabParameters;
    return p == tabOnOffIndex || p == topNoteIndex || p == bottomNoteIndex;
}

class Session
{
public:
    Session (juce::AudioPluginInstance& i, int maxBlockSize) : instance (i), runner (i, maxBlockSize), maxBlock (maxBlockSize) {}

    /** A run of blocks of one size, or with anyBlockSize a new size from 1 to the prepared
        maximum in every block, as hosts split blocks at loop points and automation. Its first
        block switches every tab and the master on and starts a note, so that every voice
        meets the new block shape in that block. */
    static constexpr int anyBlockSize = 0;

    void phase (int blockSize, int numBlocks, const char* name)
    {
        auto nextSize = [this, blockSize] { return blockSize != anyBlockSize ? blockSize : 1 + rng.nextInt (maxBlock); };

        std::vector<Automation> automation;
        std::vector<juce::MidiMessage> midi;

        for (int t = 0; t < numTabs; ++t)
            automation.push_back ({ tabParameter (t, tabOnOffIndex), 1.0f });

        automation.push_back ({ mainParameter (onOffIndex), 1.0f });
        midi.push_back (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        held.insert (60);
        runner.run (nextSize(), automation, midi, std::string (name) + ": start");

        int masterOffUntil = -1;
        std::array<int, numTabs> tabOffUntil { -1, -1, -1, -1 };
        int pendingCopyPress = -1;

        for (int b = 1; b < numBlocks; ++b)
        {
            automation.clear();
            midi.clear();
            std::string note;

            // Notes: on, off, or a change of the held note.
            if (rng.nextFloat() < 0.35f)
            {
                if (! held.empty() && rng.nextBool())
                {
                    const int n = *held.begin();
                    held.erase (held.begin());
                    midi.push_back (juce::MidiMessage::noteOff (1, n));
                }
                else
                {
                    const int n = 36 + rng.nextInt (60);
                    held.insert (n);
                    midi.push_back (juce::MidiMessage::noteOn (1, n, (juce::uint8) (1 + rng.nextInt (127))));
                }
            }

            if (rng.nextFloat() < 0.1f)
                midi.push_back (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)));

            if (rng.nextFloat() < 0.05f)
                midi.push_back (juce::MidiMessage::controllerEvent (1, 1, rng.nextInt (128)));

            // Keep something sounding.
            if (held.empty())
            {
                held.insert (64);
                midi.push_back (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
            }

            // Automation of anything but the scripted parameters.
            for (int k = rng.nextInt (4); --k >= 0;)
            {
                int index;

                do
                    index = rng.nextInt (numParameters);
                while (scriptedParameter (index));

                automation.push_back ({ index, rng.nextFloat() });
            }

            // The master switch: off for a few blocks now and then.
            if (b % 60 == 30)
            {
                automation.push_back ({ mainParameter (onOffIndex), 0.0f });
                masterOffUntil = b + 3;
                note = "master off";
            }
            else if (b == masterOffUntil)
            {
                automation.push_back ({ mainParameter (onOffIndex), 1.0f });
                note = "master on";
            }

            // A tab switched off and on again.
            if (b % 25 == 12)
            {
                const int t = rng.nextInt (numTabs);
                automation.push_back ({ tabParameter (t, tabOnOffIndex), 0.0f });
                tabOffUntil[(size_t) t] = b + 2 + rng.nextInt (6);
                note += " tab off";
            }

            for (int t = 0; t < numTabs; ++t)
            {
                if (b == tabOffUntil[(size_t) t])
                {
                    automation.push_back ({ tabParameter (t, tabOnOffIndex), 1.0f });
                    note += " tab on";
                }
            }

            // A tab copy: the tabs are chosen one block before the press, since a format may
            // hand the block's changes over in host index order, button before target.
            if (b % 40 == 20)
            {
                const int source = rng.nextInt (numTabs);
                const int target = (source + 1 + rng.nextInt (numTabs - 1)) % numTabs;
                automation.push_back ({ mainParameter (copyLocationIndex), tabNormalised (source) });
                automation.push_back ({ mainParameter (copyTargetIndex), tabNormalised (target) });
                pendingCopyPress = b + 1;
            }
            else if (b == pendingCopyPress)
            {
                automation.push_back ({ mainParameter (copyButtonIndex), 1.0f });
                note += " tab copy";
                ++numCopies;
            }

            runner.run (nextSize(), automation, midi, note);
        }
    }

    /** A copy of known values from tab 2 onto tab 3 in a watched block. */
    void finalCopy (int blockSize)
    {
        runner.run (blockSize,
                    { { tabParameter (2, filterFrequencyIndex), 0.25f },
                      { tabParameter (3, filterFrequencyIndex), 0.75f },
                      { tabParameter (2, crossfadeIndex), 0.125f },
                      { tabParameter (3, crossfadeIndex), 0.875f },
                      { mainParameter (copyLocationIndex), tabNormalised (2) },
                      { mainParameter (copyTargetIndex), tabNormalised (3) } },
                    {}, "copy setup");
        runner.run (blockSize, { { mainParameter (copyButtonIndex), 1.0f } }, {}, "final tab copy");
        ++numCopies;
        runner.run (blockSize, {}, {}, "after copy");
    }

    const std::vector<BlockRecord>& records() const { return runner.records(); }
    const std::string& firstFaultReport() const { return runner.firstFaultReport(); }
    int copies() const { return numCopies; }

private:
    juce::AudioPluginInstance& instance;
    BlockRunner runner;
    int maxBlock;
    juce::Random rng { 0x5eed };
    std::set<int> held;
    int numCopies = 0;
};

/** The plug-in's own value of a parameter, read from its state blob. */
double stateValue (juce::AudioPluginInstance& instance, const juce::String& id)
{
    host::PluginStateLayers layers;
    juce::String error;

    if (! host::getPluginState (instance, layers, error))
        return std::nan ("");

    auto xml = juce::AudioProcessor::getXmlFromBinary (layers.blob.getData(), (int) layers.blob.getSize());

    if (xml == nullptr)
        return std::nan ("");

    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value", std::nan (""));

    return std::nan ("");
}

class ModuleRealtime : public ::testing::TestWithParam<ModuleUnderTest>
{
};

TEST_P (ModuleRealtime, AudioAndVoiceThreadsNeitherAllocateNorWaitInAnyBlock)
{
    ASSERT_TRUE (rtprobe::isInterposing()) << "the probe library is not the allocator in use";

    host::PluginHost pluginHost;
    juce::String error;
    constexpr int maxBlock = 512;
    auto instance = pluginHost.createInstance (juce::File (GetParam().path), 48000.0, maxBlock, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (host::setOutputChannels (*instance, 2));

    AudioThread audioThread { 40 }; // a middling priority, as audio servers use

    // Once per thread, not per prepare: the framework's plug-in wrappers allocate their
    // per-thread state the first time a thread calls in (the loaded module's thread-local
    // storage, the VST2 wrapper's parameter-callback flag), and the host's hosting objects
    // grow on their first block with notes and automation. One unwatched block on the audio thread pays for that; the
    // session then starts from a release and a fresh prepare, which builds a new engine.
    instance->prepareToPlay (48000.0, maxBlock);
    audioThread.run ([&]
    {
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        buffer.clear();

        for (int t = 0; t < numTabs; ++t)
            instance->getParameters()[tabParameter (t, tabOnOffIndex)]->setValue (1.0f);

        instance->getParameters()[mainParameter (onOffIndex)]->setValue (1.0f);
        instance->processBlock (buffer, midi);
    });
    instance->releaseResources();

    rtprobe::clearEvents();
    instance->prepareToPlay (48000.0, maxBlock);
    // The probe must see the plug-in's four voice threads, or the voice counts mean nothing.
    ASSERT_TRUE (waitForVoiceThreads (4)) << rtprobe::numLiveVoiceThreads() << " voice threads";

    Session session (*instance, maxBlock);

    audioThread.run ([&]
    {
        session.phase (512, 400, "48 kHz, 512");
        session.phase (256, 200, "48 kHz, 256");
        session.phase (100, 200, "48 kHz, 100");
        session.phase (Session::anyBlockSize, 600, "48 kHz, a new size every block");
        session.phase (512, 200, "48 kHz, 512 again");
    });

    // A new rate: the host releases and prepares again, and the next block is watched too.
    instance->releaseResources();
    instance->prepareToPlay (44100.0, maxBlock);
    ASSERT_TRUE (waitForVoiceThreads (4)) << rtprobe::numLiveVoiceThreads() << " voice threads";

    audioThread.run ([&]
    {
        session.phase (512, 200, "44.1 kHz, 512");
        session.phase (Session::anyBlockSize, 200, "44.1 kHz, a new size every block");
        session.finalCopy (512);
    });

    const double copiedFrequency = stateValue (*instance, "filterFrequency3");
    const double sourceFrequency = stateValue (*instance, "filterFrequency2");
    const double copiedCrossfade = stateValue (*instance, "crossfade3");
    const double sourceCrossfade = stateValue (*instance, "crossfade2");
    instance->releaseResources();

    // The copy ran inside a watched block and took tab 2's values, not the ones set for tab 3.
    EXPECT_EQ (copiedFrequency, sourceFrequency);
    EXPECT_EQ (copiedCrossfade, sourceCrossfade);
    EXPECT_NEAR (sourceCrossfade, -0.75, 1e-6);

    int sounding = 0, checked = 0;
    std::uint64_t locks = 0, yields = 0;
    std::vector<std::string> faults;

    for (auto& r : session.records())
    {
        if (r.peak > 0.0f)
            ++sounding;

        ++checked;
        locks += r.audio.lockAcquisitions;
        yields += r.audio.yields;

        if (! r.settled)
            faults.push_back ("block " + std::to_string (r.index) + ": a voice thread did not return to its idle wait");

        if (isFaulty (r))
            faults.push_back ("block " + std::to_string (r.index) + " (" + std::to_string (r.numSamples) + " samples;"
                              + r.note + "): audio thread " + std::to_string (r.audio.allocations) + " allocations, "
                              + std::to_string (r.audio.frees) + " frees, " + std::to_string (r.audio.waits)
                              + " waits; voice threads " + std::to_string (r.voices.allocations) + " allocations, "
                              + std::to_string (r.voices.frees) + " frees, " + std::to_string (r.voices.waits) + " waits");
    }

    std::string firstFaults;

    for (size_t i = 0; i < faults.size() && i < 5; ++i)
        firstFaults += faults[i] + "\n";

    EXPECT_EQ (faults.size(), 0u) << firstFaults << session.firstFaultReport();

    EXPECT_GT (sounding, checked / 2) << "the session should mostly sound";

    std::printf ("[ %s ] %d blocks checked, %d sounding, %d tab copies; %llu uncontended lock "
                 "acquisitions and %llu yields on the %s audio thread\n",
                 GetParam().name, checked, sounding, session.copies(), (unsigned long long) locks,
                 (unsigned long long) yields, audioThread.isRealtime() ? "real-time" : "ordinary");

}

INSTANTIATE_TEST_SUITE_P (BuiltModules, ModuleRealtime, ::testing::ValuesIn (builtModules()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
