// SPDX-License-Identifier: MIT
#include "perturbation.h"

#include "kernel.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

bool ReferenceOrbit::compute(Extended cr, Extended ci, int32_t depth)
{
    // Beyond this squared modulus the reference escapes within a few steps,
    // and differences from it would grow as fast; lanes end at its end.
    constexpr Extended Largest = 1024;
    values_.clear();
    full_ = false;
    cr_ = cr;
    ci_ = ci;
    if (!(cr * cr + ci * ci <= Largest))
        return false;
    // A lane ends at the last value, so there is one beyond the depth's last
    // step (R_0 .. R_depth), and two at least.
    const auto length =
        static_cast<int32_t>(std::max<int64_t>(2, std::min<int64_t>(int64_t{effectiveDepth(depth)} + 1, MaxLength)));
    values_.reserve(2 * static_cast<size_t>(length));
    Extended zr = 0, zi = 0;
    values_.push_back(0);
    values_.push_back(0);
    for (int32_t k = 1; k < length; ++k) {
        mandelbrotStep(zr, zi, cr, ci);
        if (!(zr * zr + zi * zi <= Largest))
            break;
        values_.push_back(static_cast<double>(zr));
        values_.push_back(static_cast<double>(zi));
    }
    full_ = this->length() == length;
    return true;
}

const ReferenceOrbit* ReferenceSearch::forColumn(const PassValues& pass, Extended cr, const Extended* ci,
                                                  int32_t points)
{
    if (!sameView(pass, pass_)) {
        pass_ = pass;
        found_ = false;
        columns_ = 0;
    }
    if (found_ && best_.full())
        return &best_;
    // A few rows spread over the column, other rows in each column, so that
    // the longest orbits of the view turn up; each costs one orbit in x87 code.
    constexpr int32_t Candidates = 8;
    const int64_t offset = int64_t{columns_++} * 37;
    for (int32_t m = 0; m < Candidates && points > 0; ++m) {
        const auto k = static_cast<int32_t>((int64_t{m} * points / Candidates + offset) % points);
        if (!candidate_.compute(cr, ci[k], pass.depth))
            continue;
        if (!found_ || candidate_.length() > best_.length()) {
            std::swap(best_, candidate_);
            found_ = true;
        }
        if (best_.full())
            break;
    }
    return found_ ? &best_ : nullptr;
}

uint64_t runPerturbedOrbits(SimdLevel level, const PerturbedOrbits& orbits, int32_t* counts, double* scratch)
{
    const auto run = level == SimdLevel::Avx512 ? runPerturbedOrbitsAvx512
                     : level == SimdLevel::Avx2 ? runPerturbedOrbitsAvx2
                                                : nullptr;
    constexpr unsigned RoundingFlushAndDenormals = 0x6000 | 0x8000 | 0x0040;
    const ReferenceOrbit& ref = *orbits.reference;
    if (!run || ref.length() < 2 || (_mm_getcsr() & RoundingFlushAndDenormals) != 0) {
        std::fill(counts, counts + orbits.points, InDoubt);
        return 0;
    }
    constexpr int32_t Padding = 16;
    thread_local std::vector<double> dc;
    dc.assign(static_cast<size_t>(orbits.points + Padding), 0.0);
    // The differences in 80 bits, exact where a point's part and the
    // reference's lie within a factor 2 of each other, then rounded to double.
    for (int32_t k = 0; k < orbits.points; ++k)
        dc[static_cast<size_t>(k)] = static_cast<double>(orbits.ci[k] - ref.ci());
    const auto dcr = static_cast<double>(orbits.cr - ref.cr());
    // KD |dcr| + 2.03 u |Cref|_1 and the absolute terms (perturbation_kernel.h);
    // the factor 1 + 2^-40 covers the roundings on the way.
    const Extended terms = (3 * 0x1p-53L + 0x1p-60L) * std::fabs(static_cast<Extended>(dcr))
                           + 2.03L * 0x1p-64L * (std::fabs(ref.cr()) + std::fabs(ref.ci()));
    const double ownBase = static_cast<double>(terms * (1 + 0x1p-40L)) + 0x1p-1000;
    const DoubleOrbits lanes{dcr, dc.data(), orbits.points, orbits.limit, orbits.depth, orbits.budgets};
    return run(lanes, {ref.values(), ref.length(), ownBase}, counts, scratch).steps;
}
