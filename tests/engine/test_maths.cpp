/*
 * Checks the free functions of EngineMaths.h one by one against hand-worked values. They cover
 * MIDI scaling, filter Q, durations in samples, smoothing, clamping, range wrapping and skew.
 * Comparisons are exact where a result must hit an end point or a whole count, and use a tolerance
 * where rounding is expected. Range wrapping gets the closest look, including a comparison with a
 * plain loop that moves one span at a time.
 */
#include "EngineMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

TEST (EngineMaths, PitchWheelIsExactAtCentreAndEnds)
{
    // Away from the centre the values follow (2 * v - 16383) / 16383, which would give 1 / 16383
    // at 8192. The centre must be exactly 0, or a resting wheel would detune.
    EXPECT_EQ (pitchWheelToBend (8192), 0.0);
    EXPECT_EQ (pitchWheelToBend (0), -1.0);
    EXPECT_EQ (pitchWheelToBend (16383), 1.0);
    EXPECT_EQ (pitchWheelToBend (20000), 1.0);
    EXPECT_EQ (pitchWheelToBend (-7), -1.0);
    // Next to the centre the law is not symmetric.
    EXPECT_DOUBLE_EQ (pitchWheelToBend (8191), -1.0 / 16383.0);
    // 2 * 8193 - 16383 = 3, while 8191 gives -1: one step up bends three times as far as one step
    // down.
    EXPECT_DOUBLE_EQ (pitchWheelToBend (8193), 3.0 / 16383.0);
}

TEST (EngineMaths, MidiValueToUnitClamps)
{
    EXPECT_EQ (midiValueToUnit (-5), 0.0f);
    EXPECT_EQ (midiValueToUnit (200), 1.0f);
    EXPECT_EQ (midiValueToUnit (64), (float) (64.0 / 127.0));
}

TEST (EngineMaths, FilterQFromResonance)
{
    EXPECT_NEAR (passFilterQ (0.0), 1.0 / std::sqrt (2.0), 1e-15);
    EXPECT_NEAR (passFilterQ (1.0), 6.9571067811865475, 1e-12);
    EXPECT_NEAR (bandFilterQ (0.0), 0.5 / std::sqrt (2.0), 1e-15);
    // (1.25 + 0.7071) * 0.5 = 0.97855; the pass filters use 6.25 in place of 1.25 and are not
    // halved.
    EXPECT_NEAR (bandFilterQ (1.0), 0.97855339059327375, 1e-12);
}

TEST (EngineMaths, TimesAndCycles)
{
    // Fractions of a sample are dropped, not rounded up: 4 ms is 176.4 samples and gives 176.
    EXPECT_EQ (msToSamples (4, 44100.0), 176);
    EXPECT_EQ (msToSamples (2, 44100.0), 88);
    EXPECT_EQ (msToSamples (1, 22050.5), 22);
    // The first argument counts half beats: at 120 beats per minute a beat lasts 0.5 s, so 2 gives
    // 22050 samples.
    EXPECT_DOUBLE_EQ (syncedCycleSamples (2.0, 120.0, 44100.0), 22050.0);  // one beat
    EXPECT_DOUBLE_EQ (syncedCycleSamples (16.0, 120.0, 44100.0), 176400.0); // eight beats

    EXPECT_NEAR (cycleSamplesForNote (69, 0, 0, 44100.0), 44100.0 / 440.0, 1e-9);
    EXPECT_NEAR (cycleSamplesForNote (33, 0, 0, 48000.0), 48000.0 / 55.0, 1e-9);
    const double middleC = 440.0 * std::pow (2.0, -9.0 / 12.0);
    EXPECT_NEAR (cycleSamplesForNote (60, 0, 0, 44100.0), 44100.0 / middleC, 1e-9);
    EXPECT_NEAR (cycleSamplesForNote (60, 0, 0, 44100.0), 168.56, 0.005);
    // Semitones and detune add to the note.
    EXPECT_NEAR (cycleSamplesForNote (57, 12, 0, 44100.0), 44100.0 / 440.0, 1e-9);
    EXPECT_NEAR (cycleSamplesForNote (69, 0, 0.5, 44100.0), 44100.0 / (440.0 * std::pow (2.0, 0.5 / 12.0)), 1e-9);

    EXPECT_DOUBLE_EQ (ratioOf (4.0, 2.0), 0.5);
}

TEST (EngineMaths, SmoothTowardsIsOnePoleStep)
{
    float current = 0.0f;
    // A divisor of 0 leaves the value where it is, with no division. Otherwise the variable itself
    // moves by its distance to the target divided by the count: 0, 0.25, 0.4375.
    EXPECT_EQ (smoothTowards (current, 1.0f, 0), 0.0f);
    EXPECT_EQ (current, 0.0f);
    EXPECT_EQ (smoothTowards (current, 1.0f, 4), 0.25f);
    EXPECT_EQ (smoothTowards (current, 1.0f, 4), 0.25f + 0.75f / 4.0f);
}

TEST (EngineMaths, ClampValue)
{
    EXPECT_EQ (clampValue (0.0, 0.0, 1.0), 0.0);
    EXPECT_EQ (clampValue (-1.0, 0.0, 1.0), 0.0);
    EXPECT_EQ (clampValue (2.0, 0.0, 1.0), 1.0);
    EXPECT_EQ (clampValue (0.3, 0.0, 1.0), 0.3);
    // NaN fails both comparisons and comes through unchanged, unlike in wrapIntoRange, which
    // returns the lower bound for it.
    EXPECT_TRUE (std::isnan (clampValue (std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0)));
}

TEST (EngineMaths, WrapIntoRangeKeepsUpperEnd)
{
    struct Case { double v, lo, hi, expected; };
    // Both ends belong to the range, so 1 in 0..1 stays 1. Outside it the span is added or taken
    // away: 450 - 399.9 = 50.1. An empty span returns the bound.
    const Case cases[] = {
        { 1.0, 0.0, 1.0, 1.0 },       { -0.25, 0.0, 1.0, 0.75 },   { 2.5, 0.0, 1.0, 0.5 },
        { 5.0, 3.0, 3.0, 3.0 },       { 10.0, 16.0, 20000.0, 19994.0 }, { 20010.0, 16.0, 20000.0, 26.0 },
        { 0.05, 0.1, 400.0, 399.95 }, { 450.0, 0.1, 400.0, 50.1 },  { 0.0, 0.0, 1.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (wrapIntoRange (c.v, c.lo, c.hi), c.expected, 1e-9) << c.v << " in " << c.lo << ".." << c.hi;
}

TEST (EngineMaths, WrapIntoRangeFarOutsideEndsWhereTheStepsWould)
{
    // Whole multiples of the span end on the side they came from: 3 steps down to 1 and stops,
    // while -3 steps up to 0. A plain modulo would send both to the same end.
    EXPECT_EQ (wrapIntoRange (3.0, 0.0, 1.0), 1.0);
    EXPECT_EQ (wrapIntoRange (59968.0, 16.0, 20000.0), 20000.0);
    EXPECT_EQ (wrapIntoRange (-3.0, 0.0, 1.0), 0.0);
    // The zero must be positive; a remainder of a negative number could yield -0.0.
    EXPECT_FALSE (std::signbit (wrapIntoRange (-3.0, 0.0, 1.0)));
    EXPECT_EQ (wrapIntoRange (-39952.0, 16.0, 20000.0), 16.0);

    // Against the definition, one span at a time, on values where every step is exact: whole
    // multiples of the span beyond either end, and points between them.
    auto stepwise = [] (double v, double lo, double hi)
    {
        while (v < lo)
            v += hi - lo;
        while (v > hi)
            v -= hi - lo;
        return v;
    };

    const std::pair<double, double> ranges[] = { { 0.0, 1.0 }, { 16.0, 20000.0 }, { -1.0, 1.0 }, { 0.0, 3.0 } };

    for (const auto& [lo, hi] : ranges)
        for (int k = -40; k <= 40; ++k)
            for (double fraction : { 0.0, 0.25, 0.5, 0.75 })
            {
                // Quarter fractions of these spans are exact in binary, so the loop gathers no
                // rounding error and exact equality is a fair demand.
                const double v = lo + ((double) k + fraction) * (hi - lo);
                const double wrapped = wrapIntoRange (v, lo, hi);
                EXPECT_EQ (wrapped, stepwise (v, lo, hi)) << v << " in " << lo << ".." << hi;
                EXPECT_EQ (std::signbit (wrapped), std::signbit (stepwise (v, lo, hi))) << v;
            }
}

TEST (EngineMaths, WrapIntoRangeTerminatesFarAway)
{
    // Adding the span no longer moves such values, so plain loops would never end.
    const double far = wrapIntoRange (1.0e30, 0.1, 400.0);
    EXPECT_GE (far, 0.1);
    EXPECT_LE (far, 400.0);
    // Infinity and NaN have no place in the range and fall back to the lower bound, as do reversed
    // bounds, where the first argument counts as lower.
    EXPECT_EQ (wrapIntoRange (std::numeric_limits<double>::infinity(), 0.0, 1.0), 0.0);
    EXPECT_EQ (wrapIntoRange (std::numeric_limits<double>::quiet_NaN(), 16.0, 20000.0), 16.0);
    EXPECT_EQ (wrapIntoRange (0.5, 1.0, 0.0), 1.0); // reversed bounds
    EXPECT_NEAR (wrapIntoRange (7.25, 0.0, 1.0), 0.25, 1e-12);
    EXPECT_NEAR (wrapIntoRange (-3.75, 0.0, 1.0), 0.25, 1e-12);
}

TEST (EngineMaths, SkewPutsCentreInTheMiddle)
{
    // The skew solves p^skew = 0.5 for the centre's linear position p = 0.875 / 3.875 = 0.2258, so
    // it is ln(0.5) / ln(0.2258) = 0.4658.
    const float skew = skewForCentre (1.0f, 0.125f, 4.0f);
    EXPECT_NEAR (skew, 0.4658006f, 1e-6f);
    EXPECT_NEAR (std::pow ((1.0 - 0.125) / (4.0 - 0.125), (double) skew), 0.5, 1e-6);
}
