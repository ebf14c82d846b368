// SPDX-License-Identifier: MIT
// The orbits of a column in SIMD doubles, each with a running bound on its
// distance from the orbit the plain 80-bit loop computes, so that a count is
// taken only when the 80-bit loop must give the same. Included once for each
// instruction set, after a target pragma, by the files that define S; S gives
// the vector type V, the mask type M and their operations.
//
// Assumptions: MXCSR rounds to nearest with neither flush-to-zero nor
// denormals-are-zero (the caller checks it before every column); the x87
// precision control is 64 bits, as the plain loop itself needs; the compiler
// contracts nothing (-ffp-contract=off for the whole build and again for the
// files that include this one), so every orbit operation below is one rounded
// operation; the fused multiply-adds are written out and serve only the
// bound, where a single rounding can only help. The one approximate
// instruction, S::rsqrt, errs by at most 2^-11 of 1/sqrt(x) for normal x
// between 2^-100 and 2^100 (AVX-512's vrsqrt14pd by 2^-14, SSE's rsqrtps by
// 1.5 * 2^-12 after a rounding of x to float by 2^-24).
//
// Notation: u = 2^-64 and ud = 2^-53 are the unit roundoffs of the 80-bit and
// double formats; a rounding to nearest errs by at most u or ud of its
// rounded result, or by eta = 2^-1075 in the subnormal range of either format
// (sums and differences are exact there). Z = (Zr, Zi) is the plain loop's
// value, z = (zr, zi) the double one after the same step, E a bound on
// |Z - z| (the complex modulus); the point is C = (Cr, Ci) in 80 bits and
// c = (cr, ci) rounded to double, so |C - c| <= 2^-53 (|cr| + |ci|) + 2^-1073:
// each part errs by at most 2^-53 of a normal double and by 2^-1075 below
// (also when C lies below the doubles' range).
//
// One step, sr = zr^2, si = zi^2, t = sr + si, zr' = (sr - si) + cr,
// zi' = (2 zr) zi + ci in both formats (2 zr is exact): the exact parts give
// Z^2 - z^2 + C - c, whose modulus is at most E(2|z| + E) + |C - c|, and the
// roundings add their errors. Those of the doubles are at most
//   ud (|zr'| + |zi'| + |sr - si| + sr + si + |2 zr zi|) + 6 eta
//   <= ud (|zr'| + |zi'|) + 3 ud (1 + ud)^3 t + 10 eta,
// since |fl(sr - si)| <= t by monotone rounding, sr + si <= (1 + ud) t and
// |fl(2 zr zi)| <= (1 + ud)(zr^2 + zi^2) <= (1 + ud)^3 t + 3 eta. Those of the
// 80-bit values are at most u (|Zr'| + |Zi'|) + 3 u (1 + u)^2 |Z|^2 + 10 eta,
// with |Zr'| + |Zi'| <= |zr'| + |zi'| + 2 |Z' - z'| and
// |Z|^2 <= |z|^2 + E(2|z| + E), |z|^2 <= (1 + ud)^2 t + 2 eta. With
// |zr'| + |zi'| <= 2 (1 + ud)^4 t + (1 + ud)(|cr| + |ci|) + 4 eta, collecting,
//   |Z' - z'| <= K1 E(2|z| + E) + K4 t + Kc (|cr| + |ci|) + 2^-1069
// with K1 = (1 + 3u(1 + u)^2)/(1 - 2u),
// K4 = (3 ud (1 + ud)^3 + 3 u (1 + u)^2 (1 + ud)^2 + 2 (ud + u)(1 + ud)^4)/(1 - 2u)
// and Kc = (2^-53 + (ud + u)(1 + ud))/(1 - 2u). The test
// values T = fl80(SR + SI) and t differ by ||Z|^2 - |z|^2| <= E(2|z| + E)
// plus the roundings of the squares and the sums, u(2 + u)T + ud(2 + ud)t, so
//   |T - t| <= (E(2|z| + E) + (2u + u^2 + 2ud + ud^2) t + 4 eta)/(1 - 2u - u^2).
// The first value, 0, is exact in both: E = 0.
//
// |z| without a square root: with tc = fl(t + 2^-100), at least t and
// 2^-100, and r = rsqrt(tc), fl(tc r) >= sqrt(tc)(1 - 2^-11)(1 - 2^-25)/(1 + ud),
// so rho = (1 + 2^-10) fl(tc r) >= (1 + ud) sqrt(t) >= |z| for tc <= 2^100.
// Above 2^100 rho may be too small; no lane goes on from there, and no
// escape is decided there.
//
// The bound in doubles: every term is non-negative and each rounding on its
// way loses at most a factor 1 + ud (and eta in a subnormal product), so each
// constant below is its K times (1 + ud)^k for the k <= 5 roundings on its
// term's way: 2 + 2^-9 = 2(1 + 2^-10) for rho; C1 = 1 + 2^-50 for E(2 rho + E)
// in both bounds, with h = fl(E fl(2 rho + E)); C4 = 5 * 2^-53 + 2^-58 >=
// K4 (1 + ud)^2; CC = 2^-52 + 2^-59 >= Kc (1 + ud)^4, in a term of each lane's
// own, own; the absolute terms 2^-1000 cover 2^-1069 and the subnormal losses
// many times. So e = fl(C1 h + fl(C4 t + own)) bounds |Z' - z'|, and for the
// test s = fl(C1 h + 2^-1000) bounds the part of |T - t| that E brings.
// The test's bound has t with the factor 2^-52 + 2^-62 >= its coefficient above,
// and with one more rounding (2^-52 + 2^-62)(1 + ud) + ud < 2^-51: so
// up = fl((1 + 2^-51) t + s) >= t + |T - t| and lo = fl((1 - 2^-51) t - s)
// <= t - |T - t| unless lo rounds up past a double that t - |T - t| is below.
// An overflow makes a bound infinite and a NaN makes it NaN; both fail every
// decision below.
//
// Decisions: the limit L is an integer below 2^31, exact in doubles. When
// lo > L, then (1 - 2^-51) t - s > L (rounding is monotone and L is a double),
// so T > L: the 80-bit loop escapes in this step, provided up <= 2^100 (so rho
// was right and no operation overflowed). When up < L, then T < L: it does
// not. A lane runs while every step is certainly not an escape; the first step
// that is not certain ends it: with the count when it certainly escapes (0 at
// the depth), else with -1, and so does a lane at the depth that certainly did
// not escape (count 0) or at its point's budget (-1). Every step before the last being decided as in the 80-bit loop, the
// count is the plain loop's. Orbits that stay below 2^100 in doubles stay
// finite in 80 bits (their values differ by at most E), so the plain loop
// raises no error where a count is taken.

namespace {

template <class S>
uint64_t runLanes(const DoubleOrbits& o, int32_t* counts, double* scratch)
{
    using V = typename S::V;
    using M = typename S::M;
    constexpr int Lanes = S::Lanes;
    const V twiceRho = S::set1(2 + 0x1p-9), c1 = S::set1(1 + 0x1p-50), c4 = S::set1(5 * 0x1p-53 + 0x1p-58),
            cc = S::set1(0x1p-52 + 0x1p-59), above = S::set1(1 + 0x1p-51), below = S::set1(1 - 0x1p-51);
    const V tiny = S::set1(0x1p-1000), rhoLow = S::set1(0x1p-100), rhoHigh = S::set1(0x1p100);
    const V zero = S::set1(0), minusOne = S::set1(-1);
    const V cr = S::set1(o.cr), limit = S::set1(o.limit), depth = S::set1(o.depth);
    const V points = S::set1(o.points);
    const V crSize = S::abs(cr);

    // Two groups of lanes run side by side, so that each hides the other's
    // latencies. Each lane's point is its index into ci; indices from
    // o.points on are the padding, run while the last points finish.
    struct Group {
        V index, ci, own, zr, zi, e, start, end; // end: the loop's step at the lane's budget
    };
    // own: each lane's own term of its bound, Kc (|cr| + |ci|) and the absolute terms.
    const auto ownTerm = [&](V ci) { return S::fmadd(cc, S::add(crSize, S::abs(ci)), tiny); };
    const auto firstGroup = [&](int32_t from) {
        const V ci = S::load(o.ci + from);
        return Group{S::add(S::set1(from), S::iota()), ci, ownTerm(ci), zero, zero, zero, zero, S::load(o.budgets + from)};
    };
    Group groups[2] = {firstGroup(0), firstGroup(Lanes)};
    double* const outIndex = scratch;
    double* const outCount = scratch + o.points + 2 * Lanes;
    // The lanes count their steps from the loop's step at their start; the
    // loop stops for the lanes at their budget only at the earliest of them.
    int64_t step = 0;
    V steps = zero;
    auto nextBudgetEnd = static_cast<int64_t>(S::lowest(S::min(groups[0].end, groups[1].end)));
    int32_t next = 2 * Lanes, outs = 0;

    // The values a step leaves for the decisions.
    struct Tested {
        V t, s, up;
        M unsure;
    };
    const auto advance = [&](Group& g) {
        // The plain loop's step, operation for operation.
        const V sr = S::mul(g.zr, g.zr);
        const V si = S::mul(g.zi, g.zi);
        const V t = S::add(sr, si);
        const V p = S::mul(S::add(g.zr, g.zr), g.zi);
        g.zr = S::add(S::sub(sr, si), cr);
        g.zi = S::add(p, g.ci);
        // The bounds, from the values before it.
        const V tc = S::add(t, rhoLow);
        const V h = S::mul(g.e, S::fmadd(twiceRho, S::mul(tc, S::rsqrt(tc)), g.e));
        const V s = S::fmadd(c1, h, tiny);
        const V up = S::fmadd(above, t, s);
        // Kept apart from s, so that e waits for h by one operation only.
        g.e = S::fmadd(c1, h, S::fmadd(c4, t, g.own));
        return Tested{t, s, up, S::notLess(up, limit)};
    };
    // Writes the results of the group's ended lanes and gives them the next
    // points without a branch per lane; true when the column is done.
    const auto settle = [&](Group& g, const Tested& x) {
        const V now = S::set1(static_cast<double>(step));
        const V n = S::sub(now, g.start);
        const M ended = S::orMask(x.unsure, S::equal(now, g.end));
        // The other group's lanes often end alone; this one then has nothing to write.
        if (!S::any(ended))
            return false;
        const M escaped =
            S::andMask(S::greater(S::fmadd(below, x.t, S::sub(zero, x.s)), limit), S::lessEqual(x.up, rhoHigh));
        const M settledAtDepth = S::andMask(S::equal(n, depth), S::orMask(escaped, S::notMask(x.unsure)));
        const V count = S::select(settledAtDepth, zero, S::select(escaped, n, minusOne));
        const M real = S::andMask(ended, S::less(g.index, points));
        S::compress(outIndex + outs, real, g.index);
        S::compress(outCount + outs, real, count);
        outs += S::popcount(real);
        steps = S::add(steps, S::select(real, n, zero));
        if (outs == o.points)
            return true;
        const int32_t from = next < o.points ? next : o.points;
        g.index = S::expand(g.index, ended, S::add(S::set1(from), S::iota()));
        g.ci = S::expand(g.ci, ended, S::load(o.ci + from));
        g.own = S::select(ended, ownTerm(g.ci), g.own);
        g.zr = S::select(ended, zero, g.zr);
        g.zi = S::select(ended, zero, g.zi);
        g.e = S::select(ended, zero, g.e);
        g.start = S::select(ended, now, g.start);
        g.end = S::select(ended, S::add(now, S::expand(g.end, ended, S::load(o.budgets + from))), g.end);
        next += S::popcount(ended);
        return false;
    };

    for (;;) {
        const Tested a = advance(groups[0]);
        const Tested b = advance(groups[1]);
        ++step;
        if (!S::any(S::orMask(a.unsure, b.unsure)) && step != nextBudgetEnd) [[likely]]
            continue;
        if (settle(groups[0], a) || settle(groups[1], b))
            break;
        nextBudgetEnd = static_cast<int64_t>(S::lowest(S::min(groups[0].end, groups[1].end)));
    }
    for (int32_t k = 0; k < o.points; ++k)
        counts[k] = -1;
    for (int32_t k = 0; k < outs; ++k)
        counts[static_cast<int32_t>(outIndex[k])] = static_cast<int32_t>(outCount[k]);
    return S::sum(steps);
}

} // namespace
