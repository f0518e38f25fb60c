/*
 * Sends MIDI through a synthesiser with four monophonic tabs and checks the voices, note stacks
 * and audio that result. A tab has one voice and one stack of held notes; the stack lets the voice
 * return to an older key when the newest is released. The send and render helpers run a block,
 * after which the tests read the state of the tabs. Further tests cover rate changes, the fixed
 * order in which voice buffers are summed, the tab and master switches, and the voice threads,
 * which take over the scheduling of the thread that asks for a block.
 */
#include "test_tabsynth_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    // The comparison relies on the order of the stage values, so stages after the release count
    // too. Tests that accept a voice which has already ended also ask isVoiceActive.
    bool isReleasing (const WavetableVoice& v) { return v.getVolumeEnvelopeStage() >= WavetableVoice::releaseStage; }

    // The note number alone proves little, since a voice held by a pedal keeps it after its key is
    // up. The key must be down and the envelope short of its release as well.
    bool isHeldAndSounding (const WavetableVoice& v, int note)
    {
        return v.getCurrentlyPlayingNote() == note && v.isKeyDown() && ! isReleasing (v);
    }

    // Renders until every voice has ended (or gives up after two seconds).
    void renderUntilIdle (PreparedSynth& s)
    {
        // 200 blocks of 512 samples are 102400 samples, about 2.3 seconds at 44100 Hz. The limit
        // keeps a hanging note from blocking the run, so returning does not prove that the voices
        // have ended.
        for (int block = 0; block < 200; ++block)
        {
            bool anyActive = false;
            for (int t = 0; t < 4; ++t)
                anyActive = anyActive || s.voice (t).isVoiceActive();
            if (! anyActive)
                return;
            s.render (512);
        }
    }

    bool isSilent (const juce::AudioBuffer<float>& b)
    {
        // The peak must be exactly zero; a faint tail of a fading voice does not pass as silence.
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (peakOf (b, ch) != 0.0)
                return false;
        return true;
    }
}

//==============================================================================
TEST (TabSynthMidi, NoteOnStartsAtTheBlockStartWithTheUnscaledVelocity)
{
    PreparedSynth s;
    auto out = s.send (noteOnMessage (3, 60, 100), 512, 400);

    EXPECT_EQ (s.voice (0).getCurrentlyPlayingNote(), 60);
    EXPECT_TRUE (s.voice (0).isPlayingChannel (3));
    // The voice gets the velocity divided by 127, about 0.787 here, while the stack keeps the raw
    // 100.
    EXPECT_FLOAT_EQ (s.voice (0).getVelocity(), 100.0f / 127.0f);
    EXPECT_EQ (s.stack (0).getCurrentNote(), 60);
    EXPECT_EQ (s.stack (0).getCurrentVelocity(), 100.0f);

    // The event sits at sample 400 but sounds from the start of the block.
    EXPECT_GT (peakOf (out, 0, 0, 400), 0.01);

    for (int t = 1; t < 4; ++t)
        EXPECT_FALSE (s.voice (t).isVoiceActive()) << t;
}

TEST (TabSynthMidi, NoteOnWithVelocityZeroIsANoteOff)
{
    // 0x90 with velocity 0 is a note-on by its status byte and 0x80 a note-off; both must release
    // the key and take it off the stack.
    for (int offStatus : { 0x90, 0x80 })
    {
        PreparedSynth s;
        s.send (noteOnMessage (1, 60, 100));
        ASSERT_TRUE (isHeldAndSounding (s.voice (0), 60));

        s.send (rawMessage (offStatus, 60, 0));
        EXPECT_FALSE (s.voice (0).isKeyDown()) << offStatus;
        // The release may already be over when the block has been rendered, so a voice that has
        // ended is accepted as well.
        EXPECT_TRUE (isReleasing (s.voice (0)) || ! s.voice (0).isVoiceActive()) << offStatus;
        EXPECT_EQ (s.stack (0).getCurrentNote(), -1);
    }
}

TEST (TabSynthMidi, AllSixteenChannelsPlay)
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        PreparedSynth s;
        s.send (noteOnMessage (channel, 50 + channel, 90));
        EXPECT_EQ (s.voice (0).getCurrentlyPlayingNote(), 50 + channel);
        EXPECT_TRUE (s.voice (0).isPlayingChannel (channel));
    }
}

TEST (TabSynthMidi, NoteOffOnAnotherChannelOnlyUpdatesTheStacks)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 100));
    // The stacks ignore the channel, but the voice compares it. The release on channel 2 empties
    // the stack and leaves the note from channel 1 sounding; the matching release must still end
    // it, although the stack no longer knows the note.
    s.send (noteOffMessage (2, 60));

    EXPECT_EQ (s.stack (0).getCurrentNote(), -1);
    EXPECT_TRUE (isHeldAndSounding (s.voice (0), 60));

    s.send (noteOffMessage (1, 60));
    EXPECT_FALSE (s.voice (0).isKeyDown());
    EXPECT_TRUE (isReleasing (s.voice (0)));
}

TEST (TabSynthMidi, SustainPedalHoldsAReleasedNote)
{
    PreparedSynth s;
    // Controller 64 is the sustain pedal: 64 is the lowest value that counts as down and 63 the
    // highest that counts as up. While it is down a note-off clears the key state but does not
    // start the release; lifting the pedal does.
    s.send (controllerMessage (1, 64, 64));
    s.send (noteOnMessage (1, 60, 100));
    s.send (noteOffMessage (1, 60));

    EXPECT_FALSE (s.voice (0).isKeyDown());
    EXPECT_TRUE (s.voice (0).isSustainPedalDown());
    EXPECT_FALSE (isReleasing (s.voice (0)));
    EXPECT_EQ (s.voice (0).getCurrentlyPlayingNote(), 60);

    s.send (controllerMessage (1, 64, 63));
    EXPECT_TRUE (isReleasing (s.voice (0)));
}

TEST (TabSynthMidi, SostenutoPedalHoldsOnlyTheNotesSoundingWhenPressed)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 100));
    // The order matters: the sostenuto pedal catches the notes that are down at this moment, so
    // the note-on has to come first. The second half reverses the two messages and expects an
    // ordinary release.
    s.send (controllerMessage (1, 66, 64));
    s.send (noteOffMessage (1, 60));

    EXPECT_FALSE (s.voice (0).isKeyDown());
    EXPECT_TRUE (s.voice (0).isSostenutoPedalDown());
    EXPECT_FALSE (isReleasing (s.voice (0)));
    EXPECT_EQ (s.voice (0).getCurrentlyPlayingNote(), 60);

    s.send (controllerMessage (1, 66, 63));
    EXPECT_TRUE (isReleasing (s.voice (0)));

    // A note started while the pedal is already down is not held by it.
    PreparedSynth later;
    later.send (controllerMessage (1, 66, 127));
    later.send (noteOnMessage (1, 62, 100));
    later.send (noteOffMessage (1, 62));
    EXPECT_TRUE (isReleasing (later.voice (0)));
}

TEST (TabSynthMidi, AllSoundOffAndAllNotesOffDoNothing)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 100));

    // Controllers 120 and 123 leave both the voice and the stack alone. Code that needs silence
    // must call resetAllNotes instead.
    for (int controller : { 120, 123 })
    {
        s.send (controllerMessage (1, controller, 0));
        EXPECT_TRUE (isHeldAndSounding (s.voice (0), 60)) << controller;
        EXPECT_EQ (s.stack (0).getCurrentNote(), 60) << controller;
    }
}

TEST (TabSynthMidi, OtherMessagesAreIgnored)
{
    PreparedSynth s;
    const juce::MidiMessage messages[] = { rawMessage (0xA0, 60, 100),   // polyphonic aftertouch
                                           juce::MidiMessage::programChange (1, 5),
                                           juce::MidiMessage::channelPressureChange (1, 90),
                                           juce::MidiMessage::allNotesOff (1) };

    s.send (noteOnMessage (1, 60, 100));
    for (const auto& m : messages)
    {
        s.send (m);
        EXPECT_TRUE (isHeldAndSounding (s.voice (0), 60));
        EXPECT_EQ (s.stack (0).getCurrentNote(), 60);
    }
}

TEST (TabSynthMidi, PitchWheelOnAnyChannelBendsEveryTab)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 100));

    // 0x1234 = 4660: first data byte the low seven bits, second the high seven.
    s.send (rawMessage (0xE0 + 6, 0x1234 & 0x7F, 0x1234 >> 7));
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ (s.voice (t).getPitchWheelValue(), 4660) << t;
        // The 14-bit range 0 to 16383 maps to -1 to 1, so 4660 gives -7063 / 16383, about -0.431.
        EXPECT_DOUBLE_EQ (s.voice (t).getPitchWheelPosition(), (2.0 * 4660.0 - 16383.0) / 16383.0) << t;
    }

    s.send (rawMessage (0xE0 + 15, 0x7F, 0x7F));
    for (int t = 0; t < 4; ++t)
        EXPECT_DOUBLE_EQ (s.voice (t).getPitchWheelPosition(), 1.0) << t;
}

TEST (TabSynthMidi, ModWheelOnAnyChannelMovesTheMaster)
{
    PreparedSynth s;
    s.send (controllerMessage (12, 1, 100));
    EXPECT_EQ (s.synth->getMasterSection().getModWheelValue(), 100);
    EXPECT_FLOAT_EQ (s.synth->getMasterSection().getModWheelPosition(), 100.0f / 127.0f);
}

//==============================================================================
TEST (TabSynthNotes, OneNoteStartsEveryTabWhoseRangeHoldsIt)
{
    PreparedSynth s;
    s.setTabOn (1, true);
    s.setTabOn (2, true);
    // Tab 0 is already on and tab 3 stays off. A bottom note of 70 keeps 60 out of tab 1, so tabs
    // 0 and 2 are left to play it.
    s.synth->setTabParameter (1, velmora::bottomNoteIndex, 70.0f);

    s.send (noteOnMessage (1, 60, 80));
    EXPECT_TRUE (isHeldAndSounding (s.voice (0), 60));
    EXPECT_FALSE (s.voice (1).isVoiceActive());
    EXPECT_TRUE (isHeldAndSounding (s.voice (2), 60));
    EXPECT_FALSE (s.voice (3).isVoiceActive());
    // A tab that is off, or whose range excludes the note, does not stack it either, so it cannot
    // fall back to a key it did not play.
    EXPECT_EQ (s.stack (1).getCurrentNote(), -1);
    EXPECT_EQ (s.stack (3).getCurrentNote(), -1);

    s.send (noteOffMessage (1, 60));
    EXPECT_TRUE (isReleasing (s.voice (0)));
    EXPECT_TRUE (isReleasing (s.voice (2)));
}

TEST (TabSynthNotes, ReleasingTheNewestNoteFallsBackToTheOlderOne)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 90));
    s.send (noteOnMessage (1, 64, 30));
    EXPECT_TRUE (isHeldAndSounding (s.voice (0), 64));

    // The stack brings 60 back with the velocity of its own press, 90, rather than the 30 of the
    // key just released.
    s.send (noteOffMessage (1, 64));
    EXPECT_TRUE (isHeldAndSounding (s.voice (0), 60));
    EXPECT_FLOAT_EQ (s.voice (0).getVelocity(), 90.0f / 127.0f);

    s.send (noteOffMessage (1, 60));
    EXPECT_TRUE (isReleasing (s.voice (0)));
}

TEST (TabSynthNotes, ReleasingAnOlderNoteLeavesTheNewestSounding)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 90));
    s.send (noteOnMessage (1, 64, 30));
    // Taking a note from below the top leaves the current one sounding. It also forgets 60, so
    // releasing 64 afterwards finds nothing older and starts the release.
    s.send (noteOffMessage (1, 60));
    EXPECT_TRUE (isHeldAndSounding (s.voice (0), 64));

    s.send (noteOffMessage (1, 64));
    EXPECT_TRUE (isReleasing (s.voice (0)));
}

TEST (TabSynthNotes, NotesOutsideANarrowedRangeAreDroppedOnFallback)
{
    PreparedSynth s;
    for (int note : { 48, 60, 64 })
        s.send (noteOnMessage (1, note, 100));

    // 48 was stacked under the wider range and stays there. Releasing 64 falls back to 60, which
    // is still in range; releasing 60 reaches 48, now below 55, so it is dropped, the stack ends
    // empty and the voice releases.
    s.synth->setTabParameter (0, velmora::bottomNoteIndex, 55.0f);

    s.send (noteOffMessage (1, 64));
    EXPECT_TRUE (isHeldAndSounding (s.voice (0), 60));

    s.send (noteOffMessage (1, 60));
    EXPECT_TRUE (isReleasing (s.voice (0)));
    EXPECT_EQ (s.stack (0).getCurrentNote(), -1);
}

// A key pressed again while it is held used to leave the stack on a note nobody holds, and
// the tab restarted on it at the release: the note hung.
TEST (TabSynthNotes, RepeatedPressDoesNotHang)
{
    struct Case { std::vector<int> presses; std::vector<int> releases; };
    const Case cases[] = { { { 60, 60 }, { 60 } },
                           { { 60, 64, 64 }, { 64, 60 } },
                           { { 60, 64, 60 }, { 60, 64 } } };

    for (const auto& c : cases)
    {
        PreparedSynth s;
        // For presses 60, 64, 60 the stack reads 60 over 64. Releasing 60 falls back to 64, and
        // releasing 64 empties it.
        for (int n : c.presses)
            s.send (noteOnMessage (1, n, 100));
        for (int n : c.releases)
            s.send (noteOffMessage (1, n));

        EXPECT_EQ (s.stack (0).getCurrentNote(), -1);
        EXPECT_TRUE (isReleasing (s.voice (0)) || ! s.voice (0).isVoiceActive());

        // A voice that had restarted on a released key would still sound after this limit, so the
        // checks below look at the audio as well as the state.
        renderUntilIdle (s);
        EXPECT_FALSE (s.voice (0).isVoiceActive());
        EXPECT_TRUE (isSilent (s.render (512)));
    }
}

TEST (TabSynthNotes, ResetAllNotesSilencesAndForgets)
{
    PreparedSynth s;
    s.setTabOn (3, true);
    s.send (noteOnMessage (1, 60, 100));
    s.send (noteOnMessage (1, 62, 100));
    // The voices stop at once instead of entering their release, so the next block is exactly
    // silent. The emptied stacks leave no key to fall back to.
    s.synth->resetAllNotes();

    for (int t : { 0, 3 })
    {
        EXPECT_FALSE (s.voice (t).isVoiceActive()) << t;
        EXPECT_EQ (s.stack (t).getCurrentNote(), -1) << t;
    }
    EXPECT_TRUE (isSilent (s.render (512)));
}

//==============================================================================
TEST (TabSynthRates, SameRateKeepsNotesNewRateStopsVoicesButKeepsStacks)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 100));

    // This is the rate the synthesiser already runs at, so the call must not disturb the held
    // note.
    s.synth->setCurrentPlaybackSampleRate (44100.0);
    EXPECT_TRUE (isHeldAndSounding (s.voice (0), 60));

    s.synth->setCurrentPlaybackSampleRate (48000.0);
    EXPECT_FALSE (s.voice (0).isVoiceActive());
    // The key is still physically down, so the stack keeps it although its voice was stopped by
    // the rate change.
    EXPECT_EQ (s.stack (0).getCurrentNote(), 60);
    EXPECT_EQ (s.synth->getMasterSection().getSampleRate(), 48000.0);
    EXPECT_EQ (s.voice (0).getSampleRate(), 48000.0);

    // The master and the voices report the new rate straight after the call; the sound and its
    // tables are checked once a block has run.
    s.render (64);
    EXPECT_EQ (s.synth->getWavetableSound()->getSampleRate(), 48000.0);
    EXPECT_EQ (s.synth->getWavetableSound()->getWavetableSet()->getSampleRate(), 48000.0);
}

TEST (TabSynthRates, TempoOfZeroOrBelowIsIgnored)
{
    PreparedSynth s;
    s.synth->setBPM (140.0);
    // Both calls must leave 140 in the voices and in their LFOs, since a tempo of zero or below
    // gives no usable beat length.
    s.synth->setBPM (0.0);
    s.synth->setBPM (-20.0);

    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ (s.voice (t).getBPM(), 140.0) << t;
        EXPECT_EQ (s.voice (t).getLfo().getBPM(), 140.0) << t;
    }
}

//==============================================================================
TEST (TabSynthRender, NothingHeldRendersSilence)
{
    PreparedSynth s;
    EXPECT_TRUE (isSilent (s.render (512)));
}

TEST (TabSynthSummation, AddBufferRangeStopsAtTheShorterBuffer)
{
    juce::AudioBuffer<float> destination (2, 8), source (3, 6);
    // The value encodes its position, so 103 is channel 1, sample 3, and an addition in the wrong
    // place shows up.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            destination.setSample (ch, i, 100.0f * (float) ch + (float) i);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 6; ++i)
            source.setSample (ch, i, 0.5f + (float) ch);

    // Samples 2 to 11 are asked for, but the source ends at 5, so four samples per channel change
    // and its third channel is left out. Channel 1, sample 3 goes from 103 to 104.5.
    TabSynth::addBufferRange (destination, source, 2, 10);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
        {
            const float original = 100.0f * (float) ch + (float) i;
            const float expected = (i >= 2 && i < 6) ? original + 0.5f + (float) ch : original;
            EXPECT_EQ (destination.getSample (ch, i), expected) << ch << " " << i;
        }
}

TEST (TabSynthSummation, AddBufferRangeOfNothingKeepsTheClearFlag)
{
    juce::AudioBuffer<float> destination (2, 8), source (2, 8);
    destination.clear();
    source.clear();
    // Start 8 lies past the last sample, so nothing is added and the buffer is not opened for
    // writing, which would drop the flag. The second call covers samples 0 to 3 and drops it even
    // though the source is silent.
    TabSynth::addBufferRange (destination, source, 8, 4);
    EXPECT_TRUE (destination.hasBeenCleared());
    TabSynth::addBufferRange (destination, source, 0, 4);
    EXPECT_FALSE (destination.hasBeenCleared());
}

// Values whose float sums depend on the order of the additions: 1 + 1e8 rounds to 1e8.
TEST (TabSynthSummation, VoiceBuffersAreSummedPairwise)
{
    const float values[] = { 1.0f, 1.0e8f, -1.0e8f, 1.0f };

    struct Case { int count; float expected; };
    // Floats near 1e8 lie 8 apart, so adding 1 is lost. Four buffers give 1e8 + -1e8 = 0 in pairs,
    // but 1 when added one after another. For three, the first two are summed before the third
    // joins: -1e8 + 1e8 = 0, where the other grouping gives 1.
    const Case cases[] = { { 4, (values[0] + values[1]) + (values[2] + values[3]) },   // 0
                           { 3, values[2] + (values[0] + values[1]) },                 // 0
                           { 2, values[0] + values[1] },
                           { 1, values[0] } };

    // The orders that a sequential sum would give differ for four and three buffers.
    ASSERT_NE (((values[0] + values[1]) + values[2]) + values[3], cases[0].expected);
    ASSERT_NE (values[0] + (values[1] + values[2]), cases[1].expected);

    for (const auto& c : cases)
    {
        std::vector<juce::AudioBuffer<float>> buffers;
        for (int i = 0; i < c.count; ++i)
        {
            buffers.emplace_back (2, 16);
            buffers.back().clear();
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffers.back().getWritePointer (ch), values[i], 16);
        }

        TabSynth::RenderQueue queue;
        // The pointers are taken in a second loop because a growing vector may move the buffers
        // already in it.
        for (auto& b : buffers)
            queue.pushBack (&b);

        juce::AudioBuffer<float> output (2, 16);
        output.clear();
        // The queue serves as the work list and is empty afterwards, so it has to be filled again
        // before the next sum.
        TabSynth::sumVoiceBuffers (output, queue, 0, 16);

        EXPECT_TRUE (queue.empty()) << c.count;
        EXPECT_EQ (output.getSample (0, 5), c.expected) << c.count;
        EXPECT_EQ (output.getSample (1, 15), c.expected) << c.count;
    }
}

namespace
{
    // Distinct settings per tab so the four voice buffers differ.
    void configureTab (PreparedSynth& s, int tab)
    {
        // Tab 0 gets volume 0.3, no transposition and balance -0.3; tab 3 gets 0.9, 9 semitones
        // and 0.3.
        s.setTabOn (tab, true);
        s.synth->setTabParameter (tab, velmora::tabVolumeIndex, 0.3f + 0.2f * (float) tab);
        s.synth->setTabParameter (tab, velmora::semitoneLIndex, (float) (3 * tab));
        s.synth->setTabParameter (tab, velmora::waveShapeRIndex, 0.25f * (float) tab);
        s.synth->setTabParameter (tab, velmora::tabBalanceIndex, -0.3f + 0.2f * (float) tab);
    }
}

TEST (TabSynthRender, FourTabsReachTheOutputAsPairwiseSums)
{
    // With false no tab starts switched on. configureTab turns them on, so each of the single
    // synthesisers below plays just its own tab.
    PreparedSynth all (44100.0, false);
    for (int t = 0; t < 4; ++t)
        configureTab (all, t);

    std::vector<std::unique_ptr<PreparedSynth>> singles;
    for (int t = 0; t < 4; ++t)
    {
        singles.push_back (std::make_unique<PreparedSynth> (44100.0, false));
        configureTab (*singles.back(), t);
    }

    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (noteOnMessage (1, 57, 110), 0);

        auto out = all.render (midi, 512);

        // With one voice sounding the output is that voice's buffer (the master is neutral).
        std::vector<juce::AudioBuffer<float>> p;
        for (auto& single : singles)
        {
            // Each synthesiser gets its own copy, so nothing a render does to its events can reach
            // the next one.
            juce::MidiBuffer copy (midi);
            p.push_back (single->render (copy, 512));
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                // The comparison is exact, and float addition depends on its order. A sum taken in
                // the order in which the voice threads finish could differ in the last bits from
                // one run to the next.
                const float expected = (p[0].getSample (ch, i) + p[1].getSample (ch, i))
                                       + (p[2].getSample (ch, i) + p[3].getSample (ch, i));
                ASSERT_EQ (out.getSample (ch, i), expected) << block << " " << ch << " " << i;
            }

        EXPECT_GT (peakOf (out, 0), 0.01);
    }
}

// The voice smooths its own balance once per channel and sample, so the master balance is
// the one whose channel-0 law a mono buffer can be compared against.
TEST (TabSynthRender, MonoOutputCarriesTheLeftChannelLaw)
{
    PreparedSynth mono, stereo;
    for (auto* s : { &mono, &stereo })
        s->synth->setMainParameter (velmora::balanceIndex, 0.5f);

    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer a, b;
        if (block == 0)
        {
            a.addEvent (noteOnMessage (1, 64, 100), 0);
            b.addEvent (noteOnMessage (1, 64, 100), 0);
        }

        auto m = mono.render (a, 256, 1);
        auto st = stereo.render (b, 256, 2);

        // The voice buffer takes its channel count from the output, so a mono block is not mixed
        // down from two channels.
        EXPECT_EQ (mono.voice (0).getVoiceBuffer()->getNumChannels(), 1);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (m.getSample (0, i), st.getSample (0, i)) << block << " " << i;
    }
    auto last = stereo.render (256);
    EXPECT_NEAR (peakOf (last, 1), 3.0 * peakOf (last, 0), 1e-6); // right 1.5, left 0.5 of the centre level
}

TEST (TabSynthRender, VoiceBuffersFollowTheBlockSizeWhileSounding)
{
    PreparedSynth s;
    s.setTabOn (1, true);
    s.synth->setTabParameter (1, velmora::bottomNoteIndex, 100.0f);

    // Tab 1 plays one note and ends, which leaves it with a buffer of 512 samples. The later note,
    // 60, lies below its bottom note of 100, so it stays idle while tab 0 renders the changing
    // sizes.
    s.send (noteOnMessage (1, 110, 100), 512);
    s.send (noteOffMessage (1, 110), 512);
    renderUntilIdle (s);
    ASSERT_EQ (s.voice (1).getVoiceBuffer()->getNumSamples(), 512);

    s.send (noteOnMessage (1, 60, 100), 512);
    for (int size : { 128, 1024, 37, 512 })
    {
        auto out = s.render (size);
        EXPECT_EQ (s.voice (0).getVoiceBuffer()->getNumSamples(), size);
        EXPECT_EQ (s.voice (1).getVoiceBuffer()->getNumSamples(), 512) << "an idle voice keeps its shape";
        // The second half is measured because a buffer that kept its earlier length, such as 128
        // samples in a block of 1024, would leave it silent.
        EXPECT_GT (peakOf (out, 0, size / 2), 0.001) << size;
    }
}

//==============================================================================
TEST (TabSynthSwitches, TabSwitchedOffFallsSilentAndForgetsItsNotes)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 100), 512);
    ASSERT_GT (peakOf (s.render (512), 0), 0.01);

    s.setTabOn (0, false);
    // The switch acts inside the setter: the voice has stopped and the stack is empty before
    // another block runs.
    EXPECT_FALSE (s.voice (0).isVoiceActive());
    EXPECT_EQ (s.stack (0).getCurrentNote(), -1);
    EXPECT_TRUE (isSilent (s.render (512)));

    // Back on, the old key's release does nothing; the tab sounds from its next note.
    s.setTabOn (0, true);
    EXPECT_TRUE (isSilent (s.send (noteOffMessage (1, 60), 512)));
    EXPECT_FALSE (s.voice (0).isVoiceActive());
    EXPECT_GT (peakOf (s.send (noteOnMessage (1, 62, 100), 512), 0), 0.01);
}

TEST (TabSynthSwitches, TabSwitchedOnWhileKeysAreHeldWaitsForTheNextNote)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 100));
    // The stack of tab 1 is filled by note-ons that arrive while the tab is on. The 60 held by tab
    // 0 is not handed over, so releasing 67 later cannot bring it up in tab 1.
    s.setTabOn (1, true);
    s.render (512);
    EXPECT_FALSE (s.voice (1).isVoiceActive());
    EXPECT_EQ (s.stack (1).getCurrentNote(), -1);

    s.send (noteOnMessage (1, 67, 100));
    EXPECT_TRUE (isHeldAndSounding (s.voice (1), 67));
}

TEST (TabSynthSwitches, MasterSwitchOffSilencesEverythingAndDropsTheBlocksMidi)
{
    PreparedSynth s;
    s.setTabOn (2, true);
    s.send (noteOnMessage (1, 60, 100), 512);

    s.synth->setMainParameter (velmora::onOffIndex, 0.0f);
    for (int t : { 0, 2 })
    {
        EXPECT_FALSE (s.voice (t).isVoiceActive()) << t;
        EXPECT_EQ (s.stack (t).getCurrentNote(), -1) << t;
    }

    // The buffer comes back exactly as it was handed in.
    juce::AudioBuffer<float> buffer (2, 256);
    // 0.125 is exact in binary and not zero, so clearing the buffer or adding to it would both
    // show.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.125f, 256);
    juce::MidiBuffer midi;
    midi.addEvent (noteOnMessage (1, 64, 100), 0);
    // The note-on in this block is thrown away, not postponed: 64 reaches no stack, and switching
    // the master on again renders silence.
    s.synth->renderBlock (buffer, midi, 0, 256);

    EXPECT_EQ (peakOf (buffer, 0), 0.125);
    EXPECT_EQ (buffer.getSample (1, 100), 0.125f);
    EXPECT_EQ (s.stack (0).getCurrentNote(), -1);
    EXPECT_FALSE (s.voice (0).isVoiceActive());

    s.synth->setMainParameter (velmora::onOffIndex, 1.0f);
    EXPECT_TRUE (isSilent (s.render (512)));
    EXPECT_FALSE (s.voice (0).isVoiceActive());
}

//==============================================================================
namespace
{
    // Frequency from the rising zero crossings of channel 0, interpolated between samples.
    double measuredFrequency (const std::vector<float>& x, double rate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (size_t i = 1; i < x.size(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                // The crossing is placed on the straight line between two samples. With -0.2
                // followed by 0.6 the fraction is -0.2 / -0.8 = 0.25, a quarter of a sample after
                // the first.
                const double t = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
                if (first < 0.0)
                    first = t;
                last = t;
                ++crossings;
            }

        // The crossings enclose one period fewer than their number. With fewer than two there is
        // no period to measure, and the 0 returned fails the comparison.
        return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
    }
}

TEST (TabSynthRender, NoteSixtyNineSoundsAt440Hz)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        PreparedSynth s (rate);
        std::vector<float> samples;

        juce::MidiBuffer midi;
        midi.addEvent (noteOnMessage (1, 69, 100), 0);
        // The cast applies to the rate before the division, which gives 86 blocks at 44100 Hz and
        // 93 at 48000 Hz, just under a second. The first eight are left out so that the onset of
        // the note does not disturb the measurement.
        for (int block = 0; block < (int) rate / 512; ++block)
        {
            auto out = block == 0 ? s.render (midi, 512) : s.render (512);
            if (block >= 8)
                for (int i = 0; i < 512; ++i)
                    samples.push_back (out.getSample (0, i));
        }

        EXPECT_NEAR (measuredFrequency (samples, rate), 440.0, 0.05) << rate;
    }
}

TEST (TabSynthRates, PreparingBuildsTheTablesBeforeTheFirstBlock)
{
    TabSynth synth ("Synth");
    synth.initialise();
    // Initialising alone leaves the tables unbuilt; they need a sample rate. The loop prepares
    // twice so that the second rate must replace the tables of the first.
    ASSERT_FALSE (synth.getWavetableSound()->getWavetableSet()->isReady());

    for (const double rate : { 48000.0, 44100.0 })
    {
        synth.prepareToPlay (rate, 256, 2);

        // No block has run: the preparing thread has built them.
        const auto* set = synth.getWavetableSound()->getWavetableSet();
        EXPECT_TRUE (set->isReady());
        EXPECT_EQ (set->getSampleRate(), rate);
        EXPECT_EQ (synth.getWavetableSound()->getSampleRate(), rate);
        // A table holds a tenth of a second: 4800 samples at 48000 Hz and 4410 at 44100 Hz.
        EXPECT_EQ (set->getTable (WavetableSet::SIN)->getLength(), (int) rate / 10);
    }
}

//==============================================================================
namespace
{
/** A thread that runs the jobs it is handed, one at a time, as a host's audio thread runs
    its callbacks: the same thread every time. */
class RequestingThread
{
public:
    RequestingThread() : thread ([this] { loop(); }) {}

    ~RequestingThread()
    {
        // The empty job makes the loop return, and the join then waits for that. Destroying a
        // thread that is still joinable would terminate the program.
        run ({});
        thread.join();
    }

    /** Runs the job on the thread and waits for it; an empty job ends the thread. */
    void run (std::function<void()> body)
    {
        std::unique_lock<std::mutex> lock (mutex);
        job = std::move (body);
        pending = true;
        wake.notify_all();
        // The wait gives up the mutex so the loop can take the job, and the predicate guards
        // against spurious wake-ups. Because the caller stays here until the job is done, a job
        // may capture the caller's locals by reference.
        wake.wait (lock, [this] { return ! pending; });
    }

    /** The calling thread's policy and priority; false when the system refuses them. */
    static bool setScheduling (int policy, int priority)
    {
        sched_param param {};
        param.sched_priority = priority;
        return pthread_setschedparam (pthread_self(), policy, &param) == 0;
    }

private:
    void loop()
    {
        // The lock is held while a job runs, so a job must not call run on its own thread: it
        // would wait for a mutex that thread already holds.
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            // pending, not job, says that there is work, since an empty job is a valid request.
            wake.wait (lock, [this] { return pending; });
            auto body = std::move (job);
            const bool quit = ! body;

            if (body)
                body();

            // This is also done for the empty job; otherwise the destructor would wait in run and
            // not get to the join.
            pending = false;
            wake.notify_all();

            if (quit)
                return;
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;
    bool pending = false;
    // Declared last because members are constructed in order: the loop uses the mutex, the
    // condition, the job and pending as soon as the thread starts.
    std::thread thread;
};

struct Scheduling
{
    // The -1 values remain when the system refuses the query, so a failed lookup cannot be taken
    // for a real policy and priority.
    int policy = -1, priority = -1;
};

/** What the system says a voice thread runs at. */
Scheduling schedulingOf (const WavetableVoice& voice)
{
    Scheduling s;
    sched_param param {};
    const auto handle = (pthread_t) voice.getThreadId();

    if (pthread_getschedparam (handle, &s.policy, &param) == 0)
        s.priority = param.sched_priority;

    return s;
}

bool realtimeAllowed()
{
    rlimit limit {};
    // 7 is the highest priority the cases ask for. Root may set it without a limit; other users
    // need a soft limit that reaches it.
    return geteuid() == 0 || (getrlimit (RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur >= 7);
}
} // namespace

TEST (TabSynthVoiceThreads, FollowTheSchedulingOfTheThreadThatRequestsTheirRenders)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 100));

    struct Case { int policy, priority; };
    std::vector<Case> cases { { SCHED_OTHER, 0 } };

    if (realtimeAllowed())
        cases.insert (cases.begin(), { { SCHED_FIFO, 7 }, { SCHED_RR, 3 } });

    // All alive at once: a thread that ended may hand its identity to the next one made.
    std::vector<std::unique_ptr<RequestingThread>> threads;

    for (size_t i = 0; i < cases.size(); ++i)
        threads.push_back (std::make_unique<RequestingThread>());

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        bool set = false;
        // The thread changes its own scheduling before it asks for a block, since the voices take
        // it over during the render. The result goes out through a local and is asserted on the
        // test's thread.
        threads[i]->run ([&] { set = RequestingThread::setScheduling (c.policy, c.priority); s.render (64); });
        ASSERT_TRUE (set);

        // Only tab 0 plays, but the threads of the idle voices have to follow too, as a later note
        // may start them.
        for (int t = 0; t < velmora::numTabs; ++t)
        {
            const auto got = schedulingOf (s.voice (t));
            EXPECT_EQ (got.policy, c.policy) << "voice " << t;
            EXPECT_EQ (got.priority, c.priority) << "voice " << t;
            EXPECT_EQ (s.synth->getVoiceScheduling (t).policy, c.policy);
            EXPECT_EQ (s.synth->getVoiceScheduling (t).priority, c.priority);
            // A voice at the same policy and priority as its requester does not count as running
            // below it.
            EXPECT_FALSE (s.synth->getVoiceScheduling (t).runsBelow (velmora::ThreadScheduling { c.policy, c.priority, 0, c.policy != SCHED_OTHER }));
        }
    }

    // The skip comes after the loop, so the normal policy has been checked even where the
    // real-time cases could not run.
    if (! realtimeAllowed())
        GTEST_SKIP() << "real-time requesters need a real-time priority limit of 7 or more";
}

// The system is asked about the requesting thread only after a prepare and when another
// thread starts requesting; a block of the same thread reads nothing but its identity.
TEST (TabSynthVoiceThreads, LookUpTheRequesterOnlyAfterAPrepareOrWhenItChanges)
{
    PreparedSynth s;
    s.send (noteOnMessage (1, 60, 100));

    RequestingThread audio;
    // The earlier note was rendered from the test's own thread. This block makes the new thread
    // the known requester, so the blocks that follow bring no change of thread.
    audio.run ([&] { s.render (64); });
    ASSERT_EQ (schedulingOf (s.voice (0)).policy, SCHED_OTHER);

    // Moved behind the synthesiser's back, a voice stays where it was put while blocks of the
    // same thread go on.
    auto moveAside = [&]
    {
        sched_param param {};
        // SCHED_BATCH serves as a marker: it needs no privilege and differs from the SCHED_OTHER
        // of the requesting threads, so a voice that is set again can be told from one left alone.
        ASSERT_EQ (pthread_setschedparam ((pthread_t) s.voice (0).getThreadId(), SCHED_BATCH, &param), 0);
    };

    moveAside();
    // Had either block looked up the requester, the voice would be back at SCHED_OTHER.
    audio.run ([&] { s.render (64); s.render (32); });
    EXPECT_EQ (schedulingOf (s.voice (0)).policy, SCHED_BATCH);

    // The thread stays the same here, so it must be the prepare that makes the next block look it
    // up again.
    s.synth->prepareToPlay (s.sampleRate, 512, 2);
    audio.run ([&] { s.render (64); });
    EXPECT_EQ (schedulingOf (s.voice (0)).policy, SCHED_OTHER);

    moveAside();
    // No prepare comes before this block; the new identity alone must trigger the lookup. The
    // first thread is still alive, so its identity cannot be given to this one.
    RequestingThread other;
    other.run ([&] { s.render (64); });
    EXPECT_EQ (schedulingOf (s.voice (0)).policy, SCHED_OTHER);
}
