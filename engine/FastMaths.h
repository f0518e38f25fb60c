#pragma once

// Exponential and trigonometric functions for the per-sample paths where a cutoff or a pitch
// moves at every sample: short polynomials, inlined, within a few units in the last place of
// the library functions over the ranges the engine uses (see the engine tests).

#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmora
{

/** 2^x. Exact powers for whole x; beyond +-1000 (never in the engine) the library's exp2. */
inline double fastExp2 (double x) noexcept
{
    if (! (x > -1000.0 && x < 1000.0))
        return std::exp2 (x);

    // 2^x = 2^n * e^(f ln 2) with n the nearest whole number, |f| <= 1/2: the series of e^t
    // for |t| <= 0.347 is below 1e-17 after the t^13 term.
    const double n = std::floor (x + 0.5);
    const double t = (x - n) * 0.69314718055994530942;

    double p = 1.0 / 6227020800.0;
    p = p * t + 1.0 / 479001600.0;
    p = p * t + 1.0 / 39916800.0;
    p = p * t + 1.0 / 3628800.0;
    p = p * t + 1.0 / 362880.0;
    p = p * t + 1.0 / 40320.0;
    p = p * t + 1.0 / 5040.0;
    p = p * t + 1.0 / 720.0;
    p = p * t + 1.0 / 120.0;
    p = p * t + 1.0 / 24.0;
    p = p * t + 1.0 / 6.0;
    p = p * t + 0.5;
    p = p * t + 1.0;
    p = p * t + 1.0;

    // 2^n built from its exponent bits (n lies well inside the normal range here).
    const auto bits = (std::uint64_t) ((std::int64_t) n + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

/** sin and cos of y for |y| <= pi/4, by their series (the remainders are below 1e-16). */
inline void sinCosQuarter (double y, double& s, double& c) noexcept
{
    const double y2 = y * y;

    double ps = -1.0 / 1307674368000.0;
    ps = ps * y2 + 1.0 / 6227020800.0;
    ps = ps * y2 - 1.0 / 39916800.0;
    ps = ps * y2 + 1.0 / 362880.0;
    ps = ps * y2 - 1.0 / 5040.0;
    ps = ps * y2 + 1.0 / 120.0;
    ps = ps * y2 - 1.0 / 6.0;
    s = y + y * y2 * ps;

    double pc = 1.0 / 6402373705728000.0;
    pc = pc * y2 - 1.0 / 20922789888000.0;
    pc = pc * y2 + 1.0 / 87178291200.0;
    pc = pc * y2 - 1.0 / 479001600.0;
    pc = pc * y2 + 1.0 / 3628800.0;
    pc = pc * y2 - 1.0 / 40320.0;
    pc = pc * y2 + 1.0 / 720.0;
    pc = pc * y2 - 1.0 / 24.0;
    pc = pc * y2 + 0.5;
    c = 1.0 - y2 * pc;
}

/** sin and cos of x for 0 <= x <= pi: the quarter series around 0, pi/2 or pi. */
inline void fastSinCos (double x, double& s, double& c) noexcept
{
    // pi/2 in two parts, so that x - k pi/2 keeps its precision next to a multiple of pi/2.
    constexpr double halfPiHigh = 1.5707963267948966192;
    constexpr double halfPiLow = 6.123233995736766036e-17;

    const double k = std::floor (x * 0.63661977236758134308 + 0.5);
    const double y = (x - k * halfPiHigh) - k * halfPiLow;
    double sy, cy;
    sinCosQuarter (y, sy, cy);

    if (k == 0.0)      { s = sy;  c = cy; }
    else if (k == 1.0) { s = cy;  c = -sy; }
    else               { s = -sy; c = -cy; }
}

/** tan of x for 0 <= x < pi/2, as a filter's pre-warped cutoff needs. */
inline double fastTan (double x) noexcept
{
    double s, c;
    fastSinCos (x, s, c);
    return s / c;
}

} // namespace velmora
