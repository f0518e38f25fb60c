#pragma once

// The one definition of every conversion the engine makes: pitch wheel, MIDI values,
// resonance to Q, times, tempo, notes, clamping and wrapping. The ones the render calls per
// sample are defined here, inline.

#include "FastMaths.h"

namespace velmora
{

/** -1..1 for a 14-bit wheel value; exactly 0 at the centre 8192. */
double pitchWheelToBend (int wheelValue) noexcept;

/** A MIDI value 0..127 as 0..1 (out-of-range values clamped). */
float midiValueToUnit (int value) noexcept;

/** Q of the band-pass and notch filters for a resonance 0..1. */
inline double bandFilterQ (double resonance) noexcept { return (resonance * 1.25 + 0.7071067811865475) * 0.5; }

/** Q of the low-pass, high-pass and shelving filters for a resonance 0..1. */
inline double passFilterQ (double resonance) noexcept { return resonance * 6.25 + 0.7071067811865475; }

/** Milliseconds to whole samples, truncated toward zero. */
inline int msToSamples (int milliseconds, double sampleRate) noexcept
{
    return (int) ((double) milliseconds * sampleRate / 1000.0);
}

/** One step of a one-pole smoother; `steps` is a coefficient, not a countdown. */
inline float smoothTowards (float& current, float target, int steps) noexcept
{
    if (steps < 1)
        return current;

    current = current + (target - current) / (float) steps;
    return current;
}

/** Samples in one cycle of a note length given in half-beats. */
double syncedCycleSamples (double noteLengthHalfBeats, double bpm, double sampleRate) noexcept;

double ratioOf (double a, double b) noexcept;

/** Samples per cycle of a note; note 33 sounds at 55 Hz. */
inline double cycleSamplesForNote (double note, double semitones, double detune, double sampleRate) noexcept
{
    // Computed at every sample of a glide: the polynomial power, not the library's.
    return sampleRate / (55.0 * fastExp2 ((note - 33.0 + semitones + detune) / 12.0));
}

/** lo when v <= lo, hi when v >= hi, else v (NaN passes through). */
inline double clampValue (double v, double lo, double hi) noexcept
{
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    return v;
}

/** The skew that puts `centre` in the middle of a normalised range. */
float skewForCentre (float centre, float start, float end) noexcept;

/** Wraps v into lo..hi by whole ranges; both ends are inclusive. */
double wrapIntoRange (double v, double lo, double hi) noexcept;

/** A phase wrapped into 0..1; a phase of exactly 1 stays 1. A phase already inside, as
    nearly every one is, is returned as wrapIntoRange would return it, without the call. */
inline double wrapPhase (double phase) noexcept
{
    return phase >= 0.0 && phase <= 1.0 ? phase : wrapIntoRange (phase, 0.0, 1.0);
}

/** An oscillator's counter wrapped into 0..period, as wrapIntoRange (v, 0, period) does. */
inline double wrapIntoPeriod (double v, double period) noexcept
{
    return v >= 0.0 && v <= period ? v : wrapIntoRange (v, 0.0, period);
}

/** Truncation toward zero that stays defined for every float (NaN gives 0). */
int truncateToInt (float value) noexcept;

/** The switch conversion of on/off settings. */
inline bool isOn (float value) noexcept { return value >= 0.5f; }

/** The setters' clamp: lo for v <= lo, otherwise the smaller of v and hi. */
inline float clampSetting (float v, float lo, float hi) noexcept { return v <= lo ? lo : (v < hi ? v : hi); }

} // namespace velmora
