// SPDX-License-Identifier: MIT
#include "interior.h"

#include <cmath>

// Why count 0 is the plain loop's count for a point that passes, when the
// escape limit is at least 4.
//
// Rounding: while z stays in |z| <= 2 before and after a step, one step in
// 80-bit (six roundings of relative size u = 2^-64; 2*zr is exact; underflow
// adds far less) gives z^2 + c plus an error below 12u, so below eps = 2^-60;
// the first step, from 0 to c, is exact. The computed orbit is thus an
// eps-pseudo-orbit of f(z) = z^2 + c, and while it stays in |z| <= 1.9,
// sr + si <= 3.62 < 4 <= limit: it neither escapes nor overflows.
//
// Trap at the attractor: in the cardioid, z = z* + w with z* = lambda/2 turns a
// step into w -> w(lambda + w) + e, so with d = 1 - |lambda| the disk |w| <= r
// maps into itself when r(d - r) >= eps; r = d/2 needs d >= 2 sqrt(eps) = 2^-29.
// In the bulb, around the 2-cycle p, q (|p|, |q| < 1.21, multiplier
// 4(c + 1) = 4pq), two steps give w -> lambda w + R with |R| <= 8.7 r^2 + 3.5 eps
// on |w| <= r <= d/10; r = d/20 needs d >= 11 sqrt(eps), about 1e-8. A rounded
// orbit that reaches such a disk stays in it, and in |z| <= 1.4, for ever.
//
// From 0 to the trap: proven only where the trap holds 0 already, the cardioid
// with |lambda| <= 0.66 (r = |lambda|/2 still leaves room for eps). Elsewhere
// the exact orbit of 0 converges to the attractor and the rounded one stays
// within about eps times the sum of the derivative products along it, of order
// eps/d: far inside the trap for d >> sqrt(eps), but we have no closed bound
// for that sum near the edge. That step rests on quendolin-verify-interior,
// which iterates millions of points just inside the margin with the exact loop
// and limit 4 until they repeat bit for bit or are inside the trap.
//
// The margin 1e-4 is 10^4 times what the trap needs; near the cusp it keeps c
// about d^2/4 = 2.5e-9 from 0.25, far beyond eps, and the test below errs by
// less than 1e-16, so no point outside 1 - 1e-4 + 1e-16 passes. It leaves 3 %
// of the cardioid and bulb points of a view at the neck to the loop; 1e-5 would
// leave 0.3 %, but its verification would take ten times as long.

namespace {

// A window around each component; outside it the formulas are not needed.
bool nearCardioid(Extended cr, Extended ai) { return cr >= -0.76L && cr <= 0.38L && ai <= 0.66L; }
bool nearBulb(Extended cr, Extended ai) { return cr >= -1.26L && cr <= -0.74L && ai <= 0.26L; }

} // namespace

Extended cardioidMultiplierSquared(Extended cr, Extended ci)
{
    // With w = 1 - 4c and a = Re sqrt(w): |1 - sqrt(w)|^2 = 1 - 2a + |w|. For
    // 0.125 <= cr <= 0.5, 1 - 4cr is exact, so the cusp costs no precision;
    // a comes from whichever form has no cancellation.
    const Extended wr = 1 - 4 * cr;
    const Extended wi = 4 * std::fabs(ci);
    const Extended m = std::sqrt(wr * wr + wi * wi);
    const Extended a = wr >= 0 ? std::sqrt((m + wr) / 2) : wi / std::sqrt(2 * (m - wr));
    return (1 - 2 * a) + m;
}

Extended bulbMultiplierSquared(Extended cr, Extended ci)
{
    const Extended br = cr + 1;
    return 16 * (br * br + ci * ci);
}

// The quick tests in doubles (interior.h). Inside: the bulb by the margin is
// 16|c + 1|^2 <= rho^2, rho = 1 - margin. For the cardioid, with u = 1 - 4c,
// m = |u| and a = Re sqrt(u) = sqrt((m + ur)/2), the multiplier's squared
// modulus is 1 - 2a + m (as above), so with alpha = 1 - rho^2 it is at most
// rho^2 exactly when 2a >= alpha + m. Both sides are positive (0 <= margin
// < 1); squared,
// 2(m + ur) >= (alpha + m)^2, which with m^2 = M2 = ur^2 + ui^2 reads
// 2 rho^2 m >= T = M2 + alpha^2 - 2ur: true when T <= 0, else exactly when
// D = 4 rho^4 M2 - T^2 >= 0. Outside: the classic forms in the header.
//
// Where they are used, -1.26 <= cr <= 0.38 and |ci| <= 0.66, and the cardioid
// test only from cr >= -0.76: |ur| <= 4.04, |ui| <= 2.64, M2 < 24, |T| < 34, so
// every term of D is below 1200, and every term of the other tests below 40.
// The roundings of cr and ci to double and of the dozen operations each err by
// at most 2^-53 of such a term, in all below 1e-12. A slack of 1e-9 thus
// leaves the decided points where the exact inequality holds with room, far
// beyond the 1e-16 of the 80-bit test, which decides the same for them; the
// points in between (within about 1e-12 of an edge) go to that test.

bool insideComponents(Extended cr, Extended ci, Extended margin)
{
    const Extended bound = (1 - margin) * (1 - margin);
    const Extended ai = std::fabs(ci);
    if (nearBulb(cr, ai) && bulbMultiplierSquared(cr, ci) <= bound)
        return true;
    return nearCardioid(cr, ai) && cardioidMultiplierSquared(cr, ci) <= bound;
}
