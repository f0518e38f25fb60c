/*
 * Builds single-cycle waveforms at a length tied to the sample rate and reads them back with
 * linear interpolation. A set owns one table per generator and blends two of them at a shared
 * phase; the sound holds a reference to a set and passes rate changes down to it. A rate change
 * frees and refills the sample buffers without a lock, so no read may overlap it. Without a usable
 * rate, reads return 0.
 */
#include "Wavetable.h"

#include "EngineMaths.h"

#include <cmath>
#include <new>

//==============================================================================
int Wavetable::lengthForSampleRate (double rate) noexcept
{
    if (! (rate > 0.0))
        return 0;

    // A rate beyond the int range cannot be a real one; keep the conversion defined.
    const double clamped = rate < 2147483647.0 ? rate : 2147483647.0;
    // The cast comes before the division, so this is integer arithmetic: 44100 gives 4410 samples,
    // 11025 gives 1102, and a rate below 10 gives 0.
    return (int) clamped / 10;
}

Wavetable::Wavetable (Generator generatorToUse, double rate)
    : generator (generatorToUse)
{
    if (rate > 0.0)
    {
        sampleRate = rate;
        length = lengthForSampleRate (rate);
        // A failed allocation yields null instead of throwing, and the table then reads as
        // silence.
        data.reset (new (std::nothrow) double[(size_t) length + 1]());

        if (data != nullptr)
        {
            generate();
            ready = true;
        }
    }
}

void Wavetable::generate() noexcept
{
    if (generator != nullptr)
        generator (data.get(), length);

    // One entry past the cycle repeats its first, so a read need not wrap its second index.
    data[(size_t) length] = data[0];
}

void Wavetable::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;

    // Written this way so that NaN is rejected along with zero and negatives. The old samples stay
    // allocated, but clearing ready mutes them.
    if (! (newSampleRate > 0.0))
    {
        ready = false;
        return;
    }

    length = lengthForSampleRate (newSampleRate);
    // Releasing the old buffer first keeps the two from being in memory together.
    data.reset();
    data.reset (new (std::nothrow) double[(size_t) length + 1]());

    if (data != nullptr)
    {
        generate();
        ready = true;
    }
}

double Wavetable::readAt (double pos) const noexcept
{
    // The pointer needs its own test, because a failed allocation in setSampleRate leaves ready as
    // it was.
    if (! ready || data == nullptr)
        return 0.0;

    if (! (pos > -1.0 && pos < (double) length))
        return 0.0;

    const int i = (int) pos;
    const double frac = pos - (double) i;

    // Catches a table of length 0, where phase 0.5 becomes position -0.5, passes the range test
    // above and truncates to index 0.
    if (i < 0 || i > length - 1)
        return 0.0;

    const double current = data[(size_t) i];
    // The last sample interpolates towards the first: with length 4410, position 4409.5 lies
    // halfway between entries 4409 and 0.
    const double next = i + 1 < length ? data[(size_t) (i + 1)] : data[0];
    return current - (current - next) * frac;
}

double Wavetable::getValueAtPhase (double phase) const noexcept
{
    // Phase 1 lands on the last sample, not one past it, so phases 0 to 1 stay within the table.
    return readAt ((double) (length - 1) * phase);
}

double Wavetable::getValueAtIndex (double index) const noexcept
{
    return readAt (index);
}

//==============================================================================
void Wavetable::generateSine (double* d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = std::sin (juce::MathConstants<double>::twoPi * (double) i / (double) n);
}

void Wavetable::generateSquare (double* d, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // x runs from 0 to 4 over the cycle. The even, high power stays near 0 except at the ends
        // of each half, giving flat tops at 1 and -1 with rounded edges that meet at 0.
        const double x = 4.0 * (double) i / (double) n;

        if ((double) i < (double) n * 0.5)
            d[i] = 1.0 - std::pow (x - 1.0, 40.0);
        else
            d[i] = std::pow (x - 3.0, 40.0) - 1.0;
    }
}

void Wavetable::generateSaw (double* d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = 1.0 - 2.0 * (double) i / (double) n;
}

void Wavetable::generateTriangle (double* d, int n)
{
    const int half = n / 2;

    for (int i = 0; i < n; ++i)
    {
        const double x = 4.0 * (double) i / (double) n;

        // With an odd length the midpoint falls short of x = 2: for n = 5, i = 2 gives x = 1.6,
        // and x - 3 would be -1.4, outside the range.
        if (i < half)
            d[i] = 1.0 - x;
        else if (i == half)
            d[i] = -1.0;
        else
            d[i] = x - 3.0;
    }
}

//==============================================================================
WavetableSet::WavetableSet (double rate)
    : sampleRate (rate)
{
    const Wavetable::Generator generators[numTables] { Wavetable::generateSine, Wavetable::generateSquare,
                                                       Wavetable::generateSaw, Wavetable::generateTriangle };

    for (int t = 0; t < numTables; ++t)
    {
        tables[t] = new Wavetable (generators[t], rate);
        tables[t]->incReferenceCount();
    }

    ready = rate > 0.0;
    findEntries();
}

WavetableSet::~WavetableSet()
{
    for (auto*& table : tables)
    {
        if (table == nullptr)
            continue;

        table->decReferenceCount();

        if (table->getReferenceCount() <= 0)
            delete table;

        table = nullptr;
    }
}

void WavetableSet::setSampleRate (double newSampleRate)
{
    if (newSampleRate == sampleRate)
        return;

    // Dropped before the rebuild, since the cached entries point into buffers that are about to be
    // freed; findEntries collects the new ones.
    ready = false;
    uniform = false;
    sampleRate = newSampleRate;

    if (! (newSampleRate > 0.0))
        return;

    for (auto* table : tables)
        if (table != nullptr && table->getSampleRate() != newSampleRate)
            table->setSampleRate (newSampleRate);

    ready = true;
    findEntries();
}

const Wavetable* WavetableSet::getTable (int index) const noexcept
{
    return index >= 0 && index < numTables ? tables[index] : nullptr;
}

double WavetableSet::readTable (int index, double phase) const noexcept
{
    const auto* table = getTable (index);
    return table != nullptr ? table->getValueAtPhase (phase) : 0.0;
}

double WavetableSet::mixTables (int tableA, int tableB, double phase, double fraction) const noexcept
{
    if (! ready)
        return 0.0;

    // A fraction of 0.25 gives three quarters of tableA and one quarter of tableB; clamping keeps
    // both weights from going negative.
    const double f = velmora::clampValue (fraction, 0.0, 1.0);
    return readTable (tableA, phase) * (1.0 - f) + readTable (tableB, phase) * f;
}

void WavetableSet::findEntries() noexcept
{
    uniform = ready;
    length = tables[0] != nullptr ? tables[0]->getLength() : 0;

    for (int t = 0; t < numTables; ++t)
    {
        const auto* table = tables[t];
        entries[t] = table != nullptr ? table->getData() : nullptr;
        // One missing, unready, empty or differently sized table clears uniform for the whole set.
        uniform = uniform && entries[t] != nullptr && table->isReady() && table->getLength() == length && length > 0;
    }

    endIndex = (double) length;
    lastIndex = (double) (length - 1);
}

//==============================================================================
WavetableSound::WavetableSound (WavetableSet* set, double rate)
    : sampleRate (rate), wavetableSet (set)
{
    if (wavetableSet != nullptr)
    {
        wavetableSet->incReferenceCount();

        // A rate of 0 or less leaves the set at the rate it already has, whereas setSampleRate
        // below forwards such a rate and so makes the set unready.
        if (rate > 0.0)
            wavetableSet->setSampleRate (rate);
    }
}

WavetableSound::~WavetableSound()
{
    if (wavetableSet != nullptr)
    {
        wavetableSet->decReferenceCount();

        if (wavetableSet->getReferenceCount() <= 0)
            delete wavetableSet;

        wavetableSet = nullptr;
    }
}

bool WavetableSound::appliesToNote (int midiNoteNumber)
{
    return lowestNote <= midiNoteNumber && midiNoteNumber <= highestNote;
}

bool WavetableSound::appliesToChannel (int)
{
    return true;
}

void WavetableSound::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;

    if (wavetableSet != nullptr)
        wavetableSet->setSampleRate (newSampleRate);
}
