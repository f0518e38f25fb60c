#pragma once

// The one definition of every conversion the engine makes: pitch wheel, MIDI values,
// resonance to Q, times, tempo, notes, clamping and wrapping.

namespace velmora
{

/** -1..1 for a 14-bit wheel value; exactly 0 at the centre 8192. */
double pitchWheelToBend (int wheelValue) noexcept;

/** A MIDI value 0..127 as 0..1 (out-of-range values clamped). */
float midiValueToUnit (int value) noexcept;

/** Q of the band-pass and notch filters for a resonance 0..1. */
double bandFilterQ (double resonance) noexcept;

/** Q of the low-pass, high-pass and shelving filters for a resonance 0..1. */
double passFilterQ (double resonance) noexcept;

/** Milliseconds to whole samples, truncated toward zero. */
int msToSamples (int milliseconds, double sampleRate) noexcept;

/** One step of a one-pole smoother; `steps` is a coefficient, not a countdown. */
float smoothTowards (float& current, float target, int steps) noexcept;

/** Samples in one cycle of a note length given in half-beats. */
double syncedCycleSamples (double noteLengthHalfBeats, double bpm, double sampleRate) noexcept;

double ratioOf (double a, double b) noexcept;

/** Samples per cycle of a note; note 33 sounds at 55 Hz. */
double cycleSamplesForNote (double note, double semitones, double detune, double sampleRate) noexcept;

/** lo when v <= lo, hi when v >= hi, else v (NaN passes through). */
double clampValue (double v, double lo, double hi) noexcept;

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
