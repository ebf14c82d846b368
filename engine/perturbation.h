// SPDX-License-Identifier: MIT
#pragma once

#include "double_path.h"
#include "extended.h"
#include "render.h"

#include <cstdint>
#include <vector>

// One orbit of the plain 80-bit loop for a reference point of a column, with
// its values rounded to double, against which the column's other orbits run
// as small differences in doubles (perturbation_kernel.h gives the argument).
class ReferenceOrbit {
public:
    // Runs the plain loop's steps for (cr, ci) while its values stay small,
    // at most depth + 1 (and MaxLength) values from 0 on; false, and no
    // reference, when the point is too large to serve.
    bool compute(Extended cr, Extended ci, int32_t depth);

    Extended cr() const { return cr_; }
    Extended ci() const { return ci_; }
    // The values as (re, im) pairs, length() of them.
    const double* values() const { return values_.data(); }
    int32_t length() const { return static_cast<int32_t>(values_.size() / 2); }

    static constexpr int32_t MaxLength = 1 << 16;
    // Whether the orbit ran to the depth it was computed for (or MaxLength).
    bool full() const { return full_; }

private:
    bool full_ = false;
    Extended cr_ = 0, ci_ = 0;
    std::vector<double> values_;
};

// The reference a thread's columns of one view share: the longest orbit found
// so far among a few rows of each column, until one runs to the depth. A lane
// whose orbit outlives the reference ends in doubt at its end.
class ReferenceSearch {
public:
    // The reference for a column of the pass at cr whose points have these
    // ci; nullptr where none serves.
    const ReferenceOrbit* forColumn(const PassValues& pass, Extended cr, const Extended* ci, int32_t points);

private:
    PassValues pass_{};
    int32_t columns_ = 0; // of the view so far
    bool found_ = false;
    ReferenceOrbit best_, candidate_;
};

// The orbits of one column's points as differences from the reference.
struct PerturbedOrbits {
    const ReferenceOrbit* reference; // computed
    Extended cr;                     // the column's
    const Extended* ci;              // each point's ci
    int32_t points;
    double limit;
    double depth;
    // The steps each point runs at most, from 1 up to the depth, then 2 * 8
    // more entries of any value from 1 to the depth.
    const double* budgets;
};

// Writes for each point the plain loop's count, or InDoubt or OverBudget
// where the stage could not decide it; scratch holds 2 * (points + 16)
// doubles. Returns the steps run. Decides nothing at SimdLevel::Off or where
// MXCSR does not round to nearest with subnormals kept.
uint64_t runPerturbedOrbits(SimdLevel level, const PerturbedOrbits& orbits, int32_t* counts, double* scratch);

// For runPerturbedOrbits alone: the kernels of the levels, each only on a CPU
// that has its instructions. orbits.cr holds the column's dcr there and
// orbits.ci each point's dci.
struct PerturbationReference {
    const double* values;
    int32_t length;
    double ownBase; // the lanes' common term of the bound
};
DoubleRun runPerturbedOrbitsAvx512(const DoubleOrbits& orbits, const PerturbationReference& r, int32_t* counts,
                                   double* scratch);
DoubleRun runPerturbedOrbitsAvx2(const DoubleOrbits& orbits, const PerturbationReference& r, int32_t* counts,
                                 double* scratch);
