/*
 * Precomputes a geometric series between two positive limits and lets one reusable walker step
 * through it, an entry per call, in either direction. Start and target values are first turned
 * into table indices; the walker then reads the entries between them and finishes on the requested
 * value itself. Each request restarts the same walker, so a pointer from an earlier request
 * follows the new walk.
 */
#include "RangeStepper.h"

#include <cmath>

RangeStepper::SubRangeStepper::SubRangeStepper (RangeStepper& ownerToWalk) noexcept
    : owner (&ownerToWalk)
{
}

double RangeStepper::SubRangeStepper::next()
{
    if (finished)
        return target;

    // The index moves before the read, so the start entry is not returned: a walk from 2 to 5
    // yields entries 3 and 4, then the target.
    index += step;

    // Reaching the target index ends the walk on the exact value, so entry N is never read.
    if ((index - targetIndex) * step >= 0)
    {
        finished = true;
        return target;
    }

    return owner->table[index];
}

void RangeStepper::SubRangeStepper::set (int startIndex, int newTargetIndex, float targetValue)
{
    target = targetValue;

    // Values sharing an index have no entries between them, so the walk ends at once and next()
    // jumps to the target.
    if (startIndex == newTargetIndex)
    {
        finished = true;
        return;
    }

    finished = false;
    index = startIndex;
    targetIndex = newTargetIndex;
    step = startIndex < newTargetIndex ? 1 : -1;
}

RangeStepper::RangeStepper (double minimumValue, double maximumValue, int numSteps, int logBase)
{
    // The spacing needs the logarithm of maximum / minimum and divides by it, so both must be
    // positive and different. Otherwise table and stepper stay null, and the getters return
    // nullptr.
    if (minimumValue == maximumValue || minimumValue <= 0.0 || maximumValue <= 0.0 || numSteps < 1)
        return;

    table.reset (new double[(size_t) numSteps + 1]());
    minimum = minimumValue;
    maximum = maximumValue;
    steps = numSteps;
    base = logBase;
    fillTable();

    stepper = std::make_unique<SubRangeStepper> (*this);
}

RangeStepper::~RangeStepper() = default;

// Entry i is minimum * (maximum / minimum)^(i / steps). With 100 to 1600, 4 steps and base 2, r is
// 4 and the entries are 100, 200, 400 and 800; the maximum is not stored.
void RangeStepper::fillTable()
{
    if (maximum <= 0.0 || minimum <= 0.0)
        return;

    const double k = (double) base;
    const double r = std::log (maximum / minimum) / std::log (k);

    for (int i = 0; i < steps; ++i)
        table[i] = std::pow (k, (double) i * r / (double) steps) * minimum;
}

int RangeStepper::indexOf (double value) const noexcept
{
    if (table == nullptr)
        return 0;

    // A NaN fails both comparisons and is taken as the maximum.
    const double v = value <= minimum ? minimum : (value < maximum ? value : maximum);
    const double k = std::log ((double) base);
    const double index = (std::log (v / minimum) / k) * (double) steps / (std::log (maximum / minimum) / k);

    // A base of 1 or less makes the ratio meaningless; never hand out an index off the table.
    if (! (index > 0.0))
        return 0;

    // Fractions are cut off: in the 100 to 1600 table, 500 lies at about 2.32 and gives index 2.
    return index < (double) steps ? (int) index : steps;
}

RangeStepper::SubRange* RangeStepper::getStepper (double from, double to)
{
    if (stepper == nullptr)
        return nullptr;

    const int targetIndex = indexOf (to);
    const int startIndex = indexOf (from);
    // Only the indices are clamped; a target outside the table's range is still returned
    // unchanged, at float precision, when the walk ends.
    stepper->set (startIndex, targetIndex, (float) to);
    return stepper.get();
}

RangeStepper::SubRangeStepper* RangeStepper::getStepperFromIndex (int fromIndex, double to)
{
    if (stepper == nullptr)
        return nullptr;

    stepper->set (fromIndex < 0 ? 0 : (fromIndex > steps ? steps : fromIndex), indexOf (to), (float) to);
    return stepper.get();
}
