/*
 * Checks WavetableVoice sample by sample against values worked out separately in double precision
 * from reference tables. A typical test sets parameters on a VoiceRig, starts a note, renders, and
 * compares the audio or the voice's pitch and glide state with the expected law. Setters mostly
 * leave pitch changes pending until the next render, so tests render at least one sample before
 * reading a period. The threaded tests instead call requestRender, wait until isRenderPending
 * turns false, and only then read the voice's own buffer.
 */
#include "test_voice_fixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace voicetest;

namespace
{
// Built on the first call and then shared, since the comparisons read it for each sample. The
// static local keeps the returned reference valid after the call.
const std::vector<double>& sineTable()
{
    static const auto t = referenceTable (Wave::sine, 4410);
    return t;
}

const std::vector<double>& triangleTable()
{
    static const auto t = referenceTable (Wave::triangle, 4410);
    return t;
}

/** Default 4 ms attack at 44100 Hz into a sustain of 1. */
double defaultEnvelope (int s) { return s <= 176 ? (float) s / 176.0f : 1.0; }

/** Phase of an oscillator that started at counter 0, s samples in. */
double phaseAt (int s, double period) { return std::fmod ((double) s, period) / period; }

/** Both oscillators on the sine at the same note, no modulation: 0.25 * sin * envelope. */
double centreSample (int s, double period)
{
    // The factor 0.25 follows from the mix law with crossfade 0: ((1 - 0) * sin + (1 + 0) * sin) *
    // 0.125. At sample 88 the envelope is 88 / 176, so the peak there is 0.125.
    return 0.25 * referenceRead (sineTable(), phaseAt (s, period)) * defaultEnvelope (s);
}
} // namespace

//==============================================================================
// Pitch and notes.

TEST (LayerVoice, Note60PlaysAtMiddleC)
{
    VoiceRig r;
    r.noteOn (60);
    r.render (1);

    // 55 Hz is note 33, and note 60 lies 27 semitones above it: 55 * 2^(27/12) = 261.63 Hz, or
    // 168.56 samples per cycle at 44100 Hz.
    const double expected = 44100.0 / (55.0 * std::pow (2.0, 27.0 / 12.0));
    EXPECT_NEAR (r.voice->getPeriodL(), expected, 1e-9);
    EXPECT_NEAR (r.voice->getPeriodR(), expected, 1e-9);
    EXPECT_NEAR (r.voice->getPeriodL(), 168.56, 0.005);
    EXPECT_NEAR (44100.0 / r.voice->getPeriodL(), 261.63, 0.005);
}

TEST (LayerVoice, PitchOffsetsAndKeyboardTracking)
{
    struct Case { int note, semitone, octave; float percent; bool tracking; double heardNote; };
    // Without tracking, note 60 replaces the played note, and the offsets still add to it. The
    // third case gives 50 + 7 + 12 + 0.25 = 69.25, the fourth 60 + 7 - 24 - 0.5 = 42.5.
    const Case cases[] { { 72, 0, 0, 0.0f, false, 60.0 },      { 72, 0, 0, 0.0f, true, 72.0 },
                         { 50, 7, 1, 0.25f, true, 69.25 },     { 50, 7, -2, -0.5f, false, 42.5 },
                         { 64, -24, 0, 0.0f, true, 40.0 } };

    for (const auto& c : cases)
    {
        VoiceRig r;
        r.voice->setSemitone ((float) c.semitone, true);
        r.voice->setOctave ((float) c.octave);
        r.voice->setDetunePercent (c.percent, true);
        r.voice->setKeyboardTracking (c.tracking ? 1.0f : 0.0f, true);
        r.noteOn (c.note);
        r.render (1);
        EXPECT_NEAR (r.voice->getPeriodL(), referencePeriod (c.heardNote, 44100.0), 1e-9) << c.note;
        // R carries the octave only.
        EXPECT_NEAR (r.voice->getPeriodR(), referencePeriod (c.note + 12.0 * c.octave, 44100.0), 1e-9);
    }
}

TEST (LayerVoice, PitchWheelBendsByTheRange)
{
    struct Case { int wheel, range; double bend; };
    // The centre is 8192, so there are 8191 steps above it and 8192 below. Both ends must still
    // reach the full range: dividing by 8192 on the upper side would give slightly less than 2
    // semitones at 16383 and miss the 1e-9 tolerance.
    const Case cases[] { { 16383, 2, 2.0 }, { 8192, 2, 0.0 }, { 0, 2, -2.0 }, { 16383, 7, 7.0 }, { 0, 0, 0.0 } };

    for (const auto& c : cases)
    {
        VoiceRig r;
        r.voice->setPitchBendRange (c.range);
        r.noteOn (60);
        r.render (10);
        r.voice->pitchWheelMoved (c.wheel);
        // Moving the wheel only marks the periods as stale; the next rendered sample recomputes
        // them. The mark is set even when the wheel arrives at its centre.
        EXPECT_TRUE (r.voice->arePeriodsDirty());
        r.render (1);
        EXPECT_NEAR (r.voice->getPeriodL(), referencePeriod (60.0 + c.bend, 44100.0), 1e-9) << c.wheel;
    }

    VoiceRig r;
    r.voice->pitchWheelMoved (8192);
    EXPECT_EQ (r.voice->getPitchWheelPosition(), 0.0);
    EXPECT_EQ (r.voice->getPitchWheelValue(), 8192);
}

TEST (LayerVoice, GlideLastsThePortamentoTimeAndDeclicksOnlyInRetrigger)
{
    for (float legato : { 0.0f, 1.0f })
    {
        VoiceRig r;
        r.voice->setRetriggerLegato (legato);
        r.voice->setPortamentoTime (100.0f);
        r.noteOn (60);
        // A note from idle has no pitch to come from, so it starts on its target despite the 100
        // ms setting.
        EXPECT_EQ (r.voice->getGlideLength(), 0);
        r.render (10);

        r.noteOn (64);
        // 100 ms at 44100 Hz is 4410 samples. Starting the note sets up the glide but does not
        // move the pitch yet.
        EXPECT_EQ (r.voice->getGlideLength(), 4410);
        EXPECT_EQ (r.voice->getCurrentNote(), 60.0f);
        EXPECT_EQ (r.voice->getTargetNote(), 64.0f);
        // The declick runs for 2 ms, 88.2 samples cut to 88, and only a retriggered note needs it;
        // a legato note leaves the counter at 0.
        EXPECT_EQ (r.voice->getDeclickCounter(), legato == 0.0f ? 88 : 0);

        // The first sample already takes one step, 4 semitones / 4410. With the 2204 samples that
        // follow, 2205 are done, which is half the glide and note 62.
        r.render (1);
        EXPECT_NEAR (r.voice->getCurrentNote(), 60.0 + 4.0 / 4410.0, 1e-5);
        EXPECT_NEAR (r.voice->getPeriodL(), referencePeriod (60.0 + 4.0 / 4410.0, 44100.0), 1e-4);

        r.render (2204);
        EXPECT_NEAR (r.voice->getCurrentNote(), 62.0, 5e-3);

        r.render (2205);
        EXPECT_EQ (r.voice->getCurrentNote(), 64.0f);
        // On arrival the origin moves up to the target, so a later note glides from 64 and not
        // from 60. The counter stays at the glide length, which marks the glide as finished.
        EXPECT_EQ (r.voice->getGlideStartNote(), 64.0f);
        EXPECT_EQ (r.voice->getGlideCounter(), 4410);
        EXPECT_NEAR (r.voice->getPeriodL(), referencePeriod (64.0, 44100.0), 1e-9);
    }
}

TEST (LayerVoice, ReleaseDuringAGlideKeepsItsPace)
{
    VoiceRig r;
    r.voice->setPortamentoTime (100.0f);
    // The remaining half glide takes 2205 samples, or 50 ms. The default 4 ms release would end
    // the note before the pitch arrived.
    r.voice->setReleaseTime (1000.0f, true);
    r.noteOn (60);
    r.render (10);
    r.noteOn (72);
    r.render (2205);
    ASSERT_NEAR (r.voice->getCurrentNote(), 66.0, 1e-3);

    r.release();
    // The glide moves 12 / 4410 semitones per sample, so 1102 samples add about 3 to the 66
    // already reached, giving about 69. The last 1103 samples complete the remaining 2205.
    r.render (1102); // moving only the origin would leave it near 67.5
    EXPECT_NEAR (r.voice->getCurrentNote(), 66.0 + 1102.0 * 12.0 / 4410.0, 1e-2);
    r.render (1103);
    EXPECT_EQ (r.voice->getCurrentNote(), 72.0f);
}

TEST (LayerVoice, InterruptingNoteGlidesFromTheOrigin)
{
    VoiceRig r;
    r.voice->setPortamentoTime (100.0f);
    r.noteOn (60);
    r.render (10);
    r.noteOn (72);
    r.render (2205);
    EXPECT_NEAR (r.voice->getCurrentNote(), 66.0, 5e-3);

    // The first glide never arrived, so its origin is still 60. The new note goes back there and
    // glides 7 semitones to 67, although the pitch had reached 66.
    r.noteOn (67);
    EXPECT_EQ (r.voice->getCurrentNote(), 60.0f);
    r.render (1);
    EXPECT_NEAR (r.voice->getCurrentNote(), 60.0 + 7.0 / 4410.0, 1e-5);
}

TEST (LayerVoice, PortamentoIsCappedAt400ms)
{
    VoiceRig r;
    r.voice->setPortamentoTime (2000.0f);
    EXPECT_EQ (r.voice->getPortamentoTime(), 400.0f);
    r.noteOn (60);
    r.render (10);
    r.noteOn (61);
    // 400 ms is 17640 samples; the 2000 ms asked for would have been 88200.
    EXPECT_EQ (r.voice->getGlideLength(), 17640);
}

TEST (LayerVoice, PortamentoChangeMidGlideRestartsFromThePitchReached)
{
    VoiceRig r;
    r.voice->setPortamentoTime (100.0f);
    r.noteOn (60);
    r.render (10);
    r.noteOn (72);
    r.render (2205);
    const float reached = r.voice->getCurrentNote();

    // Half the old glide done, times 200 ms: 4410 samples from the pitch reached.
    r.voice->setPortamentoTime (200.0f);
    EXPECT_EQ (r.voice->getGlideLength(), 4410); // applied by the render, not by the setter
    EXPECT_EQ (r.voice->getGlideCounter(), 2205);
    r.render (1);
    EXPECT_EQ (r.voice->getGlideLength(), 4410);
    // The remaining 100 ms happen to equal the old length, so 4410 alone does not prove a restart.
    // The counter falling from 2205 to 1 and the origin moving to the pitch reached do.
    EXPECT_EQ (r.voice->getGlideCounter(), 1);
    EXPECT_EQ (r.voice->getGlideStartNote(), reached);
    EXPECT_NEAR (r.voice->getCurrentNote(), reached + (72.0 - reached) / 4410.0, 1e-5);

    // A restart that leaves no glide time goes straight to the target.
    r.voice->setPortamentoTime (0.0f);
    // The part of the glide still to go, multiplied by 0 ms, gives a length of 0. The render must
    // then land on the target without dividing by that length.
    r.render (1);
    EXPECT_EQ (r.voice->getCurrentNote(), 72.0f);
    EXPECT_NEAR (r.voice->getPeriodL(), referencePeriod (72.0, 44100.0), 1e-9);
}

TEST (LayerVoice, PortamentoSetBetweenBlocksDoesNotCancelTheNextNotesGlide)
{
    VoiceRig r;
    r.voice->setPortamentoTime (50.0f);
    r.noteOn (60);
    r.render (10);
    r.voice->setPortamentoTime (100.0f);
    // The new time is still waiting for a render when this note starts. The note must use the full
    // 100 ms, 4410 samples instead of the 2205 of the old setting, and the waiting change must not
    // cut its glide short.
    r.noteOn (64);
    r.render (1);
    EXPECT_EQ (r.voice->getGlideLength(), 4410);
    EXPECT_NEAR (r.voice->getCurrentNote(), 60.0 + 4.0 / 4410.0, 1e-5);
}

TEST (LayerVoice, OnlyExactlyOneIsLegato)
{
    // The value is limited to the range 0 to 1 and its fraction is dropped, so 0.99 still means
    // retrigger while 7 counts as 1.
    for (auto [value, mode] : { std::pair<float, int> { 0.0f, 0 }, { 0.5f, 0 }, { 0.99f, 0 }, { 1.0f, 1 }, { 7.0f, 1 } })
    {
        VoiceRig r;
        r.voice->setRetriggerLegato (value);
        EXPECT_EQ (r.voice->getRetriggerLegato(), mode) << value;
    }
}

TEST (LayerVoice, NoteOutsideTheRangeLeavesThePitchAlone)
{
    VoiceRig r;
    r.voice->setNoteLimit (60.0f, false);
    r.voice->setNoteLimit (72.0f, true);
    r.voice->setPortamentoTime (100.0f);
    r.noteOn (62);
    r.render (10);
    // Leaves a glide about 100 of 4410 samples in, so that current pitch, target and origin all
    // differ and a change to one of them would show.
    r.noteOn (70);
    r.render (100);

    const float current = r.voice->getCurrentNote(), target = r.voice->getTargetNote(), origin = r.voice->getGlideStartNote();
    const int length = r.voice->getGlideLength();

    EXPECT_FALSE (r.voice->acceptsNote (50));
    // Calls the voice directly, past the acceptsNote check, to show that startNote itself refuses
    // a note below the limit before it touches the pitch state.
    r.voice->startNote (50, 100.0f, r.sound, 8192);
    EXPECT_EQ (r.voice->getCurrentNote(), current);
    EXPECT_EQ (r.voice->getTargetNote(), target);
    EXPECT_EQ (r.voice->getGlideStartNote(), origin);
    EXPECT_EQ (r.voice->getGlideLength(), length);
    // Both limits are inclusive: 60 and 72 still play, 73 does not.
    EXPECT_TRUE (r.voice->acceptsNote (60));
    EXPECT_TRUE (r.voice->acceptsNote (72));
    EXPECT_FALSE (r.voice->acceptsNote (73));
}

TEST (LayerVoice, TabOffEndsTheNoteAtOnceAndRefusesNotes)
{
    VoiceRig r;
    r.noteOn (60);
    r.render (300);
    // The switch turns on at 0.5, so 0.4 is off. The held note ends here with no release tail and
    // without waiting for a render; JUCE reports a negative note number for an idle voice.
    r.voice->setTabOn (0.4f);
    EXPECT_FALSE (r.voice->isTabOn());
    EXPECT_LT (r.voice->getCurrentlyPlayingNote(), 0);
    EXPECT_FALSE (r.voice->isVoiceActive());
    EXPECT_FALSE (r.voice->acceptsNote (60));
}

TEST (LayerVoice, TabOffRendersNothingEvenWhileHoldingANote)
{
    VoiceRig r;
    r.voice->setTabOn (0.0f);
    // Starts the voice straight through the synth, because acceptsNote would refuse it while the
    // tab is off. This gives the otherwise unlikely state of a silent tab that holds a note.
    r.synth.startVoice (r.voice, r.sound, 1, 60, 100.0f);
    EXPECT_EQ (r.voice->getCurrentlyPlayingNote(), 60);

    juce::AudioBuffer<float> b (2, 64);
    // The value 7 lies far outside the voice's output range, so a sample that was written, or
    // cleared to 0, stands out from one left alone.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 7.0f, 64);
    r.voice->renderNextBlock (b, 0, 64);

    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 64; ++s)
            ASSERT_EQ (b.getSample (ch, s), 7.0f);
}

TEST (LayerVoice, ReleaseEndingMidBlockLeavesTheRestUntouchedAndTheVoiceIdle)
{
    VoiceRig r;
    r.voice->setPortamentoTime (100.0f);
    r.noteOn (69);
    r.render (500);
    r.release(); // 4 ms release: 177 ticks from here
    // Takes 76 of the 177 release ticks. The next block holds the other 101, at samples 0 to 100,
    // so the note ends inside it.
    r.render (76);

    juce::AudioBuffer<float> b (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 7.0f, 512);
    r.voice->renderNextBlock (b, 0, 512);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NE (b.getSample (ch, 50), 7.0f);
        // An exact 0 where the buffer held 7 also shows that the voice overwrites samples instead
        // of adding to them.
        EXPECT_EQ (b.getSample (ch, 100), 0.0f); // the release's last value, 0
        for (int s = 101; s < 512; ++s)
            ASSERT_EQ (b.getSample (ch, s), 7.0f) << s;
    }

    EXPECT_LT (r.voice->getCurrentlyPlayingNote(), 0);
    // Ending the note clears the glide origin to -1. That is why the next note, despite the 100 ms
    // portamento, starts on its own pitch with no glide and no declick.
    EXPECT_EQ (r.voice->getGlideStartNote(), -1.0f);
    EXPECT_FALSE (r.voice->getLfo().isSetHandedOver());

    r.noteOn (64);
    EXPECT_EQ (r.voice->getGlideLength(), 0);
    EXPECT_EQ (r.voice->getCurrentNote(), 64.0f);
    EXPECT_EQ (r.voice->getDeclickCounter(), 0);
}

TEST (LayerVoice, SettersRescaleTheRunningCounterOnTheVoiceThread)
{
    {
        VoiceRig r;
        r.noteOn (60);
        r.render (50);
        const double p60 = r.voice->getPeriodL();
        r.voice->setSemitone (12.0f, true);
        // The setter leaves the counter alone, since the render thread owns it. The next render
        // halves it along with the period and then steps once: 50 * 0.5 + 1 = 26. R had no change
        // and simply reaches 51.
        EXPECT_EQ (r.voice->getPhaseCounterL(), 50.0);
        r.render (1);
        EXPECT_NEAR (r.voice->getPhaseCounterL(), 50.0 * 0.5 + 1.0, 1e-9);
        EXPECT_NEAR (r.voice->getPeriodL(), p60 * 0.5, 1e-9);
        EXPECT_NEAR (r.voice->getPhaseCounterR(), 51.0, 1e-9);
    }
    {
        VoiceRig r;
        r.noteOn (60);
        r.render (50);
        // The octave acts on both oscillators: one octave down doubles both periods, so each
        // counter goes from 50 to 100 and then steps to 101.
        r.voice->setOctave (-1.0f);
        r.render (1);
        EXPECT_NEAR (r.voice->getPhaseCounterL(), 101.0, 1e-9);
        EXPECT_NEAR (r.voice->getPhaseCounterR(), 101.0, 1e-9);
    }
    {
        // Keyboard tracking rescales the counter too; between blocks the period follows
        // at the next block's first sample.
        VoiceRig r;
        r.noteOn (72);
        r.render (10);
        const double p72 = referencePeriod (72.0, 44100.0), p60 = referencePeriod (60.0, 44100.0);
        r.voice->setKeyboardTracking (0.0f, true);
        EXPECT_FALSE (r.voice->getKeyboardTracking (true));
        EXPECT_NEAR (r.voice->getPeriodL(), p72, 1e-9);
        r.render (1);
        // Dropping from note 72 to note 60 doubles the period, so the counter becomes 10 * 2 + 1 =
        // 21 and the phase in the cycle is kept.
        EXPECT_NEAR (r.voice->getPhaseCounterL(), 10.0 * p60 / p72 + 1.0, 1e-9);
        EXPECT_NEAR (r.voice->getPeriodL(), p60, 1e-9);
    }
}

// Whatever moves an oscillator's period (the pitch wheel, a glide step, a setter), its counter
// keeps the phase it had in the cycle: the phase then advances by one new period's share.
TEST (LayerVoice, PeriodChangesKeepTheOscillatorPhase)
{
    // Counters can't be compared across a change of period, so the test compares the fraction of
    // the cycle, counter / period.
    auto phaseL = [] (const VoiceRig& r) { return r.voice->getPhaseCounterL() / r.voice->getPeriodL(); };
    auto advanced = [] (double phase, double period) { return wrap01 (phase + 1.0 / period); };

    {
        VoiceRig r;
        r.noteOn (60);
        r.render (123);
        const double before = phaseL (r);
        // Bends 60 up to 62, where a cycle is about 150.17 samples long. The phase 123 / 168.56 =
        // 0.7297 must then advance by 1 / 150.17 and not jump.
        r.voice->pitchWheelMoved (16383);
        r.render (1);
        EXPECT_NEAR (phaseL (r), advanced (before, referencePeriod (62.0, 44100.0)), 1e-9);
    }
    {
        // Every glide step moves the period; one-sample blocks show each step.
        VoiceRig r;
        r.voice->setPortamentoTime (20.0f);
        r.noteOn (48);
        r.render (100);
        r.noteOn (72);

        // A 20 ms glide lasts 882 samples, so 900 steps cover all of it, the arrival and a short
        // stretch at constant pitch.
        for (int s = 0; s < 900; ++s)
        {
            const double before = phaseL (r);
            r.render (1);
            ASSERT_NEAR (phaseL (r), advanced (before, r.voice->getPeriodL()), 1e-9) << s;
        }
    }
}

// Pitch setters arriving while a render runs move the pitch without a jump in the waveform:
// the steps between samples stay those of a sine at the highest of the pitches reached.
// Semitones take effect at the next sample, keyboard tracking at the next block.
TEST (LayerVoiceThread, PitchSettersDuringARenderLeaveNoStep)
{
    VoiceRig r;
    r.noteOn (72);
    // Gets past the 176 sample attack, so that the steps measured later come from the waveform
    // alone and not from a rising envelope.
    r.render (500);

    std::atomic<bool> done { false };
    std::thread flipper ([&] {
        for (int round = 0; ! done.load(); ++round)
        {
            // The two low bits of the round give four settings in turn: notes 72, 84, 60 and 72
            // again. The pitch therefore jumps by one or two octaves while the render runs.
            const float semitones = (round & 1) != 0 ? 12.0f : 0.0f;
            const float tracking = (round & 2) != 0 ? 0.0f : 1.0f;

            for (const bool left : { true, false })
            {
                r.voice->setSemitone (semitones, left);
                r.voice->setKeyboardTracking (tracking, left);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // One long render, so that the changes land inside it.
    const auto b = r.render (441000);
    done = true;
    flipper.join();

    // 0.25 * sin at f changes by at most 0.25 * 2 pi f / rate per sample; the pitches lie
    // between note 60 and note 84.
    auto stepAt = [] (double note) { return 0.25 * twoPi * 440.0 * std::pow (2.0, (note - 69.0) / 12.0) / 44100.0; };
    double largest = 0.0;

    for (int s = 1; s < b.getNumSamples(); ++s)
        largest = std::max (largest, (double) std::abs (b.getSample (0, s) - b.getSample (0, s - 1)));

    // Note 84 allows a step of about 0.037 per sample, while a lost phase could jump by as much as
    // 0.5, the sine's full height. The lower bound rules out passing on silence.
    EXPECT_LT (largest, stepAt (84.0) * 1.05);
    EXPECT_GT (largest, stepAt (60.0) * 0.9);
}

//==============================================================================
// Render.

TEST (LayerVoice, DefaultsRenderAQuarterSineUnderTheEnvelope)
{
    VoiceRig r;
    r.noteOn (69);
    const auto b = r.render (2048);
    const double period = referencePeriod (69.0, 44100.0);

    for (int s = 0; s < 2048; ++s)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR (b.getSample (ch, s), centreSample (s, period), 2e-6) << s;

    // About 440 rising zero crossings per second.
    int crossings = 0;
    // The comparison adds 0 or 1. With a period of 100.23 samples, 2048 samples hold about 20.4
    // cycles, so the count may differ by one depending on where the block ends.
    for (int s = 1; s < 2048; ++s)
        crossings += b.getSample (0, s - 1) < 0.0f && b.getSample (0, s) >= 0.0f;
    EXPECT_NEAR (crossings, 2048.0 / period, 1.0);
}

TEST (LayerVoice, CrossfadeLaw)
{
    const double period = referencePeriod (69.0, 44100.0);

    // The weights (1 - c) and (1 + c) always sum to 2. At -1 only the sine of L is heard, at 1
    // only the triangle of R, and at 0 both at 0.125.
    for (float c : { -1.0f, -0.5f, 0.0f, 1.0f })
    {
        VoiceRig r;
        r.voice->setWaveShape (1.0f, false); // R: triangle
        r.voice->setCrossfade (c);
        r.noteOn (69);
        const auto b = r.render (600);

        for (int s = 0; s < 600; ++s)
        {
            const double p = phaseAt (s, period);
            const double x = ((1.0 - c) * referenceRead (sineTable(), p) + (1.0 + c) * referenceRead (triangleTable(), p)) * 0.125;
            ASSERT_NEAR (b.getSample (0, s), x * defaultEnvelope (s), 2e-6) << c << " " << s;
        }
    }
}

TEST (LayerVoice, BalanceLawWithSmoothing)
{
    const double period = referencePeriod (69.0, 44100.0);

    for (auto [balance, channels] : { std::pair<float, int> { -1.0f, 2 }, { 0.5f, 2 }, { -1.0f, 1 } })
    {
        VoiceRig r;
        r.voice->setTabBalance (balance);
        // The smoothing constant is 4 ms: 176.4 samples cut to 176.
        EXPECT_EQ (r.voice->getBalanceSmoothingSteps(), 176);
        r.noteOn (69);
        const auto b = r.render (3000, channels);

        double smoothed = 0.0;
        for (int s = 0; s < 3000; ++s)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                // One smoothed value serves both channels and moves once per channel, not once per
                // sample. In stereo R thus sees a value one step newer than L, and the balance
                // settles twice as fast as in mono.
                smoothed += (balance - smoothed) / 176.0;
                // A mono buffer has only channel 0 and so gets the left gain: balance -1 raises it
                // towards 1 + 1 = 2. In stereo, balance 0.5 leads to 0.5 on L and 1.5 on R.
                const double side = ch == 0 ? -1.0 : 1.0;
                ASSERT_NEAR (b.getSample (ch, s), (1.0 + side * smoothed) * centreSample (s, period), 4e-6) << s;
            }
        }
        EXPECT_NEAR (r.voice->getSmoothedBalance(), balance, 1e-4);
    }
}

TEST (LayerVoice, VelocityScalesBySensitivity)
{
    const double period = referencePeriod (69.0, 44100.0);

    for (float sensitivity : { 0.0f, 0.5f, 1.0f })
    {
        VoiceRig r;
        r.voice->setVelocitySensitivity (sensitivity);
        r.noteOn (69, 64.0f);
        EXPECT_FLOAT_EQ (r.voice->getVelocity(), 64.0f / 127.0f);
        const auto b = r.render (400);
        // Sensitivity blends between full level and the velocity: 0 ignores it, 1 gives 64 / 127 =
        // 0.504, and 0.5 gives 1 - 0.496 * 0.5 = 0.752.
        const double gain = 1.0 - (1.0 - 64.0 / 127.0) * sensitivity;

        for (int s = 0; s < 400; ++s)
            ASSERT_NEAR (b.getSample (1, s), gain * centreSample (s, period), 2e-6) << sensitivity;
    }
}

TEST (LayerVoice, ModulatedOscillatorModes)
{
    WavetableSet set (44100.0);
    const float counter = 40.0f, period = 160.0f, offset = 0.3f;
    // 40 / 160 + 0.3 * 0.5 puts the phase at 0.4. The sum is done in float before widening,
    // because the reads are compared to 1e-9 and float rounding alone is larger than that.
    const double p0 = (double) (counter / period + offset * 0.5f);
    const double v = referenceRead (sineTable(), p0);
    const double r = 0.4;

    // Mode 0 blends L with the product of both oscillators: at amount 0.5 the result is half v * r
    // and half v. At amount 0 it leaves v unchanged, and so does mode 1.
    EXPECT_NEAR (WavetableVoice::readModulatedOscillator (counter, period, offset, r, 0.0f, 0, 0.5f, &set), v * r * 0.5 + 0.5 * v, 1e-9);
    EXPECT_NEAR (WavetableVoice::readModulatedOscillator (counter, period, offset, r, 0.0f, 0, 0.0f, &set), v, 1e-9);
    EXPECT_NEAR (WavetableVoice::readModulatedOscillator (counter, period, offset, r, 0.0f, 1, 0.0f, &set), v, 1e-9);
    // Mode 1 shifts the phase by amount * r, here 0.25 * 0.4 = 0.1, so the table is read at 0.5.
    // Mode 2 subtracts amount * r, and mode 3 returns 0.
    EXPECT_NEAR (WavetableVoice::readModulatedOscillator (counter, period, offset, r, 0.0f, 1, 0.25f, &set),
                 referenceRead (sineTable(), p0 + 0.25 * r), 1e-9);
    EXPECT_NEAR (WavetableVoice::readModulatedOscillator (counter, period, offset, r, 0.0f, 2, 1.0f, &set), v - r, 1e-9);
    EXPECT_EQ (WavetableVoice::readModulatedOscillator (counter, period, offset, r, 0.0f, 3, 1.0f, &set), 0.0);

    // The phase offset covers half a cycle and wraps.
    EXPECT_NEAR (WavetableVoice::readModulatedOscillator (150.0f, 160.0f, 1.0f, 0.0, 0.0f, 0, 0.0f, &set),
                 referenceRead (sineTable(), 150.0 / 160.0 + 0.5 - 1.0), 1e-6);
}

TEST (LayerVoice, OscillatorModulationTargetMovesTheModulationAmount)
{
    // Mode "-": L = sine - amount * R with R the same sine. The modulation envelope, on
    // target 10, carries the amount from 0 to 1 with the attack.
    const double period = referencePeriod (69.0, 44100.0);
    VoiceRig r;
    r.voice->setOscModulationMode (2.0f);
    r.voice->setModEnvelopeTarget (10.0f);
    r.noteOn (69);
    const auto b = r.render (600);

    for (int s = 0; s < 600; ++s)
    {
        const double e = defaultEnvelope (s);
        const double sine = referenceRead (sineTable(), phaseAt (s, period));
        // The same curve drives the modulation amount and the volume, hence e appears twice. At
        // sample 88, e is 0.5 and the factor on the sine is (0.5 + 1) * 0.125 * 0.5 = 0.09375.
        // Once e is 1, L cancels and only R's 0.125 is left.
        ASSERT_NEAR (b.getSample (0, s), ((1.0 - e) * sine + sine) * 0.125 * e, 2e-6) << s;
    }
}

TEST (LayerVoice, ModEnvelopeTermsOnTheRenderTargets)
{
    // E follows the default 4 ms attack into a sustain of 1; A = amount * sign.
    const double period = referencePeriod (69.0, 44100.0);

    struct Case { int target; float amount; bool inverse; };
    // Targets 4 and 5 move the wave shape of L and R, 6 moves both, 7 and 8 the amounts, 9 the tab
    // volume and 11 the crossfade. Target 10 has its own test above.
    const Case cases[] { { 4, 1.0f, false }, { 5, 0.5f, false }, { 6, 1.0f, true }, { 7, 1.0f, true },
                         { 8, 0.5f, false }, { 9, 1.0f, true }, { 11, 1.0f, true }, { 11, 0.5f, false } };

    for (const auto& c : cases)
    {
        VoiceRig r;
        r.voice->setAmount (0.5f, true);
        r.voice->setAmount (0.5f, false);
        r.voice->setWaveShape (0.25f, true);
        r.voice->setWaveShape (0.25f, false);
        r.voice->setTabVolume (0.5f);
        r.voice->setCrossfade (0.2f);
        r.voice->setModEnvelopeTarget ((float) c.target);
        r.voice->setModEnvelopeAmount (c.amount);
        r.voice->setModEnvelopeInverse (c.inverse ? 1.0f : 0.0f);
        r.noteOn (69);
        const auto b = r.render (500);

        const double sign = c.inverse ? -1.0 : 1.0, a = c.amount * sign;
        for (int s = 0; s < 500; ++s)
        {
            const double e = defaultEnvelope (s), p = phaseAt (s, period);
            // Moves x towards 1 by the share e * a. With x = 0.5, a = 1 ends at 1 and a = -1 ends
            // at 0. Since the start values are well inside the range, a term sent to the wrong
            // target changes the output.
            const auto term = [&] (double x) { return x + (1.0 - x) * e * a; };
            const double aL = c.target == 7 ? term (0.5) : 0.5, aR = c.target == 8 ? term (0.5) : 0.5;
            const double sL = (c.target == 4 || c.target == 6) ? term (0.25) : 0.25;
            const double sR = (c.target == 5 || c.target == 6) ? term (0.25) : 0.25;
            const double tv = c.target == 9 ? term (0.5) : 0.5;
            // The crossfade runs from -1 to 1, so it moves towards the sign and not always towards
            // 1. From 0.2, the inverse case ends at 0.2 - 1.2 = -1, and half the amount without
            // inverse ends at 0.2 + 0.8 * 0.5 = 0.6.
            const double cf = c.target == 11 ? 0.2 - (0.2 - sign) * e * c.amount : 0.2;
            const double x = (referenceMorph (p, sL) * (1.0 - cf) * aL + referenceMorph (p, sR) * (1.0 + cf) * aR) * 0.125;
            ASSERT_NEAR (b.getSample (1, s), tv * x * e, 2e-6) << c.target << " " << s;
        }
    }
}

TEST (LayerVoice, LfoReadsPerSampleDependOnTheTarget)
{
    struct Case { int target; int reads; };
    // Reading the LFO also advances it. Target 6 reads it once for each oscillator, so its phase
    // moves twice as fast: 200 / 44100 after 100 samples. Targets 0 to 3 leave it standing still
    // during a note in this render loop.
    const Case cases[] { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 1 }, { 5, 1 }, { 6, 2 },
                         { 7, 1 },  { 8, 1 }, { 9, 1 }, { 10, 1 }, { 11, 1 } };

    for (const auto& c : cases)
    {
        VoiceRig r;
        r.voice->setLfoFrequency (1.0f);
        r.voice->setLfoTarget ((float) c.target);
        r.noteOn (60);
        r.render (100);
        EXPECT_NEAR (r.voice->getLfo().getPhase(), c.reads * 100.0 / 44100.0, 1e-7) << c.target;
        EXPECT_FALSE (r.voice->getLfo().isSetHandedOver());
    }
}

TEST (LayerVoice, LfoOnAmountAndVolumeTargets)
{
    // LFO at 0.1 Hz from a quarter cycle: V is close to 1 for the whole block.
    const double period = referencePeriod (69.0, 44100.0);
    const double v = referenceRead (sineTable(), 0.25);

    struct Case { int target; double gainL, gainR; };
    const Case cases[] { { 7, 0.5 + 0.5 * v, 0.5 }, { 8, 0.5, 0.5 + 0.5 * v }, { 9, 0.5 + 0.5 * v, 0.5 + 0.5 * v } };

    for (const auto& c : cases)
    {
        VoiceRig r;
        r.voice->setAmount (0.5f, true);
        r.voice->setAmount (0.5f, false);
        r.voice->setTabVolume (c.target == 9 ? 0.5f : 1.0f);
        // With both amounts at 1 the mix is the plain quarter sine, so the halved tab volume is
        // the only gain the LFO has left to lift.
        if (c.target == 9)
        {
            r.voice->setAmount (1.0f, true);
            r.voice->setAmount (1.0f, false);
        }
        r.voice->setLfoAmount (1.0f);
        // A quarter cycle is the sine's peak. At 0.1 Hz, 400 samples move the phase by about
        // 0.0009 of a cycle, so the LFO value stays within 2e-5 of 1 and can be treated as
        // constant.
        r.voice->setLfoPhase (0.25f);
        r.voice->setLfoFrequency (0.1f);
        r.voice->setLfoTarget ((float) c.target);
        r.noteOn (69);
        const auto b = r.render (400);

        for (int s = 0; s < 400; ++s)
        {
            const double sine = referenceRead (sineTable(), phaseAt (s, period));
            const double expected = c.target == 9 ? c.gainL * 0.25 * sine : (c.gainL + c.gainR) * sine * 0.125;
            ASSERT_NEAR (b.getSample (0, s), expected * defaultEnvelope (s), 1e-5) << c.target << " " << s;
        }
    }
}

TEST (LayerVoice, NoteStartResetsTheLfoByTheSyncType)
{
    struct Case { int sync; bool legato; bool resetOnFirst, resetOnSecond; };
    // Sync types 0 and 2 never reset on a note, and type 3 does in both modes. Type 1 resets on
    // each retriggered note, but in legato only on the first, which starts from idle.
    const Case cases[] { { 0, false, false, false }, { 1, false, true, true },  { 1, true, true, false },
                         { 2, false, false, false }, { 3, true, true, true },   { 3, false, true, true } };

    for (const auto& c : cases)
    {
        VoiceRig r;
        r.voice->setBPM (120.0);
        r.voice->setLfoSyncType ((float) c.sync);
        r.voice->setLfoFrequency (c.sync >= 2 ? 9.0f : 1.0f);
        r.voice->setRetriggerLegato (c.legato ? 1.0f : 0.0f);

        // A fresh LFO is already at phase 0, where a reset would not show, so it is moved on
        // before each note.
        r.voice->getLfo().advance (1000);
        ASSERT_GT (r.voice->getLfo().getPhase(), 0.0f);
        r.noteOn (60);
        EXPECT_EQ (r.voice->getLfo().getPhase() == 0.0f, c.resetOnFirst) << c.sync << c.legato;

        r.voice->getLfo().advance (1000);
        r.noteOn (64);
        EXPECT_EQ (r.voice->getLfo().getPhase() == 0.0f, c.resetOnSecond) << c.sync << c.legato;
    }
}

TEST (LayerVoice, WithoutANoteTheLfoRunsOnlyForSyncTypesWithoutNoteReset)
{
    // Types 0 and 2 keep running through a block without a note, while 1 and 3 wait at 0 for the
    // note that restarts them. At 120 BPM the synced setting lasts one beat, 0.5 s or 22050
    // samples, so 512 samples advance it by 512 / 22050.
    for (auto [sync, expected] : { std::pair<int, double> { 0, 512.0 / 44100.0 }, { 1, 0.0 },
                                   { 2, 512.0 / 22050.0 }, { 3, 0.0 } })
    {
        VoiceRig r;
        r.voice->setBPM (120.0);
        r.voice->setLfoSyncType ((float) sync);
        r.voice->setLfoFrequency (sync >= 2 ? 9.0f : 1.0f);
        r.render (512);
        EXPECT_NEAR (r.voice->getLfo().getPhase(), expected, 1e-7) << sync;
    }
}

TEST (LayerVoice, SyncTypeChangeDoesNotReinterpretTheFrequency)
{
    VoiceRig r;
    r.voice->setBPM (120.0);
    r.voice->setLfoFrequency (5.0f);
    r.voice->setLfoSyncType (2.0f);
    EXPECT_TRUE (r.voice->getLfo().isTempoSync());
    // Free rate and note length are stored separately, and the sync type in force when
    // setLfoFrequency is called decides which one it writes. The 5 Hz set earlier therefore stays
    // a rate, and no note length exists yet.
    EXPECT_EQ (r.voice->getLfo().getNoteLength(), 0.0f);
    EXPECT_EQ (r.voice->getLfo().getFreeRate(), 5.0f);

    // With tempo sync on, the value selects a note length, 16 for 0.5, and the stored free rate
    // must survive for a return to an unsynced type.
    r.voice->setLfoFrequency (0.5f);
    EXPECT_EQ (r.voice->getLfo().getNoteLength(), 16.0f);
    EXPECT_EQ (r.voice->getLfo().getFreeRate(), 5.0f);

    r.voice->setLfoSyncType (7.0f);
    EXPECT_TRUE (r.voice->getLfo().isTempoSync());
    r.voice->setLfoSyncType (1.0f);
    EXPECT_FALSE (r.voice->getLfo().isTempoSync());
}

//==============================================================================
// Construction, setters and sample rate.

TEST (LayerVoice, ConstructionDefaults)
{
    VoiceRig r;
    WavetableVoice v (3);
    EXPECT_EQ (v.getThreadName(), juce::String ("Voice: 3"));
    // The render thread starts in the constructor, before a sample rate or a buffer has been set;
    // the buffer stays empty until the first render request gives it a shape.
    EXPECT_TRUE (v.isThreadRunning());
    EXPECT_EQ (v.getVoiceBuffer()->getNumChannels(), 0);
    EXPECT_EQ (v.getVoiceBuffer()->getNumSamples(), 0);
    EXPECT_FALSE (v.isRenderPending());
    EXPECT_FALSE (v.isTabOn());
    EXPECT_EQ (v.getSampleRate(), 44100.0);
    EXPECT_EQ (v.getCurrentNote(), -1.0f);
    EXPECT_EQ (v.getGlideStartNote(), -1.0f);
    EXPECT_EQ (v.getPitchBendRange(), 2);
    EXPECT_EQ (v.getAttackTime (true), 4);
    EXPECT_EQ (v.getSustainLevel (false), 1.0f);
    EXPECT_EQ (v.getModSign(), 1);
    EXPECT_EQ (v.getModEnvelopeAmount(), 1.0f);
    EXPECT_EQ (v.getNoteLimit (true), 127);
    EXPECT_EQ (v.getTabVolume(), 1.0f);
    EXPECT_EQ (v.getAmount (true), 0.0f);
    EXPECT_NEAR (v.getLfo().getFreeRate(), 0.1f, 1e-7);
    EXPECT_EQ (v.getLfo().getSampleRate(), 44100.0);

    v.setCurrentPlaybackSampleRate (48000.0);
    EXPECT_EQ (v.getLfo().getSampleRate(), 48000.0);
    // Both lengths follow the sample rate: 2 ms for the declick and 4 ms for the balance, so 96
    // and 192 samples at 48000 Hz against 88 and 176 at 44100 Hz.
    EXPECT_EQ (v.getDeclickLength(), 96);
    EXPECT_EQ (v.getBalanceSmoothingLength(), 192);
    EXPECT_EQ (r.voice->getDeclickLength(), 88);
    EXPECT_EQ (r.voice->getBalanceSmoothingLength(), 176);

    // Zero and negative tempos are ignored and do not replace the stored value. An accepted tempo
    // is also passed on to the LFO.
    v.setBPM (0.0);
    v.setBPM (-3.0);
    EXPECT_EQ (v.getBPM(), 0.0);
    v.setBPM (133.0);
    EXPECT_EQ (v.getBPM(), 133.0);
    EXPECT_EQ (v.getLfo().getBPM(), 133.0);
}

TEST (LayerVoice, SettersClampAndConvert)
{
    WavetableVoice v (0);
    using Set = std::function<void (float)>;
    using Get = std::function<double()>;
    struct Case { const char* name; Set set; Get get; float in; double out; };

    // Most inputs lie outside the range or between two steps. Whole-number settings drop the
    // fraction towards zero, so -7.9 becomes -7; switches turn on at 0.5; times are held between 4
    // and 5000 ms. Two entries differ: the LFO phase wraps, so 1.25 becomes 0.25, and the filter
    // frequency is kept as given.
    const Case cases[] {
        { "waveShapeL", [&] (float x) { v.setWaveShape (x, true); }, [&] { return v.getWaveShape (true); }, 1.5f, 1.0 },
        { "waveShapeR", [&] (float x) { v.setWaveShape (x, false); }, [&] { return v.getWaveShape (false); }, -0.5f, 0.0 },
        { "amountR", [&] (float x) { v.setAmount (x, false); }, [&] { return v.getAmount (false); }, 2.0f, 1.0 },
        { "phaseL", [&] (float x) { v.setPhase (x, true); }, [&] { return v.getPhase (true); }, -1.0f, 0.0 },
        { "semitoneL", [&] (float x) { v.setSemitone (x, true); }, [&] { return v.getSemitone (true); }, 30.0f, 24.0 },
        { "semitoneR", [&] (float x) { v.setSemitone (x, false); }, [&] { return v.getSemitone (false); }, -7.9f, -7.0 },
        { "percentL", [&] (float x) { v.setDetunePercent (x, true); }, [&] { return v.getDetunePercent (true); }, 0.7f, 0.5 },
        { "octave", [&] (float x) { v.setOctave (x); }, [&] { return v.getOctave(); }, -3.0f, -2.0 },
        { "octave", [&] (float x) { v.setOctave (x); }, [&] { return v.getOctave(); }, 1.9f, 1.0 },
        { "keyboardTrackingR", [&] (float x) { v.setKeyboardTracking (x, false); }, [&] { return v.getKeyboardTracking (false); }, 0.5f, 1.0 },
        { "keyboardTrackingL", [&] (float x) { v.setKeyboardTracking (x, true); }, [&] { return v.getKeyboardTracking (true); }, 0.49f, 0.0 },
        { "oscModulationMode", [&] (float x) { v.setOscModulationMode (x); }, [&] { return v.getOscModulationMode(); }, 2.7f, 2.0 },
        { "modulation", [&] (float x) { v.setModulationAmount (x); }, [&] { return v.getOscModulationAmount(); }, 1.2f, 1.0 },
        { "crossfade", [&] (float x) { v.setCrossfade (x); }, [&] { return v.getCrossfade(); }, -1.5f, -1.0 },
        { "velocitySensitivity", [&] (float x) { v.setVelocitySensitivity (x); }, [&] { return v.getVelocitySensitivity(); }, -0.1f, 0.0 },
        { "filterType", [&] (float x) { v.setFilterType (x); }, [&] { return v.getFilterType(); }, 5.0f, 3.0 },
        { "filterFrequency", [&] (float x) { v.setFilterFrequency (x); }, [&] { return v.getFilterFrequency(); }, 30000.0f, 30000.0 },
        { "filterResonance", [&] (float x) { v.setFilterResonance (x); }, [&] { return v.getFilterResonance(); }, 0.3f, 0.3f },
        { "filterKeyboardTracking", [&] (float x) { v.setFilterKeyboardTracking (x); }, [&] { return v.getFilterKeyboardTracking(); }, 0.6f, 0.6f },
        { "filterOn", [&] (float x) { v.setFilterOn (x); }, [&] { return v.isFilterOn(); }, 0.5f, 1.0 },
        { "attackVol", [&] (float x) { v.setAttackTime (x, true); }, [&] { return v.getAttackTime (true); }, 3.0f, 4.0 },
        { "decayMod", [&] (float x) { v.setDecayTime (x, false); }, [&] { return v.getDecayTime (false); }, 6000.0f, 5000.0 },
        { "releaseVol", [&] (float x) { v.setReleaseTime (x, true); }, [&] { return v.getReleaseTime (true); }, 4.9f, 4.0 },
        { "sustainMod", [&] (float x) { v.setSustainLevel (x, false); }, [&] { return v.getSustainLevel (false); }, 1.1f, 1.0 },
        { "modInverse", [&] (float x) { v.setModEnvelopeInverse (x); }, [&] { return v.getModSign(); }, 0.5f, -1.0 },
        { "modInverse", [&] (float x) { v.setModEnvelopeInverse (x); }, [&] { return v.getModSign(); }, 0.49f, 1.0 },
        { "modAmount", [&] (float x) { v.setModEnvelopeAmount (x); }, [&] { return v.getModEnvelopeAmount(); }, -0.75f, -0.75 },
        { "modDropdown", [&] (float x) { v.setModEnvelopeTarget (x); }, [&] { return v.getModEnvelopeTarget(); }, 11.9f, 11.0 },
        { "LFODropdown", [&] (float x) { v.setLfoTarget (x); }, [&] { return v.getLfoTarget(); }, 6.2f, 6.0 },
        { "LFOInverse", [&] (float x) { v.setLfoInverse (x); }, [&] { return v.getLfoInverse(); }, 0.7f, 1.0 },
        { "LFOSyncDropdown", [&] (float x) { v.setLfoSyncType (x); }, [&] { return v.getLfoSyncType(); }, 3.0f, 3.0 },
        { "LFOPhase", [&] (float x) { v.setLfoPhase (x); }, [&] { return v.getLfo().getPhaseOffset(); }, 1.25f, 0.25 },
        { "LFOAmount", [&] (float x) { v.setLfoAmount (x); }, [&] { return v.getLfo().getAmount(); }, 3.0f, 1.0 },
        { "LFOShape", [&] (float x) { v.setLfoShape (x); }, [&] { return v.getLfo().getShape(); }, -2.0f, 0.0 },
        { "topNote", [&] (float x) { v.setNoteLimit (x, true); }, [&] { return v.getNoteLimit (true); }, 200.0f, 127.0 },
        { "bottomNote", [&] (float x) { v.setNoteLimit (x, false); }, [&] { return v.getNoteLimit (false); }, 12.7f, 12.0 },
        { "tabVolume", [&] (float x) { v.setTabVolume (x); }, [&] { return v.getTabVolume(); }, 1.5f, 1.0 },
        { "tabBalance", [&] (float x) { v.setTabBalance (x); }, [&] { return v.getTabBalance(); }, -4.0f, -1.0 },
        { "portamentoTime", [&] (float x) { v.setPortamentoTime (x); }, [&] { return v.getPortamentoTime(); }, -5.0f, 0.0 },
        { "tabOnOff", [&] (float x) { v.setTabOn (x); }, [&] { return v.isTabOn(); }, 0.5f, 1.0 },
    };

    for (const auto& c : cases)
    {
        c.set (c.in);
        EXPECT_NEAR (c.get(), c.out, 1e-6) << c.name << " " << c.in;
    }
}

//==============================================================================
// Render thread.

namespace
{
// The scheduling policy of this process's thread with the given name, or -1.
int policyOfThreadNamed (const juce::String& name)
{
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        // On Linux this directory has one entry per thread, named by its thread id, which
        // sched_getscheduler accepts in place of a process id. The comm file ends in a newline,
        // hence the trim, and holds at most 15 characters, so longer names would not match.
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
                return sched_getscheduler ((pid_t) entry.getFile().getFileName().getIntValue());

        juce::Thread::sleep (10); // a new thread names itself once it runs
    }

    return -1;
}

} // namespace

// Its scheduling comes from the thread that requests its renders (the synthesiser's tests);
// until then it is an ordinary thread.
TEST (LayerVoiceThread, StartsAsAnOrdinaryThread)
{
    WavetableVoice voice (3);
    EXPECT_EQ (policyOfThreadNamed ("Voice: 3"), SCHED_OTHER);
}

TEST (LayerVoiceThread, RequestedRenderArrivesInTheVoiceBuffer)
{
    VoiceRig r;
    r.noteOn (69);
    juce::AudioBuffer<float> host (2, 600);
    const double period = referencePeriod (69.0, 44100.0);

    // The host buffer gives only the shape, 2 channels of 600 samples, while the audio goes into
    // the voice's own buffer. Start and length pick the part to render, samples 50 to 549.
    r.voice->requestRender (host, 50, 500);
    // The buffer belongs to the render thread until this turns false; reading it sooner would race
    // with the render.
    while (r.voice->isRenderPending()) {}

    const auto& b = *r.voice->getVoiceBuffer();
    ASSERT_EQ (b.getNumChannels(), 2);
    ASSERT_EQ (b.getNumSamples(), 600);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int s = 0; s < 600; ++s)
        {
            // Outside the requested part the buffer must be silent, not hold old data. The note
            // begins at the first rendered sample, so the expected signal counts from 50 and not
            // from the start of the buffer.
            if (s < 50 || s >= 550)
                ASSERT_EQ (b.getSample (ch, s), 0.0f) << s;
            else
                ASSERT_NEAR (b.getSample (ch, s), centreSample (s - 50, period), 2e-6) << s;
        }
    }

    // A mono host buffer reshapes the voice buffer at the next request.
    juce::AudioBuffer<float> mono (1, 64);
    r.voice->requestRender (mono, 0, 64);
    while (r.voice->isRenderPending()) {}
    EXPECT_EQ (r.voice->getVoiceBuffer()->getNumChannels(), 1);
    EXPECT_EQ (r.voice->getVoiceBuffer()->getNumSamples(), 64);
}

TEST (LayerVoiceThread, ManyBlocksInARowKeepTheSignalContinuous)
{
    VoiceRig r;
    r.noteOn (69);
    juce::AudioBuffer<float> host (2, 32);
    const double period = referencePeriod (69.0, 44100.0);

    // 2000 blocks of 32 samples are 64000 samples in one unbroken count. A single sample lost or
    // repeated at a block edge could shift the sine by up to 0.016, far more than the tolerance of
    // 1e-5.
    for (int block = 0; block < 2000; ++block)
    {
        r.voice->requestRender (host, 0, 32);
        while (r.voice->isRenderPending()) {}

        const auto& b = *r.voice->getVoiceBuffer();
        for (int s = 0; s < 32; ++s)
            ASSERT_NEAR (b.getSample (1, s), centreSample (block * 32 + s, period), 1e-5) << block;
    }
}

TEST (LayerVoiceThread, SetterStormDuringRendersLeavesAConsistentVoice)
{
    VoiceRig r;
    r.voice->setPortamentoTime (30.0f);
    r.noteOn (60);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };

    std::thread storm ([&] {
        // The fixed seed repeats the same values on each run, but how they fall between the
        // renders still depends on the scheduler.
        juce::Random random (1234);
        auto* v = r.voice;

        while (! stop.load())
        {
            const float x = random.nextFloat();
            const bool side = random.nextBool();
            v->setWaveShape (x, side);
            v->setAmount (x, ! side);
            v->setPhase (x, side);
            v->setSemitone (x * 48.0f - 24.0f, side);
            v->setDetunePercent (x - 0.5f, side);
            v->setOctave (x * 4.0f - 2.0f);
            v->setKeyboardTracking (x, side);
            v->setOscModulationMode (x * 3.0f);
            v->setModulationAmount (x);
            v->setCrossfade (x * 2.0f - 1.0f);
            v->setVelocitySensitivity (x);
            v->setFilterType (x * 4.0f);
            v->setFilterFrequency (16.0f + x * 19984.0f);
            v->setFilterResonance (x);
            v->setFilterKeyboardTracking (x);
            v->setFilterOn (x);
            v->setAttackTime (4.0f + x * 50.0f, side);
            v->setDecayTime (4.0f + x * 50.0f, side);
            v->setSustainLevel (x, side);
            v->setReleaseTime (4.0f + x * 50.0f, side);
            v->setModEnvelopeInverse (x);
            v->setModEnvelopeAmount (x * 2.0f - 1.0f);
            v->setModEnvelopeTarget (x * 12.0f);
            v->setLfoTarget (x * 12.0f);
            v->setLfoSyncType (x * 4.0f);
            v->setLfoPhase (x);
            v->setLfoAmount (x);
            v->setLfoShape (x);
            v->setLfoFrequency (0.1f + x * 399.9f);
            v->setLfoInverse (x);
            // Values from 1 upwards mean legato, so the factor 1.5 selects it for about a third of
            // the random values. Without it nextFloat, which stays below 1, would never reach
            // legato.
            v->setRetriggerLegato (x * 1.5f);
            v->setTabVolume (x);
            v->setTabBalance (x * 2.0f - 1.0f);
            v->setPortamentoTime (x * 400.0f);
            v->setBPM (60.0 + x * 120.0);
            rounds.fetch_add (1);
        }
    });

    juce::AudioBuffer<float> host (2, 128);
    int note = 60;

    for (int block = 0; block < 3000; ++block)
    {
        // Note changes between blocks, on this thread, as the synthesiser does.
        if (block % 40 == 0)
        {
            note = 48 + (block / 40) % 24;
            r.noteOn (note);
        }
        else if (block % 40 == 30)
        {
            r.release();
        }

        r.voice->requestRender (host, 0, 128);
        while (r.voice->isRenderPending()) {}

        const auto& b = *r.voice->getVoiceBuffer();
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 128; ++s)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, s))) << block;
    }

    // Makes sure that at least 100 full rounds of setters have run. The join must come before the
    // quiet settings, or the other thread could overwrite them.
    while (rounds.load() < 100) {}
    stop.store (true);
    storm.join();

    // Quiet settings from here on: the voice must render the plain sine again.
    auto* v = r.voice;
    v->setWaveShape (0.0f, true);
    v->setWaveShape (0.0f, false);
    v->setAmount (1.0f, true);
    v->setAmount (1.0f, false);
    v->setPhase (0.0f, true);
    v->setPhase (0.0f, false);
    v->setSemitone (0.0f, true);
    v->setSemitone (0.0f, false);
    v->setDetunePercent (0.0f, true);
    v->setDetunePercent (0.0f, false);
    v->setOctave (0.0f);
    v->setKeyboardTracking (1.0f, true);
    v->setKeyboardTracking (1.0f, false);
    v->setOscModulationMode (0.0f);
    v->setModulationAmount (0.0f);
    v->setCrossfade (0.0f);
    v->setVelocitySensitivity (0.0f);
    v->setFilterOn (0.0f);
    // Target 0 takes the modulation envelope and the LFO out of the sound, so their leftover
    // amount, rate, phase and sync settings need no reset. The same holds for the filter once it
    // is off.
    v->setModEnvelopeTarget (0.0f);
    v->setLfoTarget (0.0f);
    v->setTabVolume (1.0f);
    v->setTabBalance (0.0f);
    v->setRetriggerLegato (0.0f);
    v->setPortamentoTime (0.0f);
    for (bool volume : { true, false })
    {
        v->setAttackTime (4.0f, volume);
        v->setDecayTime (4.0f, volume);
        v->setSustainLevel (1.0f, volume);
        v->setReleaseTime (4.0f, volume);
    }

    EXPECT_EQ (v->getSemitone (true), 0);
    EXPECT_EQ (v->getPortamentoTime(), 0.0f);
    // Random portamento changes restarted glides at arbitrary points; the counter must never have
    // run past the length it is measured against.
    EXPECT_LE (v->getGlideCounter(), v->getGlideLength());

    // Let the balance settle and the note run out through its release, then play a fresh
    // note from idle: it must be the plain quarter sine again.
    if (v->getCurrentlyPlayingNote() < 0)
        r.noteOn (60);
    r.release();

    // 40 blocks are 5120 samples, about 116 ms, which is more than the longest release the storm
    // could set, 54 ms. The limit turns a voice that never ends into a failed check instead of a
    // hang.
    for (int block = 0; block < 40 && v->getCurrentlyPlayingNote() >= 0; ++block)
    {
        r.voice->requestRender (host, 0, 128);
        while (r.voice->isRenderPending()) {}
    }
    ASSERT_LT (v->getCurrentlyPlayingNote(), 0);

    // Smoothing moves once per channel and sample, so 20 stereo blocks give 5120 steps. Each
    // leaves 175 / 176 of the distance, which shrinks even a full offset to far below 1e-6.
    // Restarting the note keeps the voice rendering meanwhile.
    for (int block = 0; block < 20; ++block)
    {
        v->setTabBalance (0.0f);
        r.noteOn (60);
        r.voice->requestRender (host, 0, 128);
        while (r.voice->isRenderPending()) {}
    }
    // The voice has to be idle again before the final note. Otherwise that note would keep the old
    // phase and declick, and could not match a sine that starts at counter 0.
    r.release();
    for (int block = 0; block < 40 && v->getCurrentlyPlayingNote() >= 0; ++block)
    {
        r.voice->requestRender (host, 0, 128);
        while (r.voice->isRenderPending()) {}
    }
    ASSERT_LT (v->getCurrentlyPlayingNote(), 0);
    EXPECT_NEAR (v->getSmoothedBalance(), 0.0, 1e-6);

    r.noteOn (69);
    EXPECT_EQ (v->getCurrentNote(), 69.0f);
    EXPECT_EQ (v->getDeclickCounter(), 0);

    const double period = referencePeriod (69.0, 44100.0);
    for (int block = 0; block < 4; ++block)
    {
        r.voice->requestRender (host, 0, 128);
        while (r.voice->isRenderPending()) {}

        const auto& b = *r.voice->getVoiceBuffer();
        // The expected signal counts on from the note's first sample across the four blocks, so
        // this also checks that nothing left from the storm moves the phase or level later on.
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 128; ++s)
                ASSERT_NEAR (b.getSample (ch, s), centreSample (block * 128 + s, period), 1e-5) << block << " " << s;
    }

    EXPECT_NEAR (v->getPeriodL(), period, 1e-9);
    // The counter wraps once per period. After 512 samples, five cycles of 100.227 have passed and
    // about 10.9 samples remain.
    EXPECT_GE (v->getPhaseCounterL(), 0.0);
    EXPECT_LE (v->getPhaseCounterL(), period);
}
