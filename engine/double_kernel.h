// SPDX-License-Identifier: MIT
// The orbits of a column in SIMD doubles, each with a running bound on its
// distance from the orbit the plain 80-bit loop computes, so that a count is
// taken only when the 80-bit loop must give the same. Included once for each
// instruction set, after a target pragma, by the files that define S; S gives
// the vector type V, the mask type M and their operations.
//
// Assumptions: MXCSR rounds to nearest with neither flush-to-zero nor
// denormals-are-zero, and the x87 precision control is 64 bits, as the plain
// loop itself needs (the engine sets both on every thread it computes on, see
// fp_environment.h); the compiler contracts nothing (-ffp-contract=off for the
// whole build and again for the files that include this one), so every
// operation below is the one rounded operation written, fused multiply-adds
// only where written. The one approximate instruction, S::rsqrt, errs by at
// most e of 1/sqrt(x) for normal x between 2^-100 and 2^100: e = 2^-14 with
// AVX-512 (vrsqrt14pd), e = 2^-11 with AVX2 (SSE's rsqrtps by 1.5 * 2^-12
// after a rounding of x to float by 2^-24).
//
// Each column's points run twice at most: first with a bound on the squared
// distance, which needs no square root and so makes the step cheap, then the
// points it left in doubt with a bound on the distance itself, which costs
// more per step and loses fewer bits; only the points left in doubt by both
// go to the x87 path.
//
// Notation: u = 2^-64 and ud = 2^-53 are the unit roundoffs of the 80-bit and
// double formats; a rounding to nearest errs by at most u or ud of its result
// (and of the exact value), or by eta = 2^-1075 in the subnormal range (a sum
// or difference of two values of the format is exact there). Z = (Zr, Zi) is
// the plain loop's value, z = (zr, zi) the double one, E a bound on |Z - z|
// (the complex modulus) and F a bound on E^2; the point is C = (Cr, Ci) in 80
// bits and c = (cr, ci) rounded to double, so |C - c| <= ud (|cr| + |ci|) + 2 eta.
//
// The squared bound. Its orbit runs doubled, which costs one operation less
// a step: w = (wr, wi) stands for 2 z and W = 2 Z for the plain loop's value
// (exact, short of overflow), E bounds |W - w| and F bounds E^2; the point
// enters as (2 cr, 2 ci), also exact.
//
// One step. The plain loop computes SR = Zr^2, SI = Zi^2, T = SR + SI,
// Zr' = (SR - SI) + Cr and Zi' = (2 Zr) Zi + Ci, rounding each result to 80
// bits; from the exact values of the same formulas it differs by at most
// u (5 + 4u + u^2) |Z|^2 + u (|Cr| + |Ci|) + 2^-16000, so W' by twice that.
// The doubles compute s = wi^2, t = wr^2 + s, d = wr^2 - s, wr' = d/2 + 2 cr
// and wi' = wr wi + 2 ci, all but s fused, rounding each; t stands for 4 T.
// From the doubled step's exact values (wr^2 - wi^2)/2 + 2 cr and
// wr wi + 2 ci they differ by at most
//   ud (|wr'| + |wi'|) + ud (|d| + wi^2)/2 + 3 eta
//   <= 2.0001 ud t + 2.0001 ud (|cr| + |ci|) + 4 eta,
// as |d| <= t and s <= t by monotone rounding, |w|^2 <= (t + 2 eta)/(1 - ud)^2
// (t is the sum of wr^2 and s, each rounded down by at most a factor 1 - ud),
// |wr'| <= (1 + ud)(t/2 + 2 |cr|) + eta and |wi'| <= (1 + ud)(|w|^2/2 + 2 |ci|)
// + eta. The exact formulas differ by (W^2 - w^2)/2 + 2 (C - c), at most
// E (2|w| + E)/2 + 2 |C - c|. With |Z|^2 = |W|^2/4 <= (|w|^2 + F)/2 and
// |Cr| <= (1 + ud)|cr| + eta, the next distance is at most x + y with
//   x = E (|w| + E/2) + 5.0001 u F,  y = 2.003 ud t + 4.002 ud (|cr| + |ci|) + 9 eta.
// As E <= sqrt(F), x <= sqrt(F) (|w| + (1 + 2^-59) sqrt(F)/2), and for any
// delta > 0, (a + b)^2 <= (1 + delta) a^2 + (1 + 1/delta) b^2; with delta = 2^-14,
// 1 + 1/delta = 2^14 (1 + delta), so
//   x^2 <= (1 + 2^-14)(1 + 2^-57) F (|w|^2 + 2^12 F)
//       <= (1 + 2^-14)(1 + 2^-57)(1 + 2^-87) F up / (1 - ud)^3,
// where up = fl(2^12 F + t) is the test's value below (F is 0, and then so
// is x, or at least 2^-998, which puts 2 eta below 2^-87 of 2^12 F). With
// delta = 2^-10, (1 + 2^-10) x^2 + 1025 y^2 bounds the next E^2. Here
// sqrt(1025) y <= KT' t + own' with KT' = 32.015625 * 2.003 ud and
// own' = 32.015625 (4.002 ud (|cr| + |ci|) + 9 eta) (32.015625 >=
// sqrt(1025)), and t <= up (rounding is monotone and t is a double), so
// squaring KT' t + own' gives
//   F' = up (A0 F + KT'^2 t + 2 KT' own') + own'^2,
//   A0 = (1 + 2^-10)(1 + 2^-14)(1 + 2^-57)(1 + 2^-87)/(1 - ud)^3,
// which bounds the next E^2. The bound never takes a square root: a step
// costs five operations for the orbit and t, one for up, which the bound and
// the test share, three for the rest of the bound and a comparison for the
// test, against about twenty with the close bound; and F waits for the step
// before by two operations only, up and F'. It loses about five bits against
// the distance itself over a thousand steps (a factor 32 from 1025 and the
// growth (1 + 2^-10)^n), and more where the orbit passes within about
// 2^6 E of 0, which the points it leaves in doubt then pay with the close
// bound.
// The first value, 0, is exact in both: F = 0.
//
// The bound in doubles: every term is non-negative and each rounding on its
// way loses at most a factor 1 - ud, so each constant is its factor above
// divided by (1 - ud)^k for the k <= 4 roundings on its term's way, rounded
// up to a double. Per lane, own = fl(KC fl(|cr| + |ci|) + 2^-499) with
// KC = 128.5 ud >= 32.015625 * 4.002 ud (1 + 2^-9), so own >= own' (1 + 2^-10)
// (computed from the doubled point with KC/2, the same value);
// ownLinear = fl(KL own) with KL = 128.5 ud >= 2 KT' (1 + 2^-50), and
// ownSquare = fl(own^2). Each step then computes, fused, g = fl(K2 t +
// ownLinear) with K2 = 4113 ud^2 >= KT'^2 (1 + 2^-50), h = fl(A F + g) with
// A = 1 + 2^-10 + 2^-13 >= A0/(1 - ud)^2 and F' = fl(up h + ownSquare).
// The absolute term 2^-499 puts ownSquare, and so every F after the first,
// at 2^-998 or more and ownLinear at 2^-544 or more, so that g, h and F' are
// normal and lose a factor each, no eta; it covers 9 eta many times over.
// An overflow makes F infinite and a NaN makes it NaN; both fail every
// decision below.
//
// The test of a step: 4 T <= (1 + u)^2 |W|^2 + 2^-15998 and, with delta = 2^-12,
// |W|^2 <= (1 + delta)|w|^2 + (1 + 1/delta) F. So up = fl(2^12 F + t)
// ((1 + 1/delta)/(1 + delta) = 2^12) below lr = 4 L (1 - 2^-11) <= 4 L (1 - ud)^3
// /((1 + u)^2 (1 + delta)) - 5 eta (for L >= 1; lr is exact for an integer L
// below 2^31) gives T <= L: the 80-bit loop does not escape in this step. For
// L <= 0 no step passes, as up >= 0; only points with a limit of 1 or more run
// on. Since up < lr also gives F < 2^31, every F in use stays below it.
//
// An escape, decided only where a lane ends, the same way round: |W| >= |w| - E
// gives |W|^2 >= (1 - delta)|w|^2 - (1/delta - 1) F (also where |w| < E, as
// the right side is negative there), |w|^2 >= (t - 3 eta)/(1 + ud)^2 and 4 T >=
// (1 - u)^2 |W|^2 - 2^-15998. So lowT = fl(t - K F) with K = 2^12 + 2^-38 >=
// 2^12 (1 + ud)^2, at most (1 + ud)(t - K F) where positive, above
// 4 L (1 + 2^-11) gives 4 T >= (1 - u)^2 (1 - delta)(1 + ud)^-3 lowT - 4 eta > 4 L
// for L >= 1: the 80-bit loop escapes in this step. This needs t <= 2^1000
// besides, so that the step before did not overflow and the rounding bounds
// above hold. Below a limit of 0, T >= 0 > L: every lane escapes at once; at a
// limit of 0 every lane ends in doubt.
//
// The close bound. The orbit's operations are the plain loop's own.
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
// 2^-100, and r = rsqrt(tc), fl(tc r) >= sqrt(tc)(1 - e)(1 - 2^-25)/(1 + ud),
// so rho = S::RhoSlack fl(tc r) >= (1 + ud) sqrt(t) >= |z| for tc <= 2^100,
// with S::RhoSlack = 1 + 2 e: 1 + 2^-13 with AVX-512, 1 + 2^-10 with AVX2.
// Above 2^100 rho may be too small; no lane goes on from there, and no
// escape is decided there.
//
// The bound in doubles: every term is non-negative and each rounding on its
// way loses at most a factor 1 + ud (and eta in a subnormal product), so each
// constant below is its K times (1 + ud)^k for the k <= 5 roundings on its
// term's way: 2 S::RhoSlack for rho; C1 = 1 + 2^-50 for E(2 rho + E)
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
// Its decisions: the limit L is an integer below 2^31, exact in doubles. When
// lo > L, then (1 - 2^-51) t - s > L (rounding is monotone and L is a double),
// so T > L: the 80-bit loop escapes in this step, provided up <= 2^100 (so rho
// was right and no operation overflowed). When up < L, then T < L: it does
// not.
//
// Decisions: a lane runs while every step is certainly not an escape; the
// first step that is not certain ends it: with the count when it certainly
// escapes (0 at the depth), else with InDoubt, and so does a lane at the
// depth that certainly did not escape (count 0) or at its point's budget
// (OverBudget). Every step before the last being decided as in the 80-bit
// loop, the count is the plain loop's. The 80-bit values stay within E of
// finite doubles below 2^500 (2^100 with the close bound), so the plain loop
// raises no error where a count is taken. A lane that ended may wait for
// others before its results are written; it keeps the test values and the
// step of the step that ended it, and those decide.

namespace {

template <class S>
struct Group {
    // ci and the orbit (zr, zi) as the bound runs them; end: the loop's step at the lane's budget;
    // ref: where a bound that follows a reference orbit is on it (perturbation_kernel.h).
    typename S::V index, ci, own, ownSquare, zr, zi, bound, ref, start, end;
};

template <class S>
class SquaredBound {
public:
    using V = typename S::V;
    using M = typename S::M;
    // The values a step leaves for the decisions: its test value and the
    // bound on the squared distance it was taken with.
    struct Tested {
        V t, f;
        M unsure;
    };

    explicit SquaredBound(const DoubleOrbits& o)
        // The orbit runs doubled; both limits are exact for an integer limit below 2^31.
        : cr_(S::set1(2 * o.cr)), crSize_(S::abs(cr_)), belowLimit_(S::set1(4 * o.limit * (1 - 0x1p-11))),
          aboveLimit_(S::set1(4 * o.limit * (1 + 0x1p-11)))
    {
    }

    // The point's ci as the orbit takes it: doubled.
    V pointCi(V ci) const { return S::add(ci, ci); }

    // Each lane's own terms of its bound, from its doubled ci: ownLinear and ownSquare.
    struct Own {
        V linear, square;
    };
    Own own(V ci) const
    {
        const V own = S::fmadd(kc_, S::add(crSize_, S::abs(ci)), floor_);
        return {S::mul(kl_, own), S::mul(own, own)};
    }

    Tested advance(Group<S>& g) const
    {
        const Bounded b = step(g);
        return {b.t, b.f, S::notLess(b.up, belowLimit_)};
    }

    // The same step, where run keeps only the lanes whose step was certainly
    // not an escape; kept(t, f) takes the step's test values first. A lane
    // that ended keeps those and starts afresh, so its orbit runs on unmasked.
    template <class Keep>
    void advance(Group<S>& g, M& run, Keep kept) const
    {
        const Bounded b = step(g);
        kept(b.t, b.f);
        run = S::lessIn(run, b.up, belowLimit_);
    }

    M escaped(const Tested& x) const
    {
        return S::andMask(S::greater(S::fnmadd(escapeF_, x.f, x.t), aboveLimit_), S::lessEqual(x.t, highestT_));
    }

private:
    // One step of the orbit and its bound, the one place of the formulas
    // argued above: the step's test value t, the bound f it was taken with,
    // and up, below the lower limit only where the step certainly did not
    // escape.
    struct Bounded {
        V t, f, up;
    };
    Bounded step(Group<S>& g) const
    {
        const V s = S::mul(g.zi, g.zi);
        const V t = S::fmadd(g.zr, g.zr, s);
        const V d = S::fmsub(g.zr, g.zr, s);
        g.zi = S::fmadd(g.zr, g.zi, g.ci);
        g.zr = S::fmadd(half_, d, cr_);
        const V f = g.bound;
        const V up = S::fmadd(testF_, f, t);
        const V h = S::fmadd(a_, f, S::fmadd(k2_, t, g.own));
        g.bound = S::fmadd(up, h, g.ownSquare);
        return {t, f, up};
    }

    const V k2_ = S::set1(4113 * 0x1p-106), kc_ = S::set1(64.25 * 0x1p-53), kl_ = S::set1(128.5 * 0x1p-53),
            a_ = S::set1(1 + 0x1p-10 + 0x1p-13), floor_ = S::set1(0x1p-499), testF_ = S::set1(0x1p12),
            half_ = S::set1(0.5);
    const V escapeF_ = S::set1(0x1p12 + 0x1p-38), highestT_ = S::set1(0x1p1000);
    const V cr_, crSize_, belowLimit_, aboveLimit_;
};

template <class S>
class CloseBound {
public:
    using V = typename S::V;
    using M = typename S::M;
    // The values a step leaves for the decisions.
    struct Tested {
        V t, s, up;
        M unsure;
    };

    explicit CloseBound(const DoubleOrbits& o) : cr_(S::set1(o.cr)), crSize_(S::abs(cr_)), limit_(S::set1(o.limit)) {}

    V pointCi(V ci) const { return ci; }

    // Each lane's own term of its bound, Kc (|cr| + |ci|) and the absolute terms.
    struct Own {
        V linear, square; // square is not used
    };
    Own own(V ci) const { return {S::fmadd(cc_, S::add(crSize_, S::abs(ci)), tiny_), S::set1(0)}; }

    Tested advance(Group<S>& g) const
    {
        // The plain loop's step, operation for operation.
        const V sr = S::mul(g.zr, g.zr);
        const V si = S::mul(g.zi, g.zi);
        const V t = S::add(sr, si);
        const V p = S::mul(S::add(g.zr, g.zr), g.zi);
        g.zr = S::add(S::sub(sr, si), cr_);
        g.zi = S::add(p, g.ci);
        // The bounds, from the values before it.
        const V tc = S::add(t, rhoLow_);
        const V h = S::mul(g.bound, S::fmadd(twiceRho_, S::mul(tc, S::rsqrt(tc)), g.bound));
        const V s = S::fmadd(c1_, h, tiny_);
        const V up = S::fmadd(above_, t, s);
        // Kept apart from s, so that the bound waits for h by one operation only.
        g.bound = S::fmadd(c1_, h, S::fmadd(c4_, t, g.own));
        return {t, s, up, S::notLess(up, limit_)};
    }

    M escaped(const Tested& x) const
    {
        return S::andMask(S::greater(S::fmadd(below_, x.t, S::sub(S::set1(0), x.s)), limit_),
                          S::lessEqual(x.up, rhoHigh_));
    }

private:
    const V twiceRho_ = S::set1(2 * S::RhoSlack), c1_ = S::set1(1 + 0x1p-50), c4_ = S::set1(5 * 0x1p-53 + 0x1p-58),
            cc_ = S::set1(0x1p-52 + 0x1p-59), above_ = S::set1(1 + 0x1p-51), below_ = S::set1(1 - 0x1p-51);
    const V tiny_ = S::set1(0x1p-1000), rhoLow_ = S::set1(0x1p-100), rhoHigh_ = S::set1(0x1p100);
    const V cr_, crSize_, limit_;
};

// With Waiting, a lane whose run ended waits, its values kept, so that the
// loop stops less often: until the lane-steps spent waiting since the loop
// last stopped reach Patience, about what a stop costs (or at once, once no
// point is left to take). Where orbits are short, many lanes then end at
// each stop; where they are long, waiting loses at most about a stop's cost
// for each stop it saves. It needs S::storeIn, S::lessIn and a bound whose
// step tests t and f alone.
template <class S, class Bound, bool Waiting = false>
DoubleRun runLanes(const DoubleOrbits& o, const Bound& bound, int32_t* counts, double* scratch)
{
    using V = typename S::V;
    using M = typename S::M;
    using Tested = typename Bound::Tested;
    constexpr int Lanes = S::Lanes;
    const V zero = S::set1(0), depth = S::set1(o.depth), points = S::set1(o.points);
    const V inDoubtCount = S::set1(InDoubt), overBudget = S::set1(OverBudget);

    // Two groups of lanes run side by side, so that each hides the other's
    // latencies (one alone at a column's end, below). Each lane's point is
    // its index into ci; indices from o.points on are the padding, run while
    // the last points finish.
    const auto firstGroup = [&](int32_t from) {
        const V ci = bound.pointCi(S::load(o.ci + from));
        const typename Bound::Own own = bound.own(ci);
        return Group<S>{S::add(S::set1(from), S::iota()), ci, own.linear, own.square, zero, zero, zero, zero, zero,
                        S::load(o.budgets + from)};
    };
    Group<S> groups[2] = {firstGroup(0), firstGroup(Lanes)};
    double* const outIndex = scratch;
    double* const outCount = scratch + o.points + 2 * Lanes;
    // The lanes count their steps from the loop's step at their start; the
    // loop stops for the lanes at their budget only at the earliest of them.
    int64_t step = 0;
    V steps = zero;
    auto nextBudgetEnd = static_cast<int64_t>(S::lowest(S::min(groups[0].end, groups[1].end)));
    int32_t next = 2 * Lanes, outs = 0, inDoubt = 0;

    // Writes the results of the group's ended lanes, whose last step was at,
    // and gives them the next points without a branch per lane; true when
    // the column is done.
    const auto settle = [&](Group<S>& g, const Tested& x, V at) {
        const V now = S::set1(static_cast<double>(step));
        const V n = S::sub(at, g.start);
        const M ended = S::orMask(x.unsure, S::equal(at, g.end));
        // The other group's lanes often end alone; this one then has nothing to write.
        if (!S::any(ended))
            return false;
        const M escaped = bound.escaped(x);
        const M settledAtDepth = S::andMask(S::equal(n, depth), S::orMask(escaped, S::notMask(x.unsure)));
        const V undecided = S::select(x.unsure, inDoubtCount, overBudget);
        const V count = S::select(settledAtDepth, zero, S::select(escaped, n, undecided));
        const M real = S::andMask(ended, S::less(g.index, points));
        S::compress(outIndex + outs, real, g.index);
        S::compress(outCount + outs, real, count);
        outs += S::popcount(real);
        inDoubt += S::popcount(S::andMask(real, S::equal(count, inDoubtCount)));
        steps = S::add(steps, S::select(real, n, zero));
        if (outs == o.points)
            return true;
        const int32_t from = next < o.points ? next : o.points;
        g.index = S::expand(g.index, ended, S::add(S::set1(from), S::iota()));
        g.ci = S::expand(g.ci, ended, bound.pointCi(S::load(o.ci + from)));
        const typename Bound::Own own = bound.own(g.ci);
        g.own = S::select(ended, own.linear, g.own);
        g.ownSquare = S::select(ended, own.square, g.ownSquare);
        g.zr = S::select(ended, zero, g.zr);
        g.zi = S::select(ended, zero, g.zi);
        g.bound = S::select(ended, zero, g.bound);
        g.ref = S::select(ended, zero, g.ref);
        g.start = S::select(ended, now, g.start);
        g.end = S::select(ended, S::add(now, S::expand(g.end, ended, S::load(o.budgets + from))), g.end);
        next += S::popcount(ended);
        return false;
    };

    // Once no point is left to take, and the lanes with a point fit in one
    // group, they move there and run on alone: a step of one group waits
    // only for its own latencies, which takes about half as long as a step
    // of two where most lanes would be idle. The padding lanes keep an end
    // beyond every budget.
    const auto movedIntoOne = [&] {
        Group<S>& to = groups[0];
        const Group<S>& from = groups[1];
        const M realTo = S::less(to.index, points), realFrom = S::less(from.index, points);
        if (S::popcount(realTo) + S::popcount(realFrom) > Lanes)
            return false;
        const M free = S::notMask(realTo);
        const auto move = [&](V& field, V value, V padding) {
            field = S::expand(field, free, S::compressed(padding, realFrom, value));
        };
        move(to.index, from.index, points);
        move(to.ci, from.ci, zero);
        move(to.own, from.own, zero);
        move(to.ownSquare, from.ownSquare, zero);
        move(to.zr, from.zr, zero);
        move(to.zi, from.zi, zero);
        move(to.bound, from.bound, zero);
        move(to.ref, from.ref, zero);
        move(to.start, from.start, zero);
        move(to.end, from.end, S::set1(0x1p53));
        return true;
    };
    bool done = false;
    if constexpr (!Waiting) {
        for (;;) {
            const Tested a = bound.advance(groups[0]);
            const Tested b = bound.advance(groups[1]);
            ++step;
            if (!S::any(S::orMask(a.unsure, b.unsure)) && step != nextBudgetEnd) [[likely]]
                continue;
            const V now = S::set1(static_cast<double>(step));
            if (settle(groups[0], a, now) || settle(groups[1], b, now)) {
                done = true;
                break;
            }
            if (next >= o.points && movedIntoOne())
                break;
            nextBudgetEnd = static_cast<int64_t>(S::lowest(S::min(groups[0].end, groups[1].end)));
        }
    } else {
        // Each running lane keeps what its last step tested and when, so that
        // a lane that ended can wait with them.
        struct Kept {
            alignas(64) double t[Lanes], f[Lanes], at[Lanes];
        } kept[2];
        const M all = S::equal(zero, zero);
        M running[2] = {all, all};
        constexpr int32_t Patience = 64;
        int32_t patience = Patience, waited = 0;
        const auto settleKept = [&](Group<S>& g, const Kept& k, M run) {
            const Tested x{S::load(k.t), S::load(k.f), S::notMask(run)};
            return settle(g, x, S::load(k.at));
        };
        // The step as a vector, counted along, costs one operation a step
        // where a conversion and a broadcast would cost three.
        const V one = S::set1(1);
        V now = zero;
        for (;;) {
            ++step;
            now = S::add(now, one);
            for (int k = 0; k < 2; ++k)
                bound.advance(groups[k], running[k], [&, k](V t, V f) {
                    S::storeIn(kept[k].t, running[k], t);
                    S::storeIn(kept[k].f, running[k], f);
                    S::storeIn(kept[k].at, running[k], now);
                });
            const int32_t ended = 2 * Lanes - S::popcount(running[0]) - S::popcount(running[1]);
            waited += ended;
            if (waited < patience && step != nextBudgetEnd) [[likely]]
                continue;
            waited = 0;
            // Every lane that ended takes a point, so all run again.
            if (settleKept(groups[0], kept[0], running[0]) || settleKept(groups[1], kept[1], running[1])) {
                done = true;
                break;
            }
            running[0] = running[1] = all;
            if (next >= o.points) {
                if (movedIntoOne())
                    break;
                patience = 1;
            }
            nextBudgetEnd = static_cast<int64_t>(S::lowest(S::min(groups[0].end, groups[1].end)));
        }
    }
    // The same loop as the first, for one group. Written out apart: one loop
    // for both counts kept the groups in memory, six more stores a step in
    // the AVX2 kernel.
    if (!done) {
        nextBudgetEnd = static_cast<int64_t>(S::lowest(groups[0].end));
        for (;;) {
            const Tested a = bound.advance(groups[0]);
            ++step;
            if (!S::any(a.unsure) && step != nextBudgetEnd) [[likely]]
                continue;
            if (settle(groups[0], a, S::set1(static_cast<double>(step))))
                break;
            nextBudgetEnd = static_cast<int64_t>(S::lowest(groups[0].end));
        }
    }
    for (int32_t k = 0; k < o.points; ++k)
        counts[k] = InDoubt;
    for (int32_t k = 0; k < outs; ++k)
        counts[static_cast<int32_t>(outIndex[k])] = static_cast<int32_t>(outCount[k]);
    return {S::sum(steps), inDoubt};
}

template <class S, class Bound, bool Waiting = false>
DoubleRun runLanes(const DoubleOrbits& o, int32_t* counts, double* scratch)
{
    return runLanes<S, Bound, Waiting>(o, Bound(o), counts, scratch);
}

} // namespace
