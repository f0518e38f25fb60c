// The sound as a host records it: a note at its pitch at each rate and layout, the same audio
// from both modules, automation heard during a render, and state that sounds the same after a
// restore.

#include "HostTestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
class Sound : public EachModule
{
};

// Note 69 is 440 Hz; tab 0 at its defaults plays sine oscillators.
TEST_P (Sound, NoteSixtyNineSoundsAt440HzAtEachRate)
{
    struct Case
    {
        double rate;
        int block;
        int channels;
    };

    for (auto c : { Case { 44100.0, 512, 2 }, Case { 48000.0, 256, 2 }, Case { 96000.0, 1024, 2 },
                    Case { 44100.0, 64, 1 } })
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, blocks of " + std::to_string (c.block) + ", "
                      + std::to_string (c.channels) + " channel(s)");
        auto instance = load (GetParam(), c.rate, c.block);
        ASSERT_NE (instance, nullptr);

        host::RenderSettings settings;
        settings.sampleRate = c.rate;
        settings.blockSize = c.block;
        settings.numChannels = c.channels;
        settings.seconds = 1.5;
        const auto out = renderOrFail (*instance, heldNote (69, 1.2), settings);
        ASSERT_EQ (out.getNumChannels(), c.channels);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            EXPECT_GT (peak (out, ch, 0.1, 1.1, c.rate), 0.05f);
            EXPECT_NEAR (zeroCrossingFrequency (out, ch, 0.1, 1.1, c.rate), 440.0, 0.5);
        }

        // The release is a few milliseconds: silence well after the note off.
        EXPECT_LT (peak (out, 0, 1.4, 1.5, c.rate), 1.0e-4f);
    }
}

TEST (Sound, BothModulesRenderTheSameAudio)
{
    juce::MidiMessageSequence phrase;
    ASSERT_TRUE (host::makePhrase ("demo", phrase));
    host::RenderSettings settings;

    auto vst3 = load (ModuleFormat::vst3);
    auto vst2 = load (ModuleFormat::vst2);
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (vst2, nullptr);

    const auto a = renderOrFail (*vst3, phrase, settings);
    const auto b = renderOrFail (*vst2, phrase, settings);
    EXPECT_GT (a.getMagnitude (0, a.getNumSamples()), 0.05f);
    EXPECT_EQ (maxDifference (a, b), 0.0f);
}

TEST_P (Sound, AutomationDuringTheRenderIsHeard)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);

    // One second in, both oscillators go up an octave while the note holds.
    host::RenderSettings settings;
    settings.seconds = 2.0;
    settings.changes = { { 6, 1.0, 0.75f }, { 8, 1.0, 0.75f } };
    const auto out = renderOrFail (*instance, heldNote (69, 2.0), settings);

    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 0.1, 0.95, 44100.0), 440.0, 0.5);
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 1.1, 1.9, 44100.0), 880.0, 1.0);
}

TEST_P (Sound, MasterSwitchAutomatedOffSilences)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);

    host::RenderSettings settings;
    settings.seconds = 1.0;
    settings.changes = { { 201, 0.5, 0.0f } }; // onOff
    const auto out = renderOrFail (*instance, heldNote (69, 1.0), settings);

    EXPECT_GT (peak (out, 0, 0.1, 0.45, 44100.0), 0.05f);
    // From the first block that starts at or after 0.5 s.
    EXPECT_EQ (peak (out, 0, 0.52, 1.0, 44100.0), 0.0f);
}

TEST_P (Sound, RestoredStateSoundsTheSame)
{
    // Settings that change the sound: wave shape, detune, filter, crossfade, volume.
    const std::vector<std::pair<int, float>> changes { { 0, 0.45f }, { 7, 0.8f },  { 13, 0.25f }, { 17, 0.0f },
                                                       { 18, 0.3f }, { 21, 1.0f }, { 200, 0.8f } };
    auto source = load (GetParam());
    ASSERT_NE (source, nullptr);

    for (auto& [index, v] : changes)
        host::setParameter (*source, index, v);

    const auto state = host::getHostState (*source);
    auto restored = load (GetParam());
    auto fresh = load (GetParam());
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (fresh, nullptr);
    host::setHostState (*restored, state);

    host::RenderSettings settings;
    settings.seconds = 1.0;
    const auto note = heldNote (69, 0.8);
    const auto a = renderOrFail (*source, note, settings);
    const auto b = renderOrFail (*restored, note, settings);
    const auto c = renderOrFail (*fresh, note, settings);

    EXPECT_GT (a.getMagnitude (0, a.getNumSamples()), 0.01f);
    EXPECT_EQ (maxDifference (a, b), 0.0f);
    EXPECT_GT (maxDifference (a, c), 0.01f) << "the settings should change the sound";
}

TEST (SoundFromFile, StandardMidiFilePlaysAtItsTimes)
{
    // 960 ticks a quarter note at the file's default 120 BPM: a tick is 1/1920 s. The note
    // starts half a second in and ends at 1.5 s.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 960.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 69), 2880.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);

    const auto path = juce::File::createTempFile (".mid");
    {
        juce::FileOutputStream out (path);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (file.writeTo (out));
    }

    juce::MidiMessageSequence sequence;
    juce::String error;
    ASSERT_TRUE (host::readMidiFile (path, sequence, error)) << error;
    path.deleteFile();
    EXPECT_DOUBLE_EQ (sequence.getEndTime(), 1.5);

    auto instance = load (ModuleFormat::vst3);
    ASSERT_NE (instance, nullptr);
    host::RenderSettings settings;
    settings.tailSeconds = 0.3;
    const auto out = renderOrFail (*instance, sequence, settings);

    EXPECT_EQ (out.getNumSamples(), (int) std::lround (1.8 * 44100.0));
    EXPECT_EQ (peak (out, 0, 0.0, 0.49, 44100.0), 0.0f);
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 0.6, 1.4, 44100.0), 440.0, 0.5);
    EXPECT_LT (peak (out, 0, 1.6, 1.8, 44100.0), 1.0e-4f);
}

VELMORA_FOR_BOTH_MODULES (Sound);
} // namespace
