#include "EngineMaths.h"
#include "FastMaths.h"

#include <cmath>

namespace velmora
{

double pitchWheelToBend (int wheelValue) noexcept
{
    if (wheelValue == 8192)
        return 0.0;

    const auto d = clampValue (2.0 * (double) wheelValue, 0.0, 32766.0);
    return (d - 16383.0) / 16383.0;
}

float midiValueToUnit (int value) noexcept
{
    const int clamped = value < 0 ? 0 : (value > 127 ? 127 : value);
    return (float) ((double) clamped / 127.0);
}

double syncedCycleSamples (double noteLengthHalfBeats, double bpm, double sampleRate) noexcept
{
    return noteLengthHalfBeats * sampleRate * 30.0 / bpm;
}

double ratioOf (double a, double b) noexcept { return b / a; }

int truncateToInt (float value) noexcept
{
    if (value != value)
        return 0;

    if (value >= 2147483520.0f)
        return 2147483520;

    if (value <= -2147483520.0f)
        return -2147483520;

    return (int) value;
}

float skewForCentre (float centre, float start, float end) noexcept
{
    const float ratio = (centre - start) / (end - start);
    const float inner = std::log (ratio);
    return (float) (std::log (0.5) / (double) inner);
}

double wrapIntoRange (double v, double lo, double hi) noexcept
{
    if (lo == hi)
        return lo;

    const double span = hi - lo;

    // A value that is not finite or a reversed range would make the loops below run forever.
    if (! std::isfinite (v) || ! std::isfinite (span) || span < 0.0)
        return lo;

    // Far outside, jump by whole spans to within one span of the range, on the side the value
    // came from, so the loops below end on the end they would have reached step by step: lo
    // from below, hi from above (3 in 0..1 is 1, -3 is 0).
    if (v < lo - span)
        v = lo - std::fmod (lo - v, span);
    else if (v > hi + span)
        v = hi + std::fmod (v - hi, span);

    while (v < lo)
        v += span;
    while (v > hi)
        v -= span;

    return v;
}

} // namespace velmora
