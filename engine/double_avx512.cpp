// SPDX-License-Identifier: MIT
// The double path with AVX-512: eight lanes, masks in mask registers. Only
// this file's own functions get the instruction set, by the pragma below, and
// only CPUs that have it call them.
#include "double_path.h"
#include "perturbation.h"

#include <immintrin.h>

#include <cstdint>

#pragma GCC target("avx512f,fma,popcnt")

namespace {

struct Avx512 {
    using V = __m512d;
    using M = __mmask8;
    static constexpr int Lanes = 8;

    static V set1(double x) { return _mm512_set1_pd(x); }
    static V iota() { return _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7); }
    static V load(const double* p) { return _mm512_loadu_pd(p); }
    // The pairs base[i], base[i + 1] for each lane's i, a whole number below
    // 2^31, as two vectors. Loads of the pairs and two shuffles: the gather
    // instructions are several times slower on CPUs with the microcode that
    // mitigates Gather Data Sampling.
    static void loadPairs(const double* base, V i, V& first, V& second)
    {
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm512_maskz_cvttpd_epi32(0xFF, i));
        const auto pair = [&](int lane) { return _mm_loadu_pd(base + at[lane]); };
        const auto four = [&](int a, int b, int c, int d) {
            const __m256d low = _mm256_insertf128_pd(_mm256_zextpd128_pd256(pair(a)), pair(b), 1);
            const __m256d high = _mm256_insertf128_pd(_mm256_zextpd128_pd256(pair(c)), pair(d), 1);
            const V zero = _mm512_setzero_pd();
            return _mm512_maskz_insertf64x4(0xFF, _mm512_maskz_insertf64x4(0xFF, zero, low, 0), high, 1);
        };
        // Even lanes' pairs in one, odd lanes' in the other: each unpack then
        // takes lane 2j from the first and 2j + 1 from the second.
        const V even = four(0, 2, 4, 6), odd = four(1, 3, 5, 7);
        first = _mm512_maskz_unpacklo_pd(0xFF, even, odd);
        second = _mm512_maskz_unpackhi_pd(0xFF, even, odd);
    }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V fmadd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V fnmadd(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
    static V fmsub(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
    // Writes the lanes of m to their places at p.
    static void storeIn(double* p, M m, V v) { _mm512_mask_storeu_pd(p, m, v); }
    static V abs(V a) { return _mm512_abs_pd(a); }
    // The forms that fill no lane from an undefined vector, which GCC 12 warns about.
    static V max(V a, V b) { return _mm512_maskz_max_pd(0xFF, a, b); }
    static V min(V a, V b) { return _mm512_maskz_min_pd(0xFF, a, b); }
    // Within 2^-14 of 1/sqrt(a), by Intel's documentation of vrsqrt14pd,
    // which RhoSlack covers (double_kernel.h).
    static V rsqrt(V a) { return _mm512_maskz_rsqrt14_pd(0xFF, a); }
    static constexpr double RhoSlack = 1 + 0x1p-13;
    static M less(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    // m and a < b, in one instruction.
    static M lessIn(M m, V a, V b) { return _mm512_mask_cmp_pd_mask(m, a, b, _CMP_LT_OQ); }
    static M lessEqual(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
    static M greater(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static M equal(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static M notLess(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLT_UQ); }
    static M orMask(M a, M b) { return static_cast<M>(a | b); }
    static M andMask(M a, M b) { return static_cast<M>(a & b); }
    static M notMask(M a) { return static_cast<M>(~a); }
    static bool any(M m) { return m != 0; }
    static int32_t popcount(M m) { return __builtin_popcount(m); }
    static V select(M m, V ifSet, V ifClear) { return _mm512_mask_blend_pd(m, ifClear, ifSet); }
    // The lanes in m take the first values of from, in order.
    static V expand(V old, M m, V from) { return _mm512_mask_expand_pd(old, m, from); }
    // The lanes in m, in order, then those of src from the next place on.
    static V compressed(V src, M m, V v) { return _mm512_mask_compress_pd(src, m, v); }
    // The lanes in m to p, in order; writes all eight places.
    static void compress(double* p, M m, V v) { _mm512_storeu_pd(p, _mm512_maskz_compress_pd(m, v)); }
    static double lowest(V v)
    {
        alignas(64) double lanes[Lanes];
        _mm512_store_pd(lanes, v);
        double least = lanes[0];
        for (const double lane : lanes)
            least = lane < least ? lane : least;
        return least;
    }
    static uint64_t sum(V v)
    {
        alignas(64) double lanes[Lanes];
        _mm512_store_pd(lanes, v);
        double total = 0;
        for (const double lane : lanes)
            total += lane;
        return static_cast<uint64_t>(total);
    }
};

} // namespace

#include "double_kernel.h"
#include "perturbation_kernel.h"

DoubleRun runDoubleOrbitsAvx512(const DoubleOrbits& orbits, DoubleBound bound, int32_t* counts, double* scratch)
{
    if (bound == DoubleBound::Close)
        return runLanes<Avx512, CloseBound<Avx512>>(orbits, counts, scratch);
    // Mask registers let lanes wait cheaply here: the running mask is each
    // step's compare, and the kept values are masked stores.
    return runLanes<Avx512, SquaredBound<Avx512>, true>(orbits, counts, scratch);
}

DoubleRun runPerturbedOrbitsAvx512(const DoubleOrbits& orbits, const PerturbationReference& r, int32_t* counts,
                                   double* scratch)
{
    const PerturbedBound<Avx512> bound(orbits, r.values, r.length, r.ownBase);
    return runLanes<Avx512, PerturbedBound<Avx512>>(orbits, bound, counts, scratch);
}
