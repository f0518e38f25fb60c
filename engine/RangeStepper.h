#pragma once

#include <memory>

/** A table of logarithmically spaced values between a minimum and a maximum, walked one
    entry per call so that a value can glide across it at a fixed rate of one table step per
    sample. The table length therefore sets the time of a full-range glide. */
class RangeStepper
{
public:
    /** The walk interface handed out by getStepper. Walks are owned by their RangeStepper
        and destroyed through their concrete type. */
    class SubRange
    {
    public:
        /** The next value of the walk; once it has ended, its exact target on every call. */
        virtual double next() = 0;

        /** Restarts the walk from table index `startIndex` toward `targetIndex`, ending on `targetValue`. */
        virtual void set (int startIndex, int targetIndex, float targetValue) = 0;

        /** True once the walk has returned its target. */
        virtual bool isFinished() const noexcept = 0;

    protected:
        SubRange() = default;
        ~SubRange() = default;
    };

    class SubRangeStepper final : public SubRange
    {
    public:
        explicit SubRangeStepper (RangeStepper& ownerToWalk) noexcept;

        double next() override;
        void set (int startIndex, int targetIndex, float targetValue) override;
        bool isFinished() const noexcept override { return finished; }

        /** The table index the walk has reached. */
        int getIndex() const noexcept { return index; }
        double getTarget() const noexcept { return target; }

    private:
        bool finished = true;
        RangeStepper* owner;
        int targetIndex = 0;
        int index = 0;
        int step = 1;
        double target = 0.0;
    };

    RangeStepper (double minimum, double maximum, int steps, int base);
    ~RangeStepper();

    /** The table index of a value, clamped into minimum..maximum first: 0 for the minimum,
        steps for the maximum. 0 when there is no table. */
    int indexOf (double value) const noexcept;

    /** Restarts this table's one walk from `from` toward `to` and returns it; nullptr when the
        construction arguments gave no table (the caller then has no glide to follow). */
    SubRange* getStepper (double from, double to);

    /** Restarts the walk from table index `fromIndex` (a walk of this table that is still
        running) toward `to`; nullptr when there is no table. */
    SubRangeStepper* getStepperFromIndex (int fromIndex, double to);

    bool hasTable() const noexcept { return table != nullptr; }
    int getNumSteps() const noexcept { return steps; }

    /** Entry i of the table, 0 <= i < steps. */
    double getEntry (int i) const noexcept { return table[i]; }

private:
    void fillTable();

    double minimum = 0.0;
    double maximum = 0.0;
    int steps = 0;
    int base = 0;
    std::unique_ptr<SubRangeStepper> stepper;
    std::unique_ptr<double[]> table;

    RangeStepper (const RangeStepper&) = delete;
    RangeStepper& operator= (const RangeStepper&) = delete;
};
