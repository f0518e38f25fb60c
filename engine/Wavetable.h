#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "EngineMaths.h"

#include <memory>

/** One generated single-cycle table, read with linear interpolation. */
class Wavetable
{
public:
    using Generator = void (*) (double* data, int length);

    Wavetable (Generator generatorToUse, double sampleRate);

    /** Regenerates the table for a new rate. A rate of 0 or below only clears `ready`. */
    void setSampleRate (double newSampleRate);

    /** Phase 0..1 over entries 0..length - 1, so phase 1 reads the last entry. */
    double getValueAtPhase (double phase) const noexcept;
    double getValueAtIndex (double index) const noexcept;

    int getLength() const noexcept { return ready ? length : 0; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isReady() const noexcept { return ready; }

    /** The entries, or nullptr when there are none; entry `length` repeats entry 0. */
    const double* getData() const noexcept { return data.get(); }

    void incReferenceCount() noexcept { ++referenceCount; }
    void decReferenceCount() noexcept { --referenceCount; }
    int getReferenceCount() const noexcept { return referenceCount; }

    /** Entries per table: the integer part of the rate, divided by 10 in integers. */
    static int lengthForSampleRate (double sampleRate) noexcept;

    static void generateSine (double* data, int length);
    static void generateSquare (double* data, int length);
    static void generateSaw (double* data, int length);
    static void generateTriangle (double* data, int length);

private:
    double readAt (double pos) const noexcept;
    void generate() noexcept;

    bool ready = false;
    double sampleRate = 0.0;
    int length = 0;
    std::unique_ptr<double[]> data;
    Generator generator = nullptr;
    int referenceCount = 0;

    JUCE_DECLARE_NON_COPYABLE (Wavetable)
};

/** The four shared tables and the read that morphs SIN -> SQUARE -> SAW -> TRI. */
class WavetableSet
{
public:
    enum TableIndex { SIN = 0, SQUARE = 1, SAW = 2, TRI = 3, numTables = 4 };

    explicit WavetableSet (double sampleRate);
    ~WavetableSet();

    void setSampleRate (double newSampleRate);

    /** The tables a wave shape reads and its blend of them, worked out once for many reads. */
    struct Morph
    {
        int first = SIN;
        int second = SIN;
        double fraction = 0.0;   // share of the second table
        bool single = true;      // the first table alone
        double firstShare = 1.0; // 1 - fraction, for the reads of many samples
    };

    /** Shapes below 0 read SIN, shapes from 1 up read TRI. */
    static Morph morphFor (double shape) noexcept
    {
        auto blend = [] (int a, int b, double f) noexcept
        {
            const double fraction = velmora::clampValue (f, 0.0, 1.0);
            return Morph { a, b, fraction, false, 1.0 - fraction };
        };

        if (shape <= 0.0)
            return Morph { SIN, SIN, 0.0, true };

        if (shape < firstThreshold)
            return blend (SIN, SQUARE, 3.0 * shape);

        if (shape < secondThreshold)
            return blend (SQUARE, SAW, 3.0 * shape - 1.0);

        if (shape < 1.0)
            return blend (SAW, TRI, 3.0 * shape - 2.0);

        return Morph { TRI, TRI, 0.0, true };
    }

    /** getValue for a shape whose morph is known: both tables read at one position. */
    double read (const Morph& morph, double phase) const noexcept
    {
        if (! ready)
            return 0.0;

        if (! uniform)
            return readSeparately (morph, phase);

        return readShared (entries[morph.first], entries[morph.second], morph, endIndex, lastIndex, phase);
    }

    /** The set's read at one morph, resolved once for the many reads of a block: the same
        values as read (morph, phase), with the tables' layout held by the caller. */
    struct Reader
    {
        const WavetableSet* set = nullptr;
        Morph morph;
        const double* first = nullptr;
        const double* second = nullptr;
        double endIndex = 0.0; // the table length
        double lastIndex = 0.0;
        bool shared = false; // every table built at one length: one position for both
        bool silent = true;  // no set, or one not ready

        double read (double phase) const noexcept
        {
            if (shared)
                return readShared (first, second, morph, endIndex, lastIndex, phase);

            return silent ? 0.0 : set->readSeparately (morph, phase);
        }
    };

    Reader readerFor (const Morph& morph) const noexcept
    {
        Reader r;
        r.set = this;
        r.morph = morph;
        r.silent = ! ready;
        r.shared = ready && uniform;

        if (r.shared)
        {
            r.first = entries[morph.first];
            r.second = entries[morph.second];
            r.endIndex = endIndex;
            r.lastIndex = lastIndex;
        }

        return r;
    }

    /** Shapes below 0 read SIN, shapes from 1 up read TRI. */
    double getValue (double phase, double shape) const noexcept { return read (morphFor (shape), phase); }

    /** Blends table A into table B; an index outside 0..3 is a silent table. */
    double mixTables (int tableA, int tableB, double phase, double fraction) const noexcept;

    bool isReady() const noexcept { return ready; }
    double getSampleRate() const noexcept { return sampleRate; }
    const Wavetable* getTable (int index) const noexcept;

    void incReferenceCount() noexcept { ++referenceCount; }
    void decReferenceCount() noexcept { --referenceCount; }
    int getReferenceCount() const noexcept { return referenceCount; }

    static constexpr double firstThreshold = 0.3333333333333;
    static constexpr double secondThreshold = 0.6666666666666;

private:
    double readTable (int index, double phase) const noexcept;
    double readSeparately (const Morph& morph, double phase) const noexcept
    {
        return morph.single ? readTable (morph.first, phase) : mixTables (morph.first, morph.second, phase, morph.fraction);
    }

    // Wavetable::getValueAtPhase's read, its position shared by the two tables.
    static double readShared (const double* a, const double* b, const Morph& morph, double endIndex, double lastIndex,
                              double phase) noexcept
    {
        const double pos = lastIndex * phase;

        // Inside this range the index is one of the table's (0 for a position just below 0).
        if (! (pos > -1.0 && pos < endIndex))
            return 0.0;

        // The entry after the last repeats the first: the cycle's wrap is in the table.
        const int i = (int) pos;
        const double frac = pos - (double) i;
        const double first = a[i] - (a[i] - a[i + 1]) * frac;

        if (morph.single)
            return first;

        const double second = b[i] - (b[i] - b[i + 1]) * frac;
        return first * morph.firstShare + second * morph.fraction;
    }

    void findEntries() noexcept;

    bool ready = false;
    Wavetable* tables[numTables] {};
    double sampleRate = 0.0;
    int referenceCount = 0;

    // The four tables' entries when all of them are built and of one length, so a read can
    // share its position between two tables.
    bool uniform = false;
    const double* entries[numTables] {};
    int length = 0;
    double endIndex = 0.0; // length, as the reads compare positions with it
    double lastIndex = 0.0;

    JUCE_DECLARE_NON_COPYABLE (WavetableSet)
};

/** The synthesiser's one sound: any note 0..127 on any channel, carrying the shared set. */
class WavetableSound : public juce::SynthesiserSound
{
public:
    WavetableSound (WavetableSet* set, double sampleRate);
    ~WavetableSound() override;

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

    WavetableSet* getWavetableSet() const noexcept { return wavetableSet; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Rebuilds the shared tables; only while no voice renders. */
    void setSampleRate (double newSampleRate);

private:
    int highestNote = 127;
    int lowestNote = 0;
    double sampleRate = 0.0;
    WavetableSet* wavetableSet = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableSound)
};
