#pragma once

// Exponential and trigonometric functions for the per-sample paths where a cutoff or a pitch
// moves at every sample: short polynomials, inlined, within a few units in the last place of
// the library functions over the ranges the engine uses (see the engine tests).

#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmora
{

namespace fastmaths
{
/** x rounded to the nearest whole number (ties to even) for |x| < 2^51, without the library
    call that floor makes on processors before SSE4.1: the sum's rounding does the work. */
inline double roundToWhole (double x) noexcept
{
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
    return (x + shifter) - shifter;
}

extern const double exp2Steps[64]; // 2^(j/64)
extern const double sinSteps[65];  // sin (k pi/128)
extern const double cosSteps[65];  // cos (k pi/128)
} // namespace fastmaths

/** 2^x. Exact powers for whole x; beyond +-1000 (never in the engine) the library's exp2. */
inline double fastExp2 (double x) noexcept
{
    if (! (x > -1000.0 && x < 1000.0))
        return std::exp2 (x);

    // 2^x = 2^n * 2^(j/64) * e^(r ln 2), with x = n + j/64 + r and |r| <= 1/128: the series of
    // e^t for |t| <= 0.0055 is below 1e-16 after the t^5 term. x - k/64 is exact.
    const double k = fastmaths::roundToWhole (x * 64.0);
    const double t = (x - k * (1.0 / 64.0)) * 0.69314718055994530942;
    const auto whole = (std::int64_t) k;
    const auto j = (int) (whole & 63);
    const auto n = whole >> 6; // the floor of whole / 64: whole - j is a multiple of 64

    double p = 1.0 / 120.0;
    p = p * t + 1.0 / 24.0;
    p = p * t + 1.0 / 6.0;
    p = p * t + 0.5;
    p = p * t + 1.0;
    p = p * t + 1.0;

    // 2^n built from its exponent bits (n lies well inside the normal range here).
    const auto bits = (std::uint64_t) (n + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return fastmaths::exp2Steps[j] * p * scale;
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

    const double k = fastmaths::roundToWhole (x * 0.63661977236758134308);
    const double y = (x - k * halfPiHigh) - k * halfPiLow;
    double sy, cy;
    sinCosQuarter (y, sy, cy);

    if (k == 0.0)      { s = sy;  c = cy; }
    else if (k == 1.0) { s = cy;  c = -sy; }
    else               { s = -sy; c = -cy; }
}

/** tan of x for 0 <= x < pi/2, as a filter's pre-warped cutoff needs: the sine and cosine of
    the nearest k pi/128 from the tables, turned by the short series of the remainder. */
inline double fastTan (double x) noexcept
{
    constexpr double step = 3.14159265358979323846 / 128.0;

    if (! (x >= 0.0 && x < 1.5707963267948966))
    {
        double s, c;
        fastSinCos (x, s, c);
        return s / c;
    }

    const int k = (int) (x * (1.0 / step) + 0.5);
    const double r = x - (double) k * step; // exact: x lies within half a step of k steps
    const double r2 = r * r;
    const double sinR = r + r * r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0));
    const double cosR = 1.0 - r2 * (0.5 - r2 * (1.0 / 24.0 - r2 * (1.0 / 720.0)));
    const double s = fastmaths::sinSteps[k] * cosR + fastmaths::cosSteps[k] * sinR;
    const double c = fastmaths::cosSteps[k] * cosR - fastmaths::sinSteps[k] * sinR;
    return s / c;
}

} // namespace velmora
