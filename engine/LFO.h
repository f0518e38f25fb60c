#pragma once

#include "Wavetable.h"

#include <atomic>

/** A layer's low-frequency oscillator. It has no clock: it advances one sample per read,
    so the voice's reads set its speed. Settings arrive from any thread; the phase and the
    set hand-over belong to the voice thread (and to note starts while the voice is idle).
    It has cache lines of its own: the voice thread moves its phase at every read. */
class alignas (64) LFO
{
public:
    LFO() = default;

    /** The value at the current phase, then one sample of advance. */
    double getNextValue() noexcept { return nextValue (readBlock()); }

    /** The settings of a run of reads, taken once: a render reads them per block. */
    struct Block
    {
        const WavetableSet* set = nullptr;
        bool running = false;  // a sample rate and a set: reads give values and advance
        bool readable = false; // the set is handed over
        double period = 0.0;   // samples per cycle; 0 when the mode cannot advance
        float periodAsFloat = 0.0f;
        WavetableSet::Morph morph;
        WavetableSet::Reader reader; // the set at this morph
        float phaseOffset = 0.0f;
        double amount = 0.0;
    };

    Block readBlock() const noexcept;

    /** getNextValue with the settings of a Block; inlined into the render's sample loop. */
    double nextValue (const Block& b) noexcept
    {
        if (! b.running)
            return 0.0;

        double v = 0.0;

        if (b.readable)
        {
            const float p = (float) velmora::wrapPhase ((double) (b.phaseOffset + phase));
            v = b.reader.read ((double) p);
        }

        if (b.period > 0.0)
        {
            const float advanced = b.periodAsFloat * phase + 1.0f;
            phase = (float) ((double) advanced / b.period);
        }
        else
        {
            v = 0.0;
        }

        phase = (float) velmora::wrapPhase ((double) phase);
        return b.amount * v;
    }

    /** value +- the next value times half the range (`span` = max - min); minus when inverse. */
    double modulate (const Block& b, double value, double span, bool inverse) noexcept
    {
        return offset (value, nextValue (b), span, inverse);
    }

    /** modulate with the value already read. */
    static double offset (double value, double lfoValue, double span, bool inverse) noexcept
    {
        const double term = lfoValue * span * 0.5;
        return inverse ? value - term : value + term;
    }

    /** n samples of advance without reading. */
    void advance (int numSamples) noexcept;

    /** value +- the next value times half the range; minus when inverse. */
    double modulate (double value, double min, double max, bool on, bool inverse) noexcept;

    void resetPhase() noexcept { phase = 0.0f; }

    void setWavetableSet (const WavetableSet* set) noexcept;
    void clearWavetableSet() noexcept { setHandedOver = false; }

    /** Wrapped into 0.1..400 Hz. */
    void setFrequency (float hz) noexcept;
    void setNoteLength (int group, int variant) noexcept;
    void setTempoSync (bool shouldSync) noexcept { tempoSync.store (shouldSync, std::memory_order_relaxed); }
    void setPhaseOffset (float offset) noexcept;
    void setAmount (float newAmount) noexcept;
    void setShape (float newShape) noexcept;
    void setBPM (double newBpm) noexcept;
    void setSampleRate (double newRate) noexcept;

    /** Cycle length in half-beats of a note length group 0..2 and variant 0..4. */
    static float noteLengthFor (int group, int variant) noexcept;

    /** Division 1..15 (value truncated and limited) as group and variant. */
    static void divisionToNoteLength (float divisionValue, int& group, int& variant) noexcept;

    float getPhase() const noexcept { return phase; }
    float getFreeRate() const noexcept { return freeRate.load (std::memory_order_relaxed); }
    float getNoteLength() const noexcept { return noteLength.load (std::memory_order_relaxed); }
    int getNoteGroup() const noexcept { return noteGroup.load (std::memory_order_relaxed); }
    int getNoteVariant() const noexcept { return noteVariant.load (std::memory_order_relaxed); }
    bool isTempoSync() const noexcept { return tempoSync.load (std::memory_order_relaxed); }
    float getShape() const noexcept { return shape.load (std::memory_order_relaxed); }
    float getAmount() const noexcept { return amount.load (std::memory_order_relaxed); }
    float getPhaseOffset() const noexcept { return phaseOffset.load (std::memory_order_relaxed); }
    double getBPM() const noexcept { return bpm.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    bool isSetHandedOver() const noexcept { return setHandedOver; }

private:
    /** Samples per cycle for the current mode, or 0 when the mode cannot advance. */
    double cycleSamples() const noexcept;

    const WavetableSet* wavetableSet = nullptr;
    bool setHandedOver = false;
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<float> freeRate { 0.0f };
    std::atomic<double> bpm { 0.0 };
    std::atomic<bool> tempoSync { false };
    std::atomic<int> noteGroup { 0 };
    std::atomic<int> noteVariant { 0 };
    std::atomic<float> noteLength { 0.0f };
    std::atomic<float> shape { 0.0f };
    float phase = 0.0f;
    std::atomic<float> phaseOffset { 0.0f };
    std::atomic<float> amount { 0.0f };
};
