/*
 * Checks a logarithmic table between two limits and the walk that moves through it one entry per
 * call. indexOf turns a value into a table position, getStepper sets up a walk between two values,
 * and next returns its successive values. A walk ends on the requested target itself rather than
 * on a table entry. The stepper hands out one walk object again and again, and a null pointer when
 * it has no table.
 */
#include "RangeStepper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Entry i of a logarithmic table: a * (b / a)^(i / n).
    double logEntry (double a, double b, int n, int i) { return a * std::pow (b / a, (double) i / (double) n); }
}

TEST (RangeStepper, TableEntriesAreLogarithmicallySpaced)
{
    RangeStepper stepper (16.0, 20000.0, 1102, 4);
    ASSERT_TRUE (stepper.hasTable());

    EXPECT_DOUBLE_EQ (stepper.getEntry (0), 16.0);
    // Halfway through the 1102 steps lies the geometric mean of the limits: 20000 / 16 is 1250,
    // and 16 times its square root is 565.685.
    EXPECT_NEAR (stepper.getEntry (551), 16.0 * std::sqrt (1250.0), 1e-9);
    EXPECT_NEAR (stepper.getEntry (551), 565.685, 5e-4);

    // The ratio is compared with 1, so the tolerance is relative and as strict at 16 Hz as near
    // 20000 Hz.
    for (int i = 0; i < 1102; ++i)
        EXPECT_NEAR (stepper.getEntry (i) / logEntry (16.0, 20000.0, 1102, i), 1.0, 1e-12) << i;
}

TEST (RangeStepper, IndexOfClampsAndTruncates)
{
    RangeStepper stepper (16.0, 20000.0, 1102, 4);

    struct Case { double value; int index; };
    // Values outside the limits are clamped to the nearest end: 10 and -5 give 0, 30000 gives
    // 1102. A negative value has no logarithm, so it must not reach the formula.
    const Case cases[] = { { 20000.0, 1102 }, { 16.0, 0 }, { 10.0, 0 }, { 30000.0, 1102 }, { -5.0, 0 },
                           // 1000 Hz: ln(62.5) / ln(1250) * 1102 = 638.6..., truncated
                           { 1000.0, (int) (std::log (62.5) / std::log (1250.0) * 1102.0) } };

    for (const auto& c : cases)
        EXPECT_EQ (stepper.indexOf (c.value), c.index) << c.value;
}

TEST (RangeStepper, FullFallWalksEveryEntryThenTheExactTarget)
{
    RangeStepper stepper (16.0, 20000.0, 1102, 4);
    auto* walk = stepper.getStepper (20000.0, 16.0);
    ASSERT_NE (walk, nullptr);

    // The fall from index 1102 to 0 takes 1102 calls: 1101 table entries, starting one below the
    // top, and then the target.
    for (int i = 1101; i >= 1; --i)
    {
        ASSERT_FALSE (walk->isFinished());
        EXPECT_NEAR (walk->next(), logEntry (16.0, 20000.0, 1102, i), 1e-9) << i;
    }

    EXPECT_EQ (walk->next(), 16.0);
    EXPECT_TRUE (walk->isFinished());
    // A finished walk keeps returning its target, so a caller may go on calling next.
    EXPECT_EQ (walk->next(), 16.0);
}

TEST (RangeStepper, FullRiseTakesOneCallPerStep)
{
    RangeStepper stepper (16.0, 20000.0, 529, 2);
    auto* walk = stepper.getStepper (16.0, 20000.0);
    ASSERT_NE (walk, nullptr);

    for (int i = 1; i <= 528; ++i)
        EXPECT_NEAR (walk->next(), logEntry (16.0, 20000.0, 529, i), 1e-9) << i;

    EXPECT_EQ (walk->next(), 20000.0);
    EXPECT_TRUE (walk->isFinished());
}

TEST (RangeStepper, WalkWithinOneIndexEndsAtOnce)
{
    RangeStepper stepper (16.0, 20000.0, 1102, 4);

    // 17 and 17.01 Hz both lie at index 9: ln(17/16) / ln(1250) * 1102 = 9.37, 9.46.
    ASSERT_EQ (stepper.indexOf (17.0), stepper.indexOf (17.01));
    auto* walk = stepper.getStepper (17.0, 17.01);
    EXPECT_TRUE (walk->isFinished());
    // With no steps to take, next still gives the target. The target has passed through float, so
    // it is compared with 17.01f and not with the double 17.01.
    EXPECT_EQ (walk->next(), (double) 17.01f);

    walk = stepper.getStepper (1000.0, 1000.0);
    EXPECT_EQ (walk->next(), 1000.0);
}

TEST (RangeStepper, NewRequestRestartsTheSameWalk)
{
    RangeStepper stepper (16.0, 20000.0, 1102, 4);
    auto* first = stepper.getStepper (20000.0, 16.0);
    first->next();
    auto* second = stepper.getStepper (16.0, 20000.0);

    // Both calls return the same object, so a pointer kept from an earlier request follows the
    // newer one. Two walks cannot run side by side on one stepper.
    EXPECT_EQ (first, second);
    EXPECT_NEAR (second->next(), logEntry (16.0, 20000.0, 1102, 1), 1e-9);
}

TEST (RangeStepper, InvalidArgumentsGiveNoTableAndNoWalk)
{
    struct Case { double a, b; int n; };
    // Equal limits make the logarithm of their ratio zero, limits of zero or below leave it
    // undefined, and a count below 1 leaves no steps to divide by.
    const Case cases[] = { { 16.0, 16.0, 100 }, { 0.0, 20000.0, 100 }, { -1.0, 20000.0, 100 },
                           { 16.0, 0.0, 100 }, { 16.0, 20000.0, 0 }, { 16.0, 20000.0, -3 } };

    for (const auto& c : cases)
    {
        RangeStepper stepper (c.a, c.b, c.n, 2);
        EXPECT_FALSE (stepper.hasTable());
        EXPECT_EQ (stepper.getStepper (100.0, 1000.0), nullptr);
        EXPECT_EQ (stepper.indexOf (1000.0), 0);
    }
}
