// SPDX-License-Identifier: MIT
// The orbits of a column in SIMD doubles as small differences from one
// reference orbit computed in 80 bits, each with a running bound on its
// distance from the orbit the plain 80-bit loop computes, so that a count is
// taken only when the 80-bit loop must give the same. At deep zooms the
// orbits themselves in doubles lose the 80-bit orbit within a few dozen
// steps (double_kernel.h); their differences from a nearby 80-bit orbit are
// small, and so are the roundings of those differences. Included after
// double_kernel.h, whose lanes, decisions and assumptions it shares (MXCSR
// rounds to nearest without flush-to-zero or denormals-are-zero, the x87
// precision control is 64 bits, nothing is contracted: -ffp-contract=off for
// the whole build and again for the files that include this one; S::rsqrt
// errs by at most e of 1/sqrt(x) for normal x between 2^-100 and 2^100).
//
// Notation as in double_kernel.h: u = 2^-64, ud = 2^-53, eta = 2^-1075; a
// rounding to nearest errs by at most u or ud of its result (and of the exact
// value), or by eta in the subnormal range, where a sum or difference of two
// doubles is exact. |x|_1 = |xr| + |xi| >= |x|, the complex modulus.
//
// The rounding of one step of the plain loop, in modulus: with SR = Zr^2 (1 +
// a), SI = Zi^2 (1 + b), D = (SR - SI)(1 + c), Zr' = (D + Cr)(1 + d), P =
// 2 Zr Zi (1 + a') and Zi' = (P + Ci)(1 + b'), every factor within u of 1
// (or 2^-16445 absolute where subnormal), the errors of the parts are
//   |er| <= u (1 + u)(|Z|^2 + |Zr^2 - Zi^2| + |Zr'|),
//   |ei| <= u (1 + u)(|2 Zr Zi| + |Zi'|),
// and as (Zr^2 - Zi^2)^2 + (2 Zr Zi)^2 = |Z|^4, the vector (|Z|^2 + |Zr^2 -
// Zi^2|, |2 Zr Zi|) has modulus at most 2 |Z|^2; with |Z'| <= (1 + 2u)|Z|^2 +
// |C| + |e|, the rounding e = Z' - (Z^2 + C) is at most 3.0001 u |Z|^2 +
// 1.0001 u |C| + 2^-16000.
//
// The reference. For a point Cref = (crRef, ciRef) near the view, 80-bit, the
// plain loop's step, operation for operation in 80 bits, gives R_0 = 0, R_1 =
// Cref exactly and R_{k+1} = fl80(R_k^2 + Cref), with a rounding rho_R =
// R_{k+1} - (R_k^2 + Cref) of at most 3.0001 u |R_k|^2 + 1.0001 u |Cref|_1 +
// 2^-16000. The lanes get a_k = fl(R_k), each part rounded to double, so
// |R_k - a_k| <= ud |a_k|_1 + 2 eta; a_k ends where |R_k|^2 passes 2^10,
// one value beyond the depth or at a length cap (N values, N >= 2).
//
// A point C = (Cr, Ci) of a column. Its plain-loop values Z_n follow
// Z_{n+1} = Z_n^2 + C + rho_Z with |rho_Z| <= 3.0001 u |Z_n|^2 + 1.0001 u
// |C|_1 + 2^-16000, and dC = C - Cref. The lane gets dc, each part
// fl(fl80(Cr - crRef)) and fl(fl80(Ci - ciRef)) (exact in 80 bits when the
// two are within a factor 2 of each other, Sterbenz; always within u of it),
// so |dC - dc| <= (ud + u (1 + ud)) |dc|_1 + 4 eta; dcr is the column's, dci
// each point's own.
//
// The lane holds delta (a double pair), an index k and a bound E with
// |Z_n - (R_k + delta)| <= E; it starts at delta = 0, k = 0, E = 0, exactly
// Z_0. Each step first forms z = fl(a_k + delta) (each part one rounding)
// and t = fl(fl(zr^2) + fl(zi^2)), the plain loop's own test operations in
// doubles. With F >= E + ud ((2 + ud) sqrt(2) |z| + |delta|_1) + 2 eta,
//   |(R_k + delta) - z| <= |R_k - a_k| + |a_k + delta - z|
//                        <= ud (|a_k|_1 + |z|_1) + 2 eta <= F - E,
// as |a_k|_1 <= (1 + ud) |z|_1 + |delta|_1 and |z|_1 <= sqrt(2) |z|; so
// |Z_n - z| <= F. That is the close bound's E in double_kernel.h: with
// h >= F (2|z| + F) its test of the step, up = fl((1 + 2^-51) t + s) below
// the limit L (no escape) and lo = fl((1 - 2^-51) t - s) above it with
// up <= 2^100 (an escape), holds word for word, and the decisions are its
// own (CloseBound::escaped).
//
// A lane at k = N - 1 takes its step and its test, and ends there, with the
// count where the test decides an escape and in doubt otherwise: it never
// needs a value beyond the reference's end. (Rebasing it onto R_0 with delta
// := z would keep the bound valid, but costs ud |z| at once, which at the
// zooms where the stage pays decides nothing afterwards; rebasing where |z|
// < |delta| decided no more points than it cost.)
//
// One step, with a = a_k and delta = (xr, xi): the lane
// computes p = fl(2 ar + xr) and q = fl(2 ai + xi) (2 ar exact), then
//   xr' = fl(p xr + fl(dcr - q xi)),  xi' = fl(p xi + fl(q xr + dci)),
// the real and imaginary parts of (p + i q) delta + dc = (2a + delta) delta
// + dc up to the roundings. The exact differences D = Z - R follow
// D' = D (2R + D) + dC + rho_Z - rho_R, so with e = D - delta, |e| <= E:
//  * the growth, D (2R + D) - delta (2R + delta) = e (2 (R + delta) + e),
//    at most E (2 mu + E) <= E (2|z| + 2F - E) <= E (2|z| + 2F), as mu =
//    |R + delta| <= |z| + F - E;
//  * the use of a for R: 2 |delta| |R - a| <= ud ell ((1 + ud) sP + ell)
//    + 4 ell eta, ell = |delta|_1, sP = |p| + |q|, as
//    2 |a|_1 <= (1 + ud) sP + ell;
//  * the roundings of p and q: |p - fl(p)| ell + |q - fl(q)| ell <= ud sP ell;
//  * the four roundings of xr', xi': at most ud (|fl(dcr - q xi)| + |fl(q xr +
//    dci)| + |xr'| + |xi'|) + 4 eta <= (2 + 4 ud) ud (sP ell + |dc|_1) + 10 eta;
//  * dC - dc, rho_Z and rho_R as above, with |Z|^2 <= (|z| + F)^2 <= (1 + ud)^2
//    t + 2 eta + F (2|z| + F), |C|_1 <= |Cref|_1 + (1 + 2^-50) |dc|_1 and
//    |R_k|^2 <= (1 + 4 ud) |a|^2 + 2^-2000.
// Collecting: |e'| <= E (2|z| + 2F) + 3.0001 u (1 + 4 ud)(F (2|z| + F) +
//   (1 + ud)^2 t + |a|^2) + ell ((4 + 5 ud) ud sP + ud ell)
//   + 2.0002 u |Cref|_1 + 3.001 ud |dc|_1 + 2^-1050 (ell < 2^17 for every
//   lane that goes on: t < L < 2^31 and |a|^2 <= 2^10).
// The terms in ell are those of delta's own size, far below the others
// while it is small; they are bounded more coarsely, and cheaply, by the
// step's other term in ud: with rho >= |z| below, |a|_1 <= 1.5 rho + ell,
// so sP <= (1 + ud)(3 rho + 3 ell) and the ell terms are at most 13.0001 ud
// ell (rho + ell).
//
// |z| without a square root: the bound's growth takes 2|z| at every step, so
// a slack of 2^-13 there (double_kernel.h) would cost a factor 11 over 20000
// steps; one Newton step makes it 2^-20. With tc = fl(t + 2^-100) and y0 =
// S::rsqrt(tc) = (1 + eps)/sqrt(tc), |eps| <= e <= 2^-11 for tc between
// 2^-100 and 2^100 (double_kernel.h), w = fl(tc y0) and rhoRaw = fl(w fl(1.5 -
// (w/2) y0)) (w/2 exact, its product exact in the fused operation) is
// sqrt(tc)(1 + eps)(3 - (1 + eps)^2)/2 = sqrt(tc)(1 - 3 eps^2/2 - eps^3/2) up
// to three roundings, which move it by less than 3.1 ud: rhoRaw >= sqrt(tc)
// (1 - 1.5 e^2 - 0.5 e^3 - 3.1 ud) >= sqrt(tc) (1 - 2^-21.4); so rho =
// RhoSlack rhoRaw >= (1 + ud) sqrt(t) >= |z| with RhoSlack = 1 + 2^-20, for
// tc <= 2^100 (only lanes with up <= 2^100 decide anything, and only lanes
// with up < L < 2^31 go on). Without the Newton step the stage decided a
// tenth fewer points at 1e-13 around C1, and was no faster on short orbits.
//
// The bound in doubles: every term is non-negative and each rounding on its
// way loses at most a factor 1 - ud (the absolute terms 2^-1000 keep the sums
// normal and cover every eta above many times over), so each constant is its
// factor above divided by (1 - ud)^k for the k <= 4 roundings on its way,
// rounded up:
//   base = fl(KZ rhoRaw + fl(KL ell + 2^-1000)), KZ = 3 ud >= 2.0001 sqrt(2)
//          RhoSlack ud / (1 - ud)^3, KL = ud + 2^-62;
//   F = fl(C1 E + base), C1 = 1 + 2^-50 >= 1/(1 - ud)^4;
//   g = fl(2 RhoSlack rhoRaw + F) >= (2|z| + F)(1 - ud);
//   h = fl(F g) >= F (2|z| + F)(1 - ud)^2, the test's term: s = fl(C1 h +
//   2^-1000), up and lo as in the close bound, whose argument holds for any
//   rho >= |z|;
//   the growth: fl(E fl(g + F)) >= E (2|z| + 2F)(1 - ud)^3;
//   E' = fl(C1 growth + fl(ell fl(KB base) + fl(KU fl(fl(t + ra) + h) + own))),
//   ra = fl(ar^2 + fl(ai^2)), KU = 3 u + 2^-70 >= 3.0001 u (1 + 4 ud)(1 +
//   ud)^2 / (1 - ud)^7 for |Z|^2 and |R_k|^2 (h for F (2|z| + F) and ra for
//   |a|^2 each lose two roundings more than t);
//   ell = fl(|xr| + |xi|) and base >= ud (rho + ell)(1 - ud)^2, so KB =
//   13.01 covers the ell terms; C1 covers the growth's roundings;
//   own = fl(KD |dci| + ownBase) per lane, KD = 3 ud + 2^-60, ownBase >=
//   KD |dcr| + 2.03 u |Cref|_1 + 2^-1000, formed once per column.
// An overflow makes a bound or t infinite and a NaN makes it NaN; both fail
// every decision (the compares are ordered, the step's unsure compare
// unordered).
//
// The 80-bit values stay within F of finite doubles below 2^50 where a lane
// goes on, so the plain loop raises no error where a count is taken.

namespace {

template <class S>
class PerturbedBound {
public:
    using V = typename S::V;
    using M = typename S::M;

    // values: the reference's a_k as (re, im) pairs, length of them (at least 2).
    PerturbedBound(const DoubleOrbits& o, const double* values, int32_t length, double ownBase)
        : test_(o), values_(values), lastIndex_(S::set1(2.0 * (length - 1))), ownBase_(S::set1(ownBase)),
          dcr_(S::set1(o.cr)), limit_(S::set1(o.limit))
    {
    }

    // The lanes take dci, the point's difference from the reference point; o.cr is dcr.
    V pointCi(V dc) const { return dc; }

    struct Own {
        V linear, square; // square is not used
    };
    Own own(V dc) const { return {S::fmadd(kd_, S::abs(dc), ownBase_), S::set1(0)}; }

    // The test values of a step: t, and s, from which up and lo follow.
    struct Tested {
        V t, s;
        M unsure;
    };

    Tested advance(Group<S>& g) const
    {
        const Bounded b = step(g);
        return {b.t, b.s, S::orMask(S::notLess(b.up, limit_), b.atEnd)};
    }

    M escaped(const Tested& x) const { return test_.escaped({x.t, x.s, S::fmadd(above_, x.t, x.s), x.unsure}); }

private:
    struct Bounded {
        V t, s, up;
        M atEnd;
    };
    // One step of delta and its bound, the one place of the formulas argued above.
    Bounded step(Group<S>& g) const
    {
        // zr, zi hold delta, bound E, ref twice the index k.
        V ar, ai;
        S::loadPairs(values_, g.ref, ar, ai);
        // A lane at the reference's last value takes its step and ends there.
        const M atEnd = S::notLess(g.ref, lastIndex_);
        const V zr = S::add(ar, g.zr), zi = S::add(ai, g.zi);
        const V t = S::add(S::mul(zr, zr), S::mul(zi, zi));
        const V xr = g.zr, xi = g.zi;
        const V ell = S::add(S::abs(xr), S::abs(xi));
        const V tc = S::add(t, rhoLow_);
        const V y0 = S::rsqrt(tc);
        const V w = S::mul(tc, y0);
        const V rhoRaw = S::mul(w, S::fnmadd(S::mul(half_, w), y0, threeHalves_));
        const V base = S::fmadd(kz_, rhoRaw, S::fmadd(klF_, ell, tiny_));
        const V f = S::fmadd(c1_, g.bound, base);
        const V twiceRhoF = S::fmadd(twiceRho_, rhoRaw, f);
        const V h = S::mul(f, twiceRhoF);
        const V s = S::fmadd(c1_, h, tiny_);
        const V up = S::fmadd(above_, t, s);
        // The step of delta.
        const V p = S::fmadd(two_, ar, xr), q = S::fmadd(two_, ai, xi);
        g.zr = S::fmadd(p, xr, S::fnmadd(q, xi, dcr_));
        g.zi = S::fmadd(p, xi, S::fmadd(q, xr, g.ci));
        const V ra = S::fmadd(ar, ar, S::mul(ai, ai));
        const V rest = S::fmadd(ell, S::mul(kb_, base), S::fmadd(ku_, S::add(S::add(t, ra), h), g.own));
        g.bound = S::fmadd(c1_, S::mul(g.bound, S::add(twiceRhoF, f)), rest);
        g.ref = S::add(g.ref, two_);
        return {t, s, up, atEnd};
    }

    const CloseBound<S> test_;
    const double* const values_;
    const V lastIndex_, ownBase_, dcr_, limit_;
    const V two_ = S::set1(2), c1_ = S::set1(1 + 0x1p-50), kz_ = S::set1(3 * 0x1p-53),
            klF_ = S::set1(0x1p-53 + 0x1p-62), kb_ = S::set1(13.01), ku_ = S::set1(3 * 0x1p-64 + 0x1p-70),
            kd_ = S::set1(3 * 0x1p-53 + 0x1p-60), twiceRho_ = S::set1(2 * (1 + 0x1p-20)),
            half_ = S::set1(0.5), threeHalves_ = S::set1(1.5),
            above_ = S::set1(1 + 0x1p-51), tiny_ = S::set1(0x1p-1000), rhoLow_ = S::set1(0x1p-100);
};

} // namespace
