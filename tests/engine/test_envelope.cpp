/*
 * Steps a voice's volume and modulation envelopes one value at a time and compares them with
 * straight lines worked out by hand. A stage of n samples yields n + 1 values, k / n of the way
 * for k = 0 to n, so neighbouring stages both deliver the level where they meet. The default 4 ms
 * is 176 samples at 44100 Hz, which is why 177 ticks get through a default stage. Note starts and
 * releases come from the rig, and they can consume or reset envelope state between ticks.
 */
#include "test_voice_fixture.h"

using namespace voicetest;

namespace
{
// Names for the bool that selects an envelope in the voice's setters and in nextEnvelopeValue.
constexpr bool volume = true, modulation = false;

// Moves one envelope on by n values and discards them. The other envelope has its own counter and
// stays where it is, so tests that need both must tick both.
void tick (WavetableVoice& v, bool env, int n)
{
    for (int i = 0; i < n; ++i)
        v.nextEnvelopeValue (env);
}
} // namespace

TEST (Envelope, Attack4msYields177ValuesUpToOneThenDecays)
{
    VoiceRig r;
    r.noteOn (60);

    // 4 ms is 176.4 samples, cut to 176. The loop includes both ends, 0 and exactly 1, and
    // delivering the 1 is what switches the stage.
    for (int k = 0; k <= 176; ++k)
        ASSERT_EQ (r.voice->nextEnvelopeValue (volume), (float) k / 176.0f) << k;

    EXPECT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::decayStage);
    EXPECT_EQ (r.voice->nextEnvelopeValue (volume), 1.0f); // the 178th tick, first of decay, sustain 1
}

TEST (Envelope, DecayFallsToTheSustainLevelAndHolds)
{
    // Sustain 1 makes the decay a flat line, which must still last its full length before the
    // stage changes.
    for (float sustain : { 0.0f, 0.25f, 1.0f })
    {
        VoiceRig r;
        r.voice->setSustainLevel (sustain, volume);
        r.voice->setDecayTime (10.0f, volume); // 441 samples
        r.noteOn (60);
        tick (*r.voice, volume, 177);

        // The first decay value repeats the peak of 1. With sustain 0.25 the last one, at k = 441,
        // is 0.25.
        for (int k = 0; k <= 441; ++k)
            ASSERT_NEAR (r.voice->nextEnvelopeValue (volume), 1.0 - (1.0 - sustain) * k / 441.0, 1e-6) << k;

        EXPECT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::sustainStage);
        for (int k = 0; k < 1000; ++k)
            ASSERT_EQ (r.voice->nextEnvelopeValue (volume), sustain);
    }
}

TEST (Envelope, ReleaseFromSustainFallsLinearlyToZeroInReleaseTimePlusOneTicks)
{
    VoiceRig r;
    r.voice->setSustainLevel (0.5f, volume);
    r.voice->setReleaseTime (100.0f, volume);
    r.noteOn (60);
    // One default attack and one default decay, 177 values each, end exactly at the start of
    // sustain.
    tick (*r.voice, volume, 177 + 177);
    ASSERT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::sustainStage);

    r.release();
    EXPECT_EQ (r.voice->getReleaseLevelVol(), 0.5f);
    EXPECT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::releaseStage);

    // 100 ms is 4410 samples. The stage is read after the tick, so it turns to done together with
    // the value 0 at k = 4410, not one tick later.
    for (int k = 0; k <= 4410; ++k)
    {
        ASSERT_NEAR (r.voice->nextEnvelopeValue (volume), 0.5 - 0.5 * k / 4410.0, 1e-6) << k;
        ASSERT_EQ (r.voice->getVolumeEnvelopeStage(), k < 4410 ? WavetableVoice::releaseStage : WavetableVoice::doneStage);
    }
}

TEST (Envelope, ReleaseInDecayStartsFromTheNextValueAndLeavesTheModEnvelope)
{
    VoiceRig r;
    r.voice->setDecayTime (100.0f, volume);
    r.voice->setDecayTime (100.0f, modulation);
    r.voice->setSustainLevel (0.0f, volume);
    r.noteOn (60);
    // 177 attack values and decay values 0 to 9. The release therefore starts from decay value 10,
    // 1 - 10 / 4410 = 0.9977, not from the last one delivered.
    tick (*r.voice, volume, 177 + 10);
    tick (*r.voice, modulation, 177 + 10);

    r.release();
    EXPECT_NEAR (r.voice->getReleaseLevelVol(), 1.0 - 10.0 / 4410.0, 1e-6);
    // Releasing the note touches the volume envelope only; the modulation envelope stays in decay
    // at its own position.
    EXPECT_EQ (r.voice->getModEnvelopeStage(), WavetableVoice::decayStage);
    EXPECT_EQ (r.voice->getModEnvelopeCounter(), 10);
}

TEST (Envelope, ModEnvelopeHoldsItsSustainDuringTheVolumeRelease)
{
    VoiceRig r;
    r.voice->setSustainLevel (0.3f, modulation);
    r.noteOn (60);
    tick (*r.voice, volume, 400);
    tick (*r.voice, modulation, 400);
    r.release();

    // 300 ticks outlast the 177 of the default release, so the hold is also checked after the
    // volume envelope has finished.
    for (int k = 0; k < 300; ++k)
    {
        r.voice->nextEnvelopeValue (volume);
        ASSERT_EQ (r.voice->nextEnvelopeValue (modulation), 0.3f);
    }
    EXPECT_EQ (r.voice->getModEnvelopeStage(), WavetableVoice::sustainStage);
}

TEST (Envelope, RetriggerFadesTheOldLevelOutOver88SamplesWhileTheAttackRestarts)
{
    VoiceRig r;
    r.voice->setSustainLevel (0.8f, volume);
    r.noteOn (60);
    tick (*r.voice, volume, 400);

    r.noteOn (64); // retrigger: the framework's stop takes the old level for the declick
    EXPECT_EQ (r.voice->getReleaseLevelVol(), 0.8f);
    // The fade has a counter separate from the envelope's, so the old level can run out while the
    // new attack starts at 0. 88 samples are about 2 ms at 44100 Hz.
    EXPECT_EQ (r.voice->getDeclickCounter(), 88);
    EXPECT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::attackStage);
    EXPECT_EQ (r.voice->getVolumeEnvelopeCounter(), 0);

    // The first value is the full old level 0.8, and each later one is 0.8 / 88 lower.
    for (int k = 88; k >= 1; --k)
        ASSERT_FLOAT_EQ (r.voice->nextDeclickLevel(), 0.8f * (float) k / 88.0f) << k;
    EXPECT_EQ (r.voice->nextDeclickLevel(), 0.0f);
    EXPECT_EQ (r.voice->nextEnvelopeValue (volume), 0.0f);
}

TEST (Envelope, LegatoKeepsTheEnvelopeAndHasNoDeclick)
{
    VoiceRig r;
    r.voice->setSustainLevel (0.8f, volume);
    r.voice->setRetriggerLegato (1.0f);
    r.noteOn (60);
    tick (*r.voice, volume, 400);
    // 100 ticks leave the modulation envelope inside its 177-value attack, where a restart would
    // be visible as a counter back at 0.
    tick (*r.voice, modulation, 100);
    const int modCounter = r.voice->getModEnvelopeCounter();

    r.noteOn (64);
    EXPECT_EQ (r.voice->getDeclickCounter(), 0);
    EXPECT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::sustainStage);
    EXPECT_EQ (r.voice->nextEnvelopeValue (volume), 0.8f);
    EXPECT_EQ (r.voice->getModEnvelopeCounter(), modCounter);
}

TEST (Envelope, LegatoFromReleaseResumesTheAttackAtTheLevelReached)
{
    VoiceRig r;
    r.voice->setAttackTime (100.0f, volume);
    r.voice->setReleaseTime (100.0f, volume);
    r.voice->setRetriggerLegato (1.0f);
    r.noteOn (60);
    // The whole 100 ms attack, 4411 values, plus ten of a decay that is flat at sustain 1, so the
    // release starts from 1.
    tick (*r.voice, volume, 4411 + 10);
    r.release();
    tick (*r.voice, volume, 2205); // the release line is at 0.5 now

    r.noteOn (64);
    EXPECT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::attackStage);
    const float resumed = r.voice->nextEnvelopeValue (volume);
    // The resumed attack may sit up to three of its steps of 1 / 4410 away from the exact level.
    EXPECT_NEAR (resumed, 0.5, 3.0 / 4410.0);
    // One step further up shows that the level rises at the normal attack slope.
    EXPECT_NEAR (r.voice->nextEnvelopeValue (volume), resumed + 1.0f / 4410.0f, 1e-6);
}

TEST (Envelope, LegatoNoteOnTheLastReleaseTickStillSounds)
{
    VoiceRig r;
    r.voice->setRetriggerLegato (1.0f);
    r.noteOn (60);
    tick (*r.voice, volume, 400);
    r.release();
    tick (*r.voice, volume, 176); // 4 ms release: its 177th value, 0, is the next tick

    r.noteOn (64); // the framework's restart takes that tick
    EXPECT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::attackStage);
    EXPECT_EQ (r.voice->nextEnvelopeValue (volume), 0.0f);
    EXPECT_EQ (r.voice->nextEnvelopeValue (volume), 1.0f / 176.0f);

    // The second half of the block lies well past the 177-value attack, so the note must be at
    // full level there and still own the voice.
    const auto out = r.render (2048);
    EXPECT_GE (r.voice->getCurrentlyPlayingNote(), 0);
    EXPECT_GT (out.getMagnitude (0, 1024, 1024), 0.2f);
}

TEST (Envelope, StopWithoutTailOffLeavesAGlideOriginAndTheNextNoteDeclicksFromIt)
{
    VoiceRig r;
    r.voice->setSustainLevel (0.8f, volume);
    r.noteOn (60);
    tick (*r.voice, volume, 400);

    // Switching the tab off ends the note at once, yet its last level of 0.8 must survive for the
    // next note's fade.
    r.voice->setTabOn (0.0f);
    EXPECT_LT (r.voice->getCurrentlyPlayingNote(), 0);
    r.voice->setTabOn (1.0f);

    r.noteOn (62);
    EXPECT_EQ (r.voice->getDeclickCounter(), 88);
    EXPECT_FLOAT_EQ (r.voice->nextDeclickLevel(), 0.8f);
}

TEST (Envelope, ShortenedAttackGivesOneValueAboveOneThenAdvances)
{
    VoiceRig r;
    r.voice->setAttackTime (100.0f, volume);
    r.noteOn (60);
    // The counter now stands at 200 of 4410. Against the new length of 176 it is already past the
    // end, giving 200 / 176 = 1.136 once before decay takes over.
    tick (*r.voice, volume, 200);

    r.voice->setAttackTime (4.0f, volume);
    EXPECT_FLOAT_EQ (r.voice->nextEnvelopeValue (volume), 200.0f / 176.0f);
    EXPECT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::decayStage);
}

TEST (Envelope, StagesShorterThanASampleCountAsOneSample)
{
    // At 100 Hz 4 ms is 0.4 samples.
    VoiceRig r (100.0);
    r.voice->setSustainLevel (0.5f, volume);
    r.noteOn (60);

    // Every stage is raised to one sample and so gives two values: 0 and 1 for attack, 1 and 0.5
    // for decay, then sustain.
    const float expected[] { 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f };
    for (float e : expected)
        EXPECT_EQ (r.voice->nextEnvelopeValue (volume), e);

    r.release();
    EXPECT_EQ (r.voice->nextEnvelopeValue (volume), 0.5f);
    EXPECT_EQ (r.voice->nextEnvelopeValue (volume), 0.0f);
    EXPECT_EQ (r.voice->getVolumeEnvelopeStage(), WavetableVoice::doneStage);
}
