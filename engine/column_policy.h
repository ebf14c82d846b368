// SPDX-License-Identifier: MIT
#pragma once

#include "double_path.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Which of a column's points try which stage, and for how many steps. Every
// stage gives the plain loop's count or hands the point on, so all of this is
// a matter of speed alone. The policy learns from the thread's earlier
// columns: how their rows ended (a thread's columns come in order, each one or
// a few to the right of the last, and a point mostly shares its fate with its
// neighbour there) and what the doubles achieved. It reads no clock, so for a
// given order of columns it decides the same way every time.
class ColumnPolicy {
public:
    // The policy of the calling thread, which every column it computes shares.
    static ColumnPolicy& ofThisThread();

    // The view a column belongs to: what the doubles achieved on another
    // view says little about this one.
    struct View {
        long double dy, ymin, limit;
        int32_t depth, height;
        bool operator==(const View&) const = default;
    };
    // At the start of each column, before any other call for it.
    void beginColumn(const View& view);

    // Whether the column's points try the doubles at all: where they decided
    // enough on the thread's last columns to pay for the steps they ran, and
    // in one column of ProbeEvery otherwise, so that they come back where they
    // start to pay again. A column that probes runs only one row in
    // ProbeRowsEvery in doubles.
    bool doublesTried() const { return doublesOpen() || probing_; }
    bool probesDoubles() const { return probing_; }
    bool probedRow(int32_t row) const
    {
        return static_cast<uint32_t>(row) % ProbeRowsEvery == columnsOfThread_ % ProbeRowsEvery;
    }
    // The steps a point tries in doubles, from how its neighbour ended; 0
    // for none.
    int32_t doubleStepsFor(int32_t row) const;
    // Whether the point's neighbour ran long: beyond most escapes, to the
    // depth, or into a cycle. Such points go first, so that a column does not
    // end with a few long orbits running and the other lanes idle.
    bool ranLong(int32_t row) const;
    // Whether a column where that many of its points try the doubles should
    // run them: few points would leave most lanes idle while its longest
    // orbits run, and the vector instructions slow the core's clock for a
    // while, which costs the column's x87 work more than the doubles win.
    bool enoughForDoubles(int32_t triedPoints) const;
    // What the doubles did in this column: the steps they ran, and the steps
    // the x87 path would have needed for the points they decided.
    void doublesRan(uint64_t stepsRun, uint64_t stepsSaved);

    // Whether the points the doubles left try the perturbation stage, and what
    // it did, as for the doubles: where it saved enough on the thread's last
    // columns to pay for its steps, and in one column of ProbeEvery otherwise.
    bool perturbationTried() const { return perturbationOpen() || columnsOfThread_ % ProbeEvery == 0; }
    void perturbationRan(uint64_t stepsRun, uint64_t stepsSaved);

    // Whether orbits that have shown no cycle yet skip the early looks of
    // the cycle check: in a column where the check has found nothing after
    // its first points.
    static bool skipsEarlyLooks(uint64_t cyclesFound, int64_t pointsTaken)
    {
        return cyclesFound == 0 && pointsTaken > 16;
    }

    // How a column's rows ended where the counts do not say it.
    void ranToDepth(int32_t row) { ends_.ranToDepth.push_back(row); }
    void ranToDepthInDoubles(int32_t row) { ends_.doublesToDepth.push_back(row); }
    // An orbit the x87 path caught in a cycle after that many steps, or in a
    // trap, whose proof (for a new trap of that period, else period 0) the
    // policy weighs as about ProofStepsPerPeriod steps for each step of the period.
    void caught(int32_t row, int32_t steps, int32_t newTrapPeriod = 0);
    // At the end of a column, with the counts of all its rows; negative
    // counts are those of rows whose count is not known yet.
    void endColumn(const int32_t* counts);

    // The steps of an orbit that ran to the depth in doubles, as the next
    // column sees it; public for the tests.
    static constexpr int32_t Unknown = std::numeric_limits<int32_t>::min(); // no such row, or no count yet
    static constexpr int32_t DoublesToDepth = Unknown + 1;
    // An orbit in doubles that neither escaped nor was left in doubt after
    // this many steps most likely belongs to the set; the x87 path with its
    // cycle check and traps takes it from its first step.
    static constexpr int32_t DoubleStepBudget = 1024;
    static constexpr uint32_t ProbeEvery = 16;
    static constexpr uint32_t ProbeRowsEvery = 4;

private:
    bool doublesOpen() const;
    bool perturbationOpen() const;
    bool probed(int32_t row) const;
    bool caughtCheaply(int32_t steps) const;
    int32_t stepsAt(int32_t row) const
    {
        const auto r = static_cast<size_t>(row);
        return r < lastColumnSteps_.size() ? lastColumnSteps_[r] : Unknown;
    }

    View view_{};
    SimdLevel level_ = SimdLevel::Off;
    int32_t height_ = 0;
    // What the last column's rows took, by row: the count of an escaped
    // orbit, the depth for one that ran to it in x87 code and DoublesToDepth
    // for one that did so in doubles, minus the steps it cost the x87 path to
    // catch one in a cycle or trap, and 0 for one inside by the shortcut.
    std::vector<int32_t> lastColumnSteps_;
    struct Caught {
        int32_t row, steps;
    };
    struct {
        std::vector<int32_t> ranToDepth, doublesToDepth;
        std::vector<Caught> caught;
    } ends_;
    uint32_t columnsOfThread_ = 0;
    // The doubles' steps run and saved over the thread's last columns that
    // tried them, each column weighing half as much as the one after it;
    // none yet on a new view.
    double doubleStepsRun_ = 0, doubleStepsSaved_ = 0;
    double perturbedStepsRun_ = 0, perturbedStepsSaved_ = 0;
    uint32_t columnsWithoutDoubles_ = 0;
    bool doublesRanHere_ = false;
    bool probing_ = false;
};
