// Preparing, releasing and deleting as hosts do it, watched from outside: the plug-in's voice
// threads (named "Voice: " and the voice index) exist exactly while it is prepared, and each
// block it renders starts from silence.

#include "HostTestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
const juce::String voicePrefix ("Voice: ");
constexpr int voicesPerInstance = 4;

class Lifecycle : public EachModule
{
};

TEST_P (Lifecycle, BlocksWithoutNotesAreClearedToSilence)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (host::setOutputChannels (*instance, 2));
    instance->prepareToPlay (44100.0, 512);

    // The host hands in buffers full of leftovers; the plug-in owns the output and clears it.
    for (int size : { 512, 1, 37, 512, 300 })
    {
        juce::AudioBuffer<float> buffer (2, size);

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, size);

        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, size), 0.0f) << "block of " << size;
    }

    instance->releaseResources();
}

TEST_P (Lifecycle, PreparingTwiceKeepsOneEngineAndTakesTheNewRate)
{
    const auto before = countThreadsNamed (voicePrefix);
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (host::setOutputChannels (*instance, 2));

    instance->prepareToPlay (44100.0, 512);
    EXPECT_EQ (awaitThreadsNamed (voicePrefix, before + voicesPerInstance), before + voicesPerInstance);

    // A VST3 host deactivates before it sets a new rate; a VST2 host may resume twice.
    if (GetParam() == ModuleFormat::vst2)
        ASSERT_TRUE (host::resumeVst2Again (*instance, 48000.0));
    else
        instance->prepareToPlay (48000.0, 512);

    host::RenderSettings settings;
    settings.sampleRate = 48000.0;
    settings.seconds = 1.0;
    juce::AudioBuffer<float> out;
    juce::String error;
    ASSERT_TRUE (host::renderPrepared (*instance, heldNote (69, 1.0), settings, out, error)) << error;
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 0.2, 0.9, 48000.0), 440.0, 0.5);

    // Every thread made by the second preparation has run by now, so it would have its name.
    EXPECT_EQ (countThreadsNamed (voicePrefix), before + voicesPerInstance);

    instance->releaseResources();
    EXPECT_EQ (awaitThreadsNamed (voicePrefix, before), before);
}

TEST_P (Lifecycle, ChangesWhileReleasedReachTheNextPreparation)
{
    const auto before = countThreadsNamed (voicePrefix);
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (host::setOutputChannels (*instance, 2));

    instance->releaseResources(); // never prepared: nothing to release
    EXPECT_EQ (awaitThreadsNamed (voicePrefix, before), before);

    instance->prepareToPlay (44100.0, 512);
    EXPECT_EQ (awaitThreadsNamed (voicePrefix, before + voicesPerInstance), before + voicesPerInstance);
    instance->releaseResources();
    EXPECT_EQ (awaitThreadsNamed (voicePrefix, before), before);

    // Both oscillators up an octave while no engine exists.
    host::setParameter (*instance, 6, 0.75f);
    host::setParameter (*instance, 8, 0.75f);

    host::RenderSettings settings;
    settings.seconds = 1.0;
    const auto out = renderOrFail (*instance, heldNote (69, 1.0), settings);
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 0.2, 0.9, 44100.0), 880.0, 1.0);
    EXPECT_EQ (awaitThreadsNamed (voicePrefix, before), before);
}

TEST_P (Lifecycle, DeletingAPreparedInstanceStopsItsVoices)
{
    const auto before = countThreadsNamed (voicePrefix);

    {
        auto instance = load (GetParam());
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (host::setOutputChannels (*instance, 2));
        instance->prepareToPlay (44100.0, 512);
        EXPECT_EQ (awaitThreadsNamed (voicePrefix, before + voicesPerInstance), before + voicesPerInstance);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
        instance->processBlock (buffer, midi);
        // Deleted here, still prepared and with a note sounding.
    }

    EXPECT_EQ (awaitThreadsNamed (voicePrefix, before), before);

    // The module stays usable for the next instance.
    auto next = load (GetParam());
    ASSERT_NE (next, nullptr);
    host::RenderSettings settings;
    settings.seconds = 0.5;
    const auto out = renderOrFail (*next, heldNote (69, 0.5), settings);
    EXPECT_GT (peak (out, 0, 0.05, 0.45, 44100.0), 0.01f);
}

VELMORA_FOR_BOTH_MODULES (Lifecycle);
} // namespace
