/*
 * Reads an LFO sample by sample and compares phase and value with a reference table and with
 * periods worked out in samples. A read returns the value at the current phase plus offset and
 * then moves the phase on by one over the period, so a test that predicts a value must take the
 * phase before the read. The period comes from the free rate in Hz or, with tempo sync, from note
 * length and tempo.
 */
#include "test_voice_fixture.h"

#include "LFO.h"

using namespace voicetest;

namespace
{
// The set is declared before the LFO that is given its address, so it is constructed first and
// destroyed last.
struct LfoRig
{
    LfoRig()
    {
        lfo.setSampleRate (44100.0);
        lfo.setWavetableSet (&set);
        lfo.setAmount (1.0f);
    }

    WavetableSet set { 44100.0 };
    LFO lfo;
};
} // namespace

TEST (LFO, FreeRateAdvancesOneOverPeriodPerRead)
{
    LfoRig r;
    r.lfo.setFrequency (1.0f);

    r.lfo.getNextValue();
    EXPECT_NEAR (r.lfo.getPhase(), 1.0 / 44100.0, 1e-9);

    // Starts at 1 because one read has been made already: 11025 reads in all are a quarter of the
    // 44100-sample period.
    for (int i = 1; i < 11025; ++i)
        r.lfo.getNextValue();
    EXPECT_NEAR (r.lfo.getPhase(), 0.25, 1e-4);

    // The value returned is the one before the advance: here the quarter cycle of the sine.
    const auto sine = referenceTable (Wave::sine, 4410);
    const double expected = referenceRead (sine, (double) r.lfo.getPhase());
    EXPECT_NEAR (r.lfo.getNextValue(), expected, 1e-6);

    for (int i = 11026; i < 44100; ++i)
        r.lfo.getNextValue();
    const double cyclePos = r.lfo.getPhase();
    // After 44100 reads the cycle is complete, but rounding may leave the phase just above 0 or
    // just below 1.
    EXPECT_TRUE (cyclePos < 1e-3 || cyclePos > 1.0 - 1e-3) << cyclePos;
}

TEST (LFO, TempoPeriodIsTheNoteLengthAtTheTempo)
{
    // 120 BPM at 44100 Hz: division 9 lasts one beat, 22050 samples; division 1 eight beats.
    const std::pair<float, double> cases[] { { 9.0f, 22050.0 }, { 1.0f, 176400.0 }, { 11.0f, 11025.0 }, { 15.0f, 22050.0 / 6.0 } };

    // Division 11 lasts half a beat and division 15 a sixth of one, 3675 samples.
    for (auto [division, period] : cases)
    {
        LfoRig r;
        r.lfo.setTempoSync (true);
        r.lfo.setBPM (120.0);
        int group = 0, variant = 0;
        LFO::divisionToNoteLength (division, group, variant);
        r.lfo.setNoteLength (group, variant);

        r.lfo.getNextValue();
        EXPECT_NEAR (r.lfo.getPhase(), 1.0 / period, 1e-6 / period) << division;

        r.lfo.resetPhase();
        // Takes whole samples only: for 3675 a quarter is 918, which gives a phase of 0.2498
        // rather than 0.25.
        r.lfo.advance ((int) (period / 4.0));
        EXPECT_NEAR (r.lfo.getPhase(), std::floor (period / 4.0) / period, 1e-6) << division;
    }
}

TEST (LFO, FifteenDivisionsAndTheirLimit)
{
    // Lengths in half beats, so the 2 of division 9 is one beat. They run from longest to shortest
    // in three groups of five.
    const float lengths[] { 16.0f, 12.0f, 10.666667f, 8.0f, 5.3333335f, 4.0f, 3.0f, 2.6666667f,
                            2.0f, 1.3333334f, 1.0f, 0.75f, 0.6666667f, 0.5f, 0.33333334f };

    for (int d = 1; d <= 15; ++d)
    {
        int group = 0, variant = 0;
        // The added 0.7 must be dropped; rounding would pick the next division.
        LFO::divisionToNoteLength ((float) d + 0.7f, group, variant);
        EXPECT_EQ (group, (d - 1) / 5);
        EXPECT_FLOAT_EQ (LFO::noteLengthFor (group, variant), lengths[d - 1]) << d;
    }

    int group = 0, variant = 0;
    // Values below 1 select the first division and values above 15 the last.
    LFO::divisionToNoteLength (0.5f, group, variant);
    EXPECT_FLOAT_EQ (LFO::noteLengthFor (group, variant), 16.0f);
    LFO::divisionToNoteLength (200.0f, group, variant);
    EXPECT_FLOAT_EQ (LFO::noteLengthFor (group, variant), 0.33333334f);
    LFO::divisionToNoteLength (-3.0f, group, variant);
    EXPECT_FLOAT_EQ (LFO::noteLengthFor (group, variant), 16.0f);

    // A variant outside its group yields length 0 instead of reading past the table.
    EXPECT_EQ (LFO::noteLengthFor (1, 7), 0.0f);
}

TEST (LFO, FrequencyWrapsInto0_1To400)
{
    // Out-of-range rates wrap around: 0.05 is 0.05 below the lower end and becomes 399.95, and 450
    // is 50 above the upper end and becomes 50.1. Both ends themselves are kept.
    const std::pair<float, float> cases[] { { 0.05f, 399.95f }, { 450.0f, 50.1f }, { 0.1f, 0.1f }, { 400.0f, 400.0f }, { 7.0f, 7.0f } };

    for (auto [in, out] : cases)
    {
        LFO lfo;
        lfo.setFrequency (in);
        EXPECT_NEAR (lfo.getFreeRate(), out, 1e-4) << in;
    }
}

TEST (LFO, AmountZeroIsSilentButStillAdvances)
{
    LfoRig r;
    r.lfo.setFrequency (100.0f);
    r.lfo.setAmount (0.0f);
    // With this offset the sine would read close to 1, so a zero result comes from the amount and
    // not from a zero crossing.
    r.lfo.setPhaseOffset (0.25f);

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (r.lfo.getNextValue(), 0.0);

    EXPECT_NEAR (r.lfo.getPhase(), 100.0 / 441.0, 1e-5);
}

TEST (LFO, FirstValueAfterResetIsTheWaveAtThePhaseOffset)
{
    LfoRig r;
    r.lfo.setFrequency (3.0f);
    r.lfo.setPhaseOffset (0.25f);
    // Moves the phase away from 0 so that the reset has something to undo.
    r.lfo.getNextValue();
    r.lfo.resetPhase();

    const double expected = referenceRead (referenceTable (Wave::sine, 4410), 0.25);
    EXPECT_NEAR (r.lfo.getNextValue(), expected, 1e-9);
    EXPECT_NEAR (expected, 1.0, 1e-3);

    // Shape 1 is the triangle; offset 1.25 wraps to 0.25.
    r.lfo.setShape (1.0f);
    r.lfo.setPhaseOffset (1.25f);
    r.lfo.resetPhase();
    EXPECT_NEAR (r.lfo.getNextValue(), referenceRead (referenceTable (Wave::triangle, 4410), 0.25), 1e-9);
}

TEST (LFO, WithoutHandOverItReadsZeroButAdvances)
{
    LfoRig r;
    r.lfo.setFrequency (100.0f);
    r.lfo.clearWavetableSet();

    EXPECT_EQ (r.lfo.getNextValue(), 0.0);
    EXPECT_NEAR (r.lfo.getPhase(), 1.0 / 441.0, 1e-7);

    // With a set but no sample rate there is no period, so the phase stands still as well.
    LFO noRate;
    noRate.setWavetableSet (&r.set);
    noRate.setFrequency (100.0f);
    noRate.setAmount (1.0f);
    EXPECT_EQ (noRate.getNextValue(), 0.0);
    EXPECT_EQ (noRate.getPhase(), 0.0f);
}

TEST (LFO, TempoModeWithoutNoteLengthOrTempoStandsStill)
{
    LfoRig r;
    r.lfo.setTempoSync (true);
    r.lfo.setBPM (120.0);
    r.lfo.setPhaseOffset (0.25f);

    EXPECT_EQ (r.lfo.getNextValue(), 0.0);
    r.lfo.advance (1000);
    EXPECT_EQ (r.lfo.getPhase(), 0.0f);

    // A negative tempo is ignored and the previous one stays in force.
    r.lfo.setBPM (-5.0);
    EXPECT_EQ (r.lfo.getBPM(), 120.0);
}

TEST (LFO, ModulateAddsHalfTheRangeTimesTheValue)
{
    LfoRig a;
    a.lfo.setFrequency (5.0f);
    a.lfo.setPhaseOffset (0.3f);

    // The first read is the sine at the offset, the next one 5 / 44100 of a cycle further.
    const auto sine = referenceTable (Wave::sine, 4410);
    const double v = referenceRead (sine, 0.3), v2 = referenceRead (sine, 0.3 + 5.0 / 44100.0);
    // Half of 20000 - 16 is 9992, the swing to either side of the base. The next call has the
    // inverse flag set and subtracts.
    EXPECT_NEAR (a.lfo.modulate (1000.0, 16.0, 20000.0, true, false), 1000.0 + v * 9992.0, 1e-6 * 9992.0);
    EXPECT_NEAR (a.lfo.modulate (0.5, 0.0, 1.0, true, true), 0.5 - v2 * 0.5, 1e-6);

    const float phaseBefore = a.lfo.getPhase();
    // Switched off, modulate returns the base value and does not use up a read, so the phase stays
    // put.
    EXPECT_EQ (a.lfo.modulate (0.5, 0.0, 1.0, false, false), 0.5);
    EXPECT_EQ (a.lfo.getPhase(), phaseBefore);
}

TEST (LFO, FreeAdvanceByABlockWraps)
{
    LfoRig r;
    r.lfo.setFrequency (400.0f);
    // 512 samples at 400 Hz are 4.644 cycles, so several whole cycles must be removed in one call.
    r.lfo.advance (512);
    EXPECT_NEAR (r.lfo.getPhase(), std::fmod (512.0 * 400.0 / 44100.0, 1.0), 1e-6);
}
