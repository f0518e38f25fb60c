/*
 * Keeps an LFO's settings and its running phase. The setters bring values into range and store
 * them in atomics; readBlock() gathers them into one snapshot for modulation, and advance() moves
 * the phase on by the samples rendered. Both get the cycle length from cycleSamples(), where 0
 * means that there is no usable rate.
 */
#include "LFO.h"

#include "EngineMaths.h"
#include "Wavetable.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

double LFO::cycleSamples() const noexcept
{
    const double rate = sampleRate.load (relaxed);

    if (tempoSync.load (relaxed))
    {
        // One half-beat at 120 bpm and 48000 Hz lasts 12000 samples. A tempo or length of 0 gives
        // a period of 0 instead of a division by zero.
        const double tempo = bpm.load (relaxed);
        const float length = noteLength.load (relaxed);

        if (tempo > 0.0 && length > 0.0f)
            return velmora::syncedCycleSamples ((double) length, tempo, rate);

        return 0.0;
    }

    const float rateHz = freeRate.load (relaxed);
    return rateHz > 0.0f ? rate / (double) rateHz : 0.0;
}

LFO::Block LFO::readBlock() const noexcept
{
    Block b;
    b.set = wavetableSet;
    b.running = sampleRate.load (relaxed) > 0.0 && wavetableSet != nullptr;
    // Stays true once any set has been given, even if the current pointer is null again.
    b.readable = setHandedOver;
    b.period = cycleSamples();
    b.periodAsFloat = (float) b.period;
    b.morph = WavetableSet::morphFor ((double) shape.load (relaxed));

    if (wavetableSet != nullptr)
        b.reader = wavetableSet->readerFor (b.morph);
    b.phaseOffset = phaseOffset.load (relaxed);
    b.amount = (double) amount.load (relaxed);
    return b;
}

void LFO::advance (int numSamples) noexcept
{
    if (! (sampleRate.load (relaxed) > 0.0))
        return;

    const double period = cycleSamples();

    // With a period of 0 the phase holds its place. Otherwise it is turned into samples, moved on
    // and turned back: phase 0.5 of 12000 plus 600 samples gives 0.55.
    if (period > 0.0)
    {
        if (tempoSync.load (relaxed))
        {
            const float advanced = (float) period * phase + (float) numSamples;
            phase = (float) ((double) advanced / period);
        }
        else
        {
            phase = (float) (((double) phase * period + (double) numSamples) / period);
        }
    }

    phase = (float) velmora::wrapPhase ((double) phase);
}

double LFO::modulate (double value, double min, double max, bool on, bool inverse) noexcept
{
    if (! on)
        return value;

    // Takes a fresh snapshot at each call; only the width of the range is passed on, not its ends.
    return modulate (readBlock(), value, max - min, inverse);
}

void LFO::setWavetableSet (const WavetableSet* set) noexcept
{
    wavetableSet = set;

    if (set != nullptr)
        setHandedOver = true;
}

void LFO::setFrequency (float hz) noexcept
{
    // Wraps rather than clamps: 401 Hz comes out near 1.1 Hz.
    freeRate.store ((float) velmora::wrapIntoRange ((double) hz, (double) 0.1f, 400.0), relaxed);
}

float LFO::noteLengthFor (int group, int variant) noexcept
{
    static constexpr float variants[] { 1.0f, 0.75f, 0.6666667f, 0.5f, 0.33333334f };
    const float f = variant >= 0 && variant < 5 ? variants[variant] : 0.0f;
    // In half-beats: groups 0, 1 and 2 give 16, 4 and 1, scaled by the variant. An unknown variant
    // gives 0, which stops the synced cycle.
    return (float) std::pow (2.0, 2.0 * (2.0 - (double) group)) * f;
}

void LFO::divisionToNoteLength (float divisionValue, int& group, int& variant) noexcept
{
    // Clamping before the truncation limits trunc(value) to 1..15 and keeps it defined for any float.
    const int division = (int) velmora::clampSetting (divisionValue, 1.0f, 15.0f);
    // Division 8 gives i = 7, so group 1 and variant 2: 4 * 2/3, about 2.67 half-beats. NaN ends
    // up as 15.
    const int i = division - 1;
    group = i / 5;
    variant = i - 5 * group;
}

void LFO::setNoteLength (int group, int variant) noexcept
{
    noteGroup.store (group, relaxed);
    noteVariant.store (variant, relaxed);
    // cycleSamples() reads only this finished length, so it cannot combine a new group with an old
    // variant.
    noteLength.store (noteLengthFor (group, variant), relaxed);
}

void LFO::setPhaseOffset (float offset) noexcept
{
    phaseOffset.store ((float) velmora::wrapPhase ((double) offset), relaxed);
}

void LFO::setAmount (float newAmount) noexcept
{
    amount.store (velmora::clampSetting (newAmount, 0.0f, 1.0f), relaxed);
}

void LFO::setShape (float newShape) noexcept
{
    shape.store (velmora::clampSetting (newShape, 0.0f, 1.0f), relaxed);
}

void LFO::setBPM (double newBpm) noexcept
{
    // Negative values and NaN fail the test and leave the old tempo in place.
    if (newBpm >= 0.0)
        bpm.store (newBpm, relaxed);
}

void LFO::setSampleRate (double newRate) noexcept
{
    if (newRate != sampleRate.load (relaxed) && newRate >= 0.0)
        sampleRate.store (newRate, relaxed);
}
