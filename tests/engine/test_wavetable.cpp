/*
 * Checks the wavetable classes directly, without rendering a voice: table lengths, stored entries,
 * interpolated reads, the morph between waveforms, and how a sound passes its rate to the set it
 * holds. Expected values come from the fixture's formulas or from literals worked out by hand. The
 * reference tables have 4410 entries, so the comparisons with them need a set at 44100 Hz. Each
 * test builds its own objects, so the tests can run in any order.
 */
#include "test_voice_fixture.h"

using namespace voicetest;

namespace
{
struct TableCase
{
    WavetableSet::TableIndex index;
    Wave wave;
};

// Pairs each table index with the formula it must match, so a table stored in the wrong slot shows
// up as a value mismatch.
const TableCase tableCases[] { { WavetableSet::SIN, Wave::sine },
                               { WavetableSet::SQUARE, Wave::square },
                               { WavetableSet::SAW, Wave::saw },
                               { WavetableSet::TRI, Wave::triangle } };
} // namespace

TEST (Wavetable, LengthIsATenthOfTheIntegerRate)
{
    // The fraction of the rate is dropped and the division by ten rounds down: 22050.9 gives
    // 22050, then 2205. A rate of 9.9 gives 9, then 0, so a positive rate can still produce empty
    // tables.
    const std::pair<double, int> cases[] { { 44100.0, 4410 }, { 48000.0, 4800 }, { 22050.9, 2205 }, { 9.9, 0 } };

    for (auto [rate, length] : cases)
    {
        EXPECT_EQ (Wavetable::lengthForSampleRate (rate), length) << rate;
        WavetableSet set (rate);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ (set.getTable (t)->getLength(), length) << rate;
    }
}

TEST (Wavetable, EntriesFollowTheirFormulasAt44100)
{
    WavetableSet set (44100.0);
    const auto* sine = set.getTable (WavetableSet::SIN);
    const auto* square = set.getTable (WavetableSet::SQUARE);
    const auto* saw = set.getTable (WavetableSet::SAW);
    const auto* tri = set.getTable (WavetableSet::TRI);

    // A quarter cycle is 1102.5 entries, so 1102 and 3307 lie half an entry from the middle of the
    // square's two halves, where the power term all but vanishes and the values are close to 1 and
    // -1. At entry 0 that term is (-1)^40 = 1, so the square starts at exactly 0.
    EXPECT_DOUBLE_EQ (sine->getValueAtIndex (1102), std::sin (twoPi * 1102.0 / 4410.0));
    EXPECT_DOUBLE_EQ (saw->getValueAtIndex (0), 1.0);
    EXPECT_NEAR (saw->getValueAtIndex (2205), 0.0, 1e-15);
    EXPECT_EQ (tri->getValueAtIndex (2205), -1.0);
    EXPECT_EQ (tri->getValueAtIndex (0), 1.0);
    EXPECT_EQ (square->getValueAtIndex (0), 0.0);
    EXPECT_DOUBLE_EQ (square->getValueAtIndex (1102), 1.0 - std::pow (4.0 * 1102.0 / 4410.0 - 1.0, 40));
    EXPECT_DOUBLE_EQ (square->getValueAtIndex (3307), std::pow (4.0 * 3307.0 / 4410.0 - 3.0, 40) - 1.0);

    for (auto c : tableCases)
    {
        const auto ref = referenceTable (c.wave, 4410);
        // A step of 7 divides 4410 evenly and also lands on 2205, the midpoint where the triangle
        // and square formulas change branch.
        for (int i = 0; i < 4410; i += 7)
            ASSERT_NEAR (set.getTable (c.index)->getValueAtIndex (i), ref[(size_t) i], 1e-12) << i;
    }
}

TEST (Wavetable, PhaseReadsScaleByLengthMinusOneAndWrapAtTheEnd)
{
    WavetableSet set (44100.0);
    const auto* saw = set.getTable (WavetableSet::SAW);
    const auto entry = [] (int i) { return 1.0 - 2.0 * i / 4410.0; };

    EXPECT_DOUBLE_EQ (saw->getValueAtPhase (0.0), entry (0));
    EXPECT_DOUBLE_EQ (saw->getValueAtPhase (1.0), entry (4409));
    // Phase scales by 4409, not 4410, so 0.5 lands at 2204.5, halfway between two entries.
    EXPECT_DOUBLE_EQ (saw->getValueAtPhase (0.5), 0.5 * (entry (2204) + entry (2205)));

    // Past the last entry the interpolation runs toward entry 0.
    EXPECT_DOUBLE_EQ (saw->getValueAtIndex (4409.25), entry (4409) + (entry (0) - entry (4409)) * 0.25);
    // Positions outside the table give 0 and do not wrap. The saw is 1.0 at entry 0 and about
    // -0.9995 at entry 4409, so neither a wrapped nor a clamped read could pass as 0.
    EXPECT_EQ (saw->getValueAtIndex (4410.0), 0.0);
    EXPECT_EQ (saw->getValueAtIndex (-1.0), 0.0);
    EXPECT_EQ (saw->getValueAtPhase (1.5), 0.0);
}

TEST (Wavetable, MorphSegmentsAndThresholds)
{
    WavetableSet set (44100.0);
    const auto sine = referenceTable (Wave::sine, 4410);
    const auto square = referenceTable (Wave::square, 4410);
    const auto saw = referenceTable (Wave::saw, 4410);
    const auto tri = referenceTable (Wave::triangle, 4410);

    // Phase 1.0 reads the last entry itself, while 0.9999 lands near 4408.56 and blends the last
    // two.
    for (double p : { 0.0, 0.1234, 0.25, 0.6, 0.9999, 1.0 })
    {
        const double s = referenceRead (sine, p), q = referenceRead (square, p);
        const double w = referenceRead (saw, p), t = referenceRead (tri, p);

        EXPECT_NEAR (set.getValue (p, 0.0), s, 1e-12);
        EXPECT_NEAR (set.getValue (p, -0.2), s, 1e-12);
        EXPECT_NEAR (set.getValue (p, 1.0), t, 1e-12);
        EXPECT_NEAR (set.getValue (p, 1.7), t, 1e-12);
        // The blend fraction is 3 * shape minus the segment number: shape 0.5 gives 1.5 - 1 = 0.5
        // between square and saw, 0.2 gives 0.6 between sine and square, and 0.9 gives 0.7 between
        // saw and triangle.
        EXPECT_NEAR (set.getValue (p, 0.5), 0.5 * (q + w), 1e-12);
        EXPECT_NEAR (set.getValue (p, 0.2), s * 0.4 + q * 0.6, 1e-12);
        EXPECT_NEAR (set.getValue (p, 0.9), w * (1.0 - (2.7 - 2.0)) + t * (2.7 - 2.0), 1e-12);

        // Just above the decimal threshold but below a third: SQUARE-SAW segment, f clamped to 0.
        EXPECT_NEAR (set.getValue (p, 0.33333333333332), q, 1e-12);
        // Just below the threshold: still SIN-SQUARE, almost all SQUARE.
        const double f = 3.0 * 0.3333333333332;
        EXPECT_NEAR (set.getValue (p, 0.3333333333332), s * (1.0 - f) + q * f, 1e-12);
        // Between the second decimal threshold and two thirds: SAW-TRI with f clamped to 0.
        EXPECT_NEAR (set.getValue (p, 0.66666666666665), w, 1e-12);
    }
}

TEST (Wavetable, MixTablesClampsTheFractionAndSilencesUnknownTables)
{
    WavetableSet set (44100.0);
    const auto sine = referenceTable (Wave::sine, 4410);
    const auto saw = referenceTable (Wave::saw, 4410);
    const double p = 0.3;

    EXPECT_NEAR (set.mixTables (0, 2, p, 0.25), 0.75 * referenceRead (sine, p) + 0.25 * referenceRead (saw, p), 1e-12);
    EXPECT_NEAR (set.mixTables (0, 2, p, 3.0), referenceRead (saw, p), 1e-12);
    EXPECT_NEAR (set.mixTables (0, 2, p, -1.0), referenceRead (sine, p), 1e-12);
    // An index with no table adds 0 but keeps its weight, so the valid table stays at half level
    // and is not scaled up to fill the gap.
    EXPECT_NEAR (set.mixTables (0, 7, p, 0.5), 0.5 * referenceRead (sine, p), 1e-12);
    EXPECT_NEAR (set.mixTables (-1, 2, p, 0.5), 0.5 * referenceRead (saw, p), 1e-12);
}

TEST (Wavetable, SetAtRateZeroIsSilentUntilARateArrives)
{
    WavetableSet set (0.0);
    EXPECT_FALSE (set.isReady());
    EXPECT_EQ (set.getValue (0.25, 0.0), 0.0);
    EXPECT_EQ (set.getTable (0)->getLength(), 0);

    set.setSampleRate (44100.0);
    EXPECT_TRUE (set.isReady());
    EXPECT_NEAR (set.getValue (0.25, 0.0), referenceRead (referenceTable (Wave::sine, 4410), 0.25), 1e-12);

    // Setting the same rate again must leave the set ready.
    set.setSampleRate (44100.0);
    EXPECT_TRUE (set.isReady());

    set.setSampleRate (48000.0);
    EXPECT_TRUE (set.isReady());
    EXPECT_EQ (set.getTable (3)->getLength(), 4800);

    // A negative rate takes a filled set back to the silent state it had at rate 0.
    set.setSampleRate (-1.0);
    EXPECT_FALSE (set.isReady());
    EXPECT_EQ (set.getValue (0.25, 0.0), 0.0);
}

TEST (Wavetable, TableWithoutRateKeepsItsDataButReadsZero)
{
    Wavetable table (Wavetable::generateSaw, 44100.0);
    EXPECT_DOUBLE_EQ (table.getValueAtIndex (0), 1.0);

    // Entry 0 read 1.0 just before, so the 0 below comes from the missing rate and not from the
    // waveform.
    table.setSampleRate (0.0);
    EXPECT_EQ (table.getLength(), 0);
    EXPECT_EQ (table.getValueAtIndex (0), 0.0);
    EXPECT_EQ (table.getSampleRate(), 0.0);

    Wavetable empty (Wavetable::generateSine, 0.0);
    EXPECT_FALSE (empty.isReady());
    EXPECT_EQ (empty.getValueAtPhase (0.5), 0.0);
}

TEST (Wavetable, SoundAppliesToEveryChannelAndNotes0To127AndHoldsTheSet)
{
    // The sound takes a counted reference to the set, and the count of 1 shows it is the sole
    // owner. The raw pointer is therefore usable only while the sound lives.
    auto* set = new WavetableSet (0.0);
    juce::SynthesiserSound::Ptr sound (new WavetableSound (set, 44100.0));
    auto* wavetableSound = static_cast<WavetableSound*> (sound.get());

    EXPECT_TRUE (set->isReady());
    EXPECT_EQ (set->getReferenceCount(), 1);
    EXPECT_EQ (set->getTable (0)->getReferenceCount(), 1);

    EXPECT_TRUE (sound->appliesToNote (0));
    EXPECT_TRUE (sound->appliesToNote (127));
    EXPECT_FALSE (sound->appliesToNote (128));
    EXPECT_FALSE (sound->appliesToNote (-1));
    // 0 and 99 lie outside the MIDI channels 1 to 16, so the sound does no range check on channels
    // as it does on notes.
    for (int ch : { 0, 1, 16, 99 })
        EXPECT_TRUE (sound->appliesToChannel (ch));

    // A rate given to the sound must reach the tables of its set: 22050 / 10 = 2205 entries.
    wavetableSound->setSampleRate (22050.0);
    EXPECT_EQ (wavetableSound->getSampleRate(), 22050.0);
    EXPECT_EQ (set->getTable (1)->getLength(), 2205);

    // A sound built at rate 0 leaves the set as it is.
    auto* other = new WavetableSet (0.0);
    // This sound lives on the stack, so no counted pointer may hold it: releasing the last
    // reference would delete it.
    WavetableSound idle (other, 0.0);
    EXPECT_FALSE (other->isReady());
    EXPECT_EQ (idle.getWavetableSet(), other);
}
