// SPDX-License-Identifier: MIT
// The double path with AVX2 and FMA: four lanes, masks as vectors. Only this
// file's own functions get the instruction set, by the pragma below, and only
// CPUs that have it call them.
#include "double_path.h"
#include "perturbation.h"

#include <immintrin.h>

#include <cstdint>

#pragma GCC target("avx2,fma,popcnt")

namespace {

// Dword indices for vpermd: for each mask of four lanes, where each lane
// finds its value when the lanes in the mask take consecutive values
// (expand), and which lane each consecutive place takes (compress).
struct PermuteTables {
    int32_t expand[16][8];
    int32_t compress[16][8];
};

constexpr PermuteTables makePermuteTables()
{
    PermuteTables t{};
    for (int m = 0; m < 16; ++m) {
        int taken = 0;
        for (int lane = 0; lane < 4; ++lane) {
            const int from = (m >> lane) & 1 ? taken++ : lane;
            t.expand[m][2 * lane] = 2 * from;
            t.expand[m][2 * lane + 1] = 2 * from + 1;
            if ((m >> lane) & 1) {
                t.compress[m][2 * (taken - 1)] = 2 * lane;
                t.compress[m][2 * (taken - 1) + 1] = 2 * lane + 1;
            }
        }
    }
    return t;
}

alignas(32) constexpr PermuteTables permuteTables = makePermuteTables();

struct Avx2 {
    using V = __m256d;
    using M = __m256d;
    static constexpr int Lanes = 4;

    static V set1(double x) { return _mm256_set1_pd(x); }
    static V iota() { return _mm256_setr_pd(0, 1, 2, 3); }
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    // The pairs base[i], base[i + 1] for each lane's i, a whole number below
    // 2^31, as two vectors; see Avx512::loadPairs.
    static void loadPairs(const double* base, V i, V& first, V& second)
    {
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm256_cvttpd_epi32(i));
        const auto pair = [&](int lane) { return _mm_loadu_pd(base + at[lane]); };
        const V even = _mm256_insertf128_pd(_mm256_zextpd128_pd256(pair(0)), pair(2), 1);
        const V odd = _mm256_insertf128_pd(_mm256_zextpd128_pd256(pair(1)), pair(3), 1);
        first = _mm256_unpacklo_pd(even, odd);
        second = _mm256_unpackhi_pd(even, odd);
    }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V fmadd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V fnmadd(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
    static V abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static V max(V a, V b) { return _mm256_max_pd(a, b); }
    static V min(V a, V b) { return _mm256_min_pd(a, b); }
    // Within 1.5 * 2^-12 of 1/sqrt(a) in floats, by Intel's documentation of
    // rsqrtps, after a rounding of a to float by 2^-24 (a is a normal float).
    static V rsqrt(V a) { return _mm256_cvtps_pd(_mm_rsqrt_ps(_mm256_cvtpd_ps(a))); }
    static constexpr double RhoSlack = 1 + 0x1p-10; // covers those errors, 2^-11 in all (double_kernel.h)
    static M less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static M lessEqual(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    static M greater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static M equal(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static M notLess(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }
    static M orMask(M a, M b) { return _mm256_or_pd(a, b); }
    static M andMask(M a, M b) { return _mm256_and_pd(a, b); }
    static M notMask(M a) { return _mm256_xor_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))); }
    static int bits(M m) { return _mm256_movemask_pd(m); }
    static bool any(M m) { return bits(m) != 0; }
    static int32_t popcount(M m) { return __builtin_popcount(static_cast<unsigned>(bits(m))); }
    static V select(M m, V ifSet, V ifClear) { return _mm256_blendv_pd(ifClear, ifSet, m); }
    static V permute(V v, const int32_t* indices)
    {
        const __m256i i = _mm256_load_si256(reinterpret_cast<const __m256i*>(indices));
        return _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(v), i));
    }
    // The lanes in m take the first values of from, in order.
    static V expand(V old, M m, V from) { return select(m, permute(from, permuteTables.expand[bits(m)]), old); }
    // The lanes in m, in order, then those of src from the next place on.
    static V compressed(V src, M m, V v)
    {
        const V taken = set1(popcount(m));
        return select(less(iota(), taken), permute(v, permuteTables.compress[bits(m)]), src);
    }
    // The lanes in m to p, in order; writes all four places.
    static void compress(double* p, M m, V v) { _mm256_storeu_pd(p, permute(v, permuteTables.compress[bits(m)])); }
    static double lowest(V v)
    {
        const __m128d half = _mm_min_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(_mm_min_sd(half, _mm_unpackhi_pd(half, half)));
    }
    static uint64_t sum(V v)
    {
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, v);
        return static_cast<uint64_t>((lanes[0] + lanes[1]) + (lanes[2] + lanes[3]));
    }
};

} // namespace

#include "double_kernel.h"
#include "perturbation_kernel.h"

DoubleRun runDoubleOrbitsAvx2(const DoubleOrbits& orbits, DoubleBound bound, int32_t* counts, double* scratch)
{
    return bound == DoubleBound::Squared ? runLanes<Avx2, SquaredBound<Avx2>>(orbits, counts, scratch)
                                         : runLanes<Avx2, CloseBound<Avx2>>(orbits, counts, scratch);
}

DoubleRun runPerturbedOrbitsAvx2(const DoubleOrbits& orbits, const PerturbationReference& r, int32_t* counts,
                                 double* scratch)
{
    const PerturbedBound<Avx2> bound(orbits, r.values, r.length, r.ownBase);
    return runLanes<Avx2, PerturbedBound<Avx2>>(orbits, bound, counts, scratch);
}
