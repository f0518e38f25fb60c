#include "FastMaths.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace velmora;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** Distance from the library's value in units of the double's relative precision. */
double relativeError (double value, double reference) { return std::abs (value - reference) / std::abs (reference) / DBL_EPSILON; }
} // namespace

// Pitches and keyboard-tracked cutoffs take 2^x for x within about +-17; the test covers
// four times that, at every 1/4096 and at every whole number.
TEST (FastMaths, Exp2MatchesTheLibraryAcrossTheEngineRange)
{
    double worst = 0.0, worstAt = 0.0;

    for (double x = -64.0; x <= 64.0; x += 1.0 / 4096.0 + 1.0e-9)
    {
        const double e = relativeError (fastExp2 (x), std::exp2 (x));

        if (e > worst)
        {
            worst = e;
            worstAt = x;
        }
    }

    EXPECT_LE (worst, 2.0) << "at " << worstAt;

    for (int n = -64; n <= 64; ++n)
        EXPECT_EQ (fastExp2 ((double) n), std::ldexp (1.0, n)) << n;

    // Out of the polynomial's range it is the library's own.
    for (const double x : { -1500.0, 1200.0, 1.0e300 })
        EXPECT_EQ (fastExp2 (x), std::exp2 (x)) << x;

    EXPECT_TRUE (std::isnan (fastExp2 (std::nan (""))));
}

// A filter's pre-warped cutoff takes tan (pi f / rate) for f up to 0.49 of the rate; beyond,
// up to a hair below pi/2, the tangent is steep and its cosine small, and a few more units
// in the last place are allowed.
TEST (FastMaths, TanMatchesTheLibraryUpToAQuarterTurn)
{
    struct Range { double from, to, allowed; };

    for (const auto& range : { Range { 1.0e-7, pi * 0.49, 4.0 }, Range { pi * 0.49, pi / 2.0 - 1.0e-4, 8.0 } })
    {
        double worst = 0.0, worstAt = 0.0;

        for (double x = range.from; x < range.to; x += 1.0e-5)
        {
            const double e = relativeError (fastTan (x), std::tan (x));

            if (e > worst)
            {
                worst = e;
                worstAt = x;
            }
        }

        EXPECT_LE (worst, range.allowed) << "at " << worstAt;
    }

    EXPECT_EQ (fastTan (0.0), 0.0);
    EXPECT_NEAR (fastTan (pi / 4.0), 1.0, 2.0 * DBL_EPSILON);
    EXPECT_NEAR (fastTan (pi * 0.49) / std::tan (pi * 0.49), 1.0, 4.0 * DBL_EPSILON);
}

// Shelf and peak filters take the sine and cosine of 2 pi f / rate, up to pi.
TEST (FastMaths, SinAndCosMatchTheLibraryFromZeroToPi)
{
    double worstSin = 0.0, worstCos = 0.0;

    for (double x = 0.0; x <= pi; x += 1.0e-5)
    {
        double s = 0.0, c = 0.0;
        fastSinCos (x, s, c);
        worstSin = std::max (worstSin, std::abs (s - std::sin (x)));
        worstCos = std::max (worstCos, std::abs (c - std::cos (x)));
    }

    EXPECT_LE (worstSin, 2.0 * DBL_EPSILON / 2.0);
    EXPECT_LE (worstCos, 2.0 * DBL_EPSILON / 2.0);

    double s = 1.0, c = 0.0;
    fastSinCos (0.0, s, c);
    EXPECT_EQ (s, 0.0);
    EXPECT_EQ (c, 1.0);
    fastSinCos (pi, s, c);
    EXPECT_NEAR (s, 0.0, DBL_EPSILON);
    EXPECT_EQ (c, -1.0);
}
