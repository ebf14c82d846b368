// SPDX-License-Identifier: MIT
#pragma once

#include "double_path.h"
#include "render.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Which of a column's points try which stage, and for how many steps. Every
// stage gives the plain loop's count or hands the point on, so all of this is
// a matter of speed alone. The policy learns from the thread's earlier
// columns: how their rows ended (a thread's columns come in order, each one or
// a few to the right of the last, and a point mostly shares its fate with its
// neighbour there) and what the stages in doubles achieved. It reads no
// clock, so for a given order of columns it decides the same way every time.
// Whether a stage runs in a thread's columns: where it saved the x87 path
// enough of the steps it ran, over the thread's last columns that ran it, each
// weighing half as much as the one after it. Where it did not, the stage rests,
// and the column after ProbeEvery - 1 without it probes it again; what a probe
// finds is newer than the columns that closed the stage, and alone counts.
class StageGate {
public:
    // Forgets what the stage did, as on another view.
    void reset() { *this = {}; }
    // At the start of a column, with the share of its steps the stage must save.
    void beginColumn(double payingShare)
    {
        payingShare_ = payingShare;
        ranHere_ = false;
        probing_ = !open() && idleColumns_ + 1 >= ProbeEvery;
    }
    bool tried() const { return open() || probing_; }
    bool probing() const { return probing_; }
    // What the stage did in this column: the steps it ran, and the steps the
    // x87 path would have needed for the points it decided.
    void ran(uint64_t stepsRun, uint64_t stepsSaved);
    void endColumn() { idleColumns_ = ranHere_ ? 0 : idleColumns_ + 1; }

    static constexpr uint32_t ProbeEvery = 16;

private:
    bool open() const { return saved_ >= payingShare_ * run_; }

    double run_ = 0, saved_ = 0, payingShare_ = 0;
    uint32_t idleColumns_ = 0;
    bool ranHere_ = false;
    bool probing_ = false;
};

class ColumnPolicy {
public:
    // The policy of the calling thread, which every column it computes shares.
    static ColumnPolicy& ofThisThread();

    // At the start of each column, before any other call for it, with the
    // values of its pass and the vector instructions it runs with: what the
    // stages achieved on another view, or with other instructions, says
    // little about this one.
    void beginColumn(const PassValues& pass, SimdLevel level);

    // The orbits in doubles. A column that probes them runs only one row in
    // ProbeRowsEvery.
    StageGate& doubles() { return doubles_; }
    bool probedRow(int32_t row) const
    {
        return static_cast<uint32_t>(row) % ProbeRowsEvery == columnsOfThread_ % ProbeRowsEvery;
    }
    // The perturbation stage, for the points the doubles left.
    StageGate& perturbation() { return perturbation_; }

    // The steps a point tries in doubles, from how its neighbour ended; 0
    // for none.
    int32_t doubleStepsFor(int32_t row) const;
    // Whether the point's neighbour ran long: beyond most escapes, to the
    // depth, or into a cycle. Such points go first, so that a column does not
    // end with a few long orbits running and the other lanes idle.
    bool ranLong(int32_t row) const;
    // Whether a stage in doubles should run where that many of the column's
    // points try it: few points would leave most lanes idle while its longest
    // orbits run, and the vector instructions slow the core's clock for a
    // while, which costs the column's x87 work more than the stage wins. A
    // probe runs all the same.
    bool enoughPoints(const StageGate& stage, int32_t triedPoints) const;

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
    static constexpr uint32_t ProbeRowsEvery = 4;

private:
    bool probed(int32_t row) const;
    bool caughtCheaply(int32_t steps) const;
    int32_t stepsAt(int32_t row) const
    {
        const auto r = static_cast<size_t>(row);
        return r < lastColumnSteps_.size() ? lastColumnSteps_[r] : Unknown;
    }
    int32_t height() const { return std::max(pass_.height, 0); }

    PassValues pass_{};
    SimdLevel level_ = SimdLevel::Off;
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
    StageGate doubles_, perturbation_;
};
