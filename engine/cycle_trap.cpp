// SPDX-License-Identifier: MIT
#include "cycle_trap.h"

#include "kernel.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Why an orbit value in a proven trap means count 0 when the escape limit is
// at least 4.
//
// The step. The plain loop maps z = x + iy to F(z) = x' + iy' by
//   sr = x*x, si = y*y, x' = (sr - si) + cr, y' = (2x)*y + ci
// in 80-bit arithmetic, each operation rounded to nearest with relative error
// at most u = 2^-64 (2x is exact). Let f(z) = z^2 + c. While |z| <= 1.99 and
// |cr|, |ci| <= 2, the error e = F(z) - f(z) obeys
//   |Re e| <= u x^2 + u y^2 + u |sr - si| + u |x'| <= 2u(1+u) 3.9601 + 6u < 14u,
//   |Im e| <= u 2|xy| + u |y'|                      <= u 3.9601 + 6u        < 10u,
// with |x'|, |y'| <= (1+u)((1+u)^2 3.9601 + 2) < 6. Results that underflow add
// at most 2^-16446 each. So |e| < 24u < Eps = 2^-59.
//
// The balls. Take centres m_0, m_{k+1} = F_c0(m_k) (computed with the plain
// loop's step at the parameter c0 the trap is proven for), radii r_0 and
//   r_{k+1} = 2|m_k| r_k + r_k^2 + rho + 2 Eps.
// For z with |z - m_k| <= r_k and any c with |c - c0| <= rho:
//   |F_c(z) - m_{k+1}| <= |F_c(z) - f_c(z)| + |f_c(z) - f_c0(m_k)| + |f_c0(m_k) - F_c0(m_k)|
//                      <= Eps + (2|m_k| r_k + r_k^2 + rho) + Eps = r_{k+1},
// since f_c(m_k + w) - f_c0(m_k) = 2 m_k w + w^2 + (c - c0). The Eps bounds
// hold when |m_k| + r_k <= 1.99 for every k (checked) and |c0| parts are at
// most 1.99 with rho <= 0.01 (checked). If moreover |m_p - m_0| + r_p <= r_0, the
// ball around m_p lies in the one around m_0, so the union of the balls k < p
// maps into itself: from ball k the orbit goes to k + 1, from p - 1 back into
// ball 0. The linear part of the recurrence is the multiplier's modulus
// prod 2|m_k| < 1, the square terms bound the second order exactly, and the
// constant terms the rounding and the parameter's offset; no term is dropped.
//
// The count. Each later value of the orbit lies in some ball, so |z| <= 1.99,
// and the loop's test computes sr + si <= 3.9601 (1+u)^2 < 4 <= limit: the orbit
// never escapes, never overflows and reaches the depth, where the plain loop
// gives count 0. The value tested is the orbit's own 80-bit value, so nothing
// rests on sampling or on the exact orbit.
//
// The arithmetic of the proof. Radii, moduli and sums of non-negative numbers
// are computed in 80-bit and multiplied by Up = 1 + 2^-56 = 1 + 256u, which
// covers the relative error of the few roundings in each (at most ten, so
// below 11u); every quantity stays far above the underflow range except
// moduli of tiny differences, for which Tiny = 2^-8000 is added: a difference
// whose square underflows is below 2^-8100. So every computed bound is an
// upper bound of the true one. The period (a look in double), the cycle
// (Newton's method in double, polished in 80-bit) and the radii (estimates
// in double) are only guesses; the proof checks what they give and does not
// rely on them.

namespace {

constexpr Extended Eps = 0x1p-59L;
constexpr Extended Up = 1 + 0x1p-56L;
constexpr Extended Tiny = 0x1p-8000L;
constexpr Extended MaxModulus = 1.99L;
constexpr Extended MaxParameterPart = 1.99L;
constexpr Extended MaxParameterRadius = 0.01L;

// An orbit is looked at for its period once it has taken this many steps per
// step of the look, so that the look adds little to orbits that escape later.
constexpr int32_t StepsPerLookStep = 8;
// Looks of a column since it last found a trap take at most about this share
// of its orbits' steps, a look costing about three steps a period looked at.
constexpr int64_t LookBudgetShare = 16;
// How close, squared, an orbit must come back to itself to count as periodic.
constexpr double PeriodicDistanceSquared = 1e-6;
constexpr int NewtonSteps = 16;
// Newton's method leaves double once its steps are this small, where the
// rounding of long cycles may keep them, and settles in 80-bit in a few more.
constexpr double DoubleSettled = 1e-11;
constexpr int PolishSteps = 3;
// A polishing step this small leaves an error of about its square, far below
// what the proof needs.
constexpr Extended PolishSettled = 1e-9L;

struct Point {
    Extended r, i;
};

Point step(Point z, Point c)
{
    mandelbrotStep(z.r, z.i, c.r, c.i);
    return z;
}

// An upper bound of |r + i i| (see the arithmetic of the proof).
Extended modulusAbove(Extended r, Extended i) { return std::sqrt(r * r + i * i) * Up + Tiny; }

double squaredDistance(Point a, Point b)
{
    const auto dr = static_cast<double>(a.r - b.r), di = static_cast<double>(a.i - b.i);
    return dr * dr + di * di;
}

// The smallest p <= maxPeriod after which the orbit through z comes back near
// to z, preferring the shortest of several returns of about the same
// closeness (a multiple of the period may come back closer); 0 if none. Only
// a guess for Newton's method, so double precision serves.
int periodNear(Point z, Point c, int maxPeriod)
{
    const auto zr = static_cast<double>(z.r), zi = static_cast<double>(z.i);
    const auto cr = static_cast<double>(c.r), ci = static_cast<double>(c.i);
    double distance[MaxTrapPeriod + 1], wr[MaxTrapPeriod + 1], wi[MaxTrapPeriod + 1];
    double closest = std::numeric_limits<double>::infinity();
    wr[0] = zr;
    wi[0] = zi;
    for (int k = 1; k <= maxPeriod; ++k) {
        wr[k] = wr[k - 1];
        wi[k] = wi[k - 1];
        if (!(mandelbrotStep(wr[k], wi[k], cr, ci) <= 4))
            return 0;
        distance[k] = (wr[k] - zr) * (wr[k] - zr) + (wi[k] - zi) * (wi[k] - zi);
        closest = std::min(closest, distance[k]);
    }
    if (!(closest < PeriodicDistanceSquared))
        return 0;
    int p = 1;
    while (!(distance[p] <= 16 * closest))
        ++p;
    // An orbit drawn in by an attracting cycle comes back closer still one
    // period later; one near a repelling cycle, as often close to the
    // boundary, does not, and is spared Newton's method.
    double ar = wr[std::min(2 * p, maxPeriod)], ai = wi[std::min(2 * p, maxPeriod)];
    for (int k = maxPeriod; k < 2 * p; ++k)
        mandelbrotStep(ar, ai, cr, ci);
    const double later = (ar - wr[p]) * (ar - wr[p]) + (ai - wi[p]) * (ai - wi[p]);
    return later < distance[p] ? p : 0;
}

// One step of Newton's method on z -> f^p(z) - z in the number type T: moves
// z and returns the size of the move, or NaN when the orbit left |z| <= 2 or
// the derivative of f^p is 1. multiplier2 gets the squared modulus of the
// derivative of f^p at the old z, and afterNearest, when given, the point of
// the old z's orbit after the one of its first p nearest 0.
template <typename T>
T newtonStep(T& zr, T& zi, T cr, T ci, int p, T& multiplier2, Point* afterNearest = nullptr)
{
    T wr = zr, wi = zi, dr = 1, di = 0, least = std::numeric_limits<T>::infinity();
    for (int k = 0; k < p; ++k) {
        const T d = 2 * (wr * dr - wi * di);
        di = 2 * (wr * di + wi * dr);
        dr = d;
        const T size = mandelbrotStep(wr, wi, cr, ci);
        if (afterNearest && size < least) {
            least = size;
            *afterNearest = {wr, wi};
        }
        if (!(std::fabs(wr) <= 2 && std::fabs(wi) <= 2))
            return std::numeric_limits<T>::quiet_NaN();
    }
    multiplier2 = dr * dr + di * di;
    const T gr = wr - zr, gi = wi - zi, er = dr - 1, ei = di;
    const T dd = er * er + ei * ei;
    if (!(dd > 0))
        return std::numeric_limits<T>::quiet_NaN();
    const T deltaR = (gr * er + gi * ei) / dd, deltaI = (gi * er - gr * ei) / dd;
    zr -= deltaR;
    zi -= deltaI;
    if (!(std::fabs(zr) <= 2 && std::fabs(zi) <= 2))
        return std::numeric_limits<T>::quiet_NaN();
    return std::fabs(deltaR) + std::fabs(deltaI);
}

// Newton's method from z, in double while that suffices and then in 80-bit
// to polish; true when it settled on a cycle whose multiplier, as far as
// computed, has modulus below 1. z becomes the point of the cycle after the
// one nearest 0, so that the small factor 2|m| of that point comes last in
// the proof and the rounding of the other steps is not blown up by the large
// factors after it.
bool attractingCycle(Point& z, Point c, int p)
{
    double zr = static_cast<double>(z.r), zi = static_cast<double>(z.i), multiplier2 = 0;
    const auto cr = static_cast<double>(c.r), ci = static_cast<double>(c.i);
    Point afterNearest = z;
    for (int n = 0;; ++n) {
        const double move = newtonStep(zr, zi, cr, ci, p, multiplier2, &afterNearest);
        // A cycle that plainly repels is given up at once.
        if (n == NewtonSteps || !(move == move) || !(multiplier2 < 1.1))
            return false;
        if (move < DoubleSettled)
            break;
    }
    z = {afterNearest.r, afterNearest.i};
    for (int n = 0; n < PolishSteps; ++n) {
        Extended extendedMultiplier2 = 0;
        const Extended move = newtonStep(z.r, z.i, c.r, c.i, p, extendedMultiplier2);
        if (!(move == move))
            return false;
        if (move < PolishSettled)
            return extendedMultiplier2 < 1;
    }
    return false;
}

// The rigorous part: runs the radius recurrence (see the top) from r0 with
// parameter radius rho around the centres m[0..p], whose moduli are bounded
// above by moduli[0..p-1], and stores the radii; true when all balls lie in
// |z| <= MaxModulus and ball p lies in ball 0.
bool closes(const Point* m, const Extended* moduli, int p, Extended r0, Extended rho, Extended* radii)
{
    Extended r = r0;
    for (int k = 0; k < p; ++k) {
        radii[k] = r;
        if (!((moduli[k] + r) * Up <= MaxModulus))
            return false;
        r = ((2 * moduli[k] * r + r * r) + (rho + 2 * Eps)) * Up;
    }
    const Extended gap = modulusAbove(m[p].r - m[0].r, m[p].i - m[0].i) * Up;
    return (gap + r) * Up <= r0;
}

// Estimates in double of the recurrence, to choose a radius and a parameter
// radius that leave room in it: with G_k the product of the first k factors
// 2|m_j| and T_k that of the factors from k on, r_p is about
//   lambda r0 + Q r0^2 + S (rho + 2 Eps) + gap,  Q = sum G_k^2 T_{k+1}, S = sum T_{k+1}.
// r0 = (1 - lambda) / 2Q leaves the most room; half of the room goes to rho.
struct Estimate {
    double lambda, q, s, gap;

    Estimate(const Point* m, const Extended* moduli, int p)
    {
        double factor[MaxTrapPeriod], tail[MaxTrapPeriod + 1];
        tail[p] = 1;
        for (int k = p - 1; k >= 0; --k) {
            factor[k] = 2 * static_cast<double>(moduli[k]);
            tail[k] = tail[k + 1] * factor[k];
        }
        lambda = tail[0];
        double head = 1;
        q = s = 0;
        for (int k = 0; k < p; ++k) {
            q += head * head * tail[k + 1];
            s += tail[k + 1];
            head *= factor[k];
        }
        gap = std::sqrt(squaredDistance(m[p], m[0]));
    }

    double bestRadius() const { return (1 - lambda) / (2 * q); }

    double parameterRadius(double r0) const
    {
        const double room = (1 - lambda) * r0 - q * r0 * r0 - s * 2 * static_cast<double>(Eps) - gap;
        return room > 0 ? std::min(room / (2 * s), static_cast<double>(MaxParameterRadius)) : 0;
    }
};

} // namespace

bool CycleTrap::holds(Extended cr, Extended ci, Extended zr, Extended zi) const
{
    const auto x = static_cast<double>(zr), y = static_cast<double>(zi);
    if (!(x >= box_.left && x <= box_.right && y >= box_.bottom && y <= box_.top))
        return false;
    if (!keptFor(cr, ci) && !(modulusAbove(cr - cr_, ci - ci_) * Up <= rho_))
        return false;
    // Seldom reached: most orbits are turned away above, those of other
    // parameters nearly all.
    for (int k = 0; k < period_; ++k) {
        const Disk& d = disks_[k];
        const Extended dr = zr - d.r, di = zi - d.i;
        if (std::fabs(dr) <= d.radius && std::fabs(di) <= d.radius && modulusAbove(dr, di) * Up <= d.radius)
            return true;
    }
    return false;
}

bool CycleTrap::prove(Extended cr, Extended ci, Extended zr, Extended zi, int maxPeriod)
{
    const Point c{cr, ci};
    if (!(std::fabs(cr) <= MaxParameterPart && std::fabs(ci) <= MaxParameterPart))
        return false;
    const int p = periodNear({zr, zi}, c, std::min(maxPeriod, MaxTrapPeriod));
    Point z{zr, zi};
    if (p == 0 || !attractingCycle(z, c, p))
        return false;
    // The balls' centres, with the point after the one nearest 0 first (see attractingCycle).
    Point m[MaxTrapPeriod + 1];
    Extended moduli[MaxTrapPeriod];
    m[0] = z;
    for (int k = 0; k < p; ++k) {
        m[k + 1] = step(m[k], c);
        moduli[k] = modulusAbove(m[k].r, m[k].i);
    }

    // The estimate leaves out higher orders; smaller radii are tried before
    // giving up.
    const Estimate estimate(m, moduli, p);
    Extended radii[MaxTrapPeriod];
    double r0 = std::min(estimate.bestRadius(), 1.0);
    Extended rho = 0;
    for (int attempt = 0;; ++attempt, r0 /= 4) {
        if (attempt == 4 || !(r0 > 0x1p-100))
            return false;
        rho = estimate.parameterRadius(r0);
        if (closes(m, moduli, p, r0, rho, radii))
            break;
    }

    ++proofs_;
    period_ = p;
    cr_ = cr;
    ci_ = ci;
    rho_ = rho;
    Extended left = m[0].r, right = left, bottom = m[0].i, top = bottom;
    for (int k = 0; k < p; ++k) {
        disks_[k] = {m[k].r, m[k].i, radii[k]};
        left = std::min(left, m[k].r - radii[k]);
        right = std::max(right, m[k].r + radii[k]);
        bottom = std::min(bottom, m[k].i - radii[k]);
        top = std::max(top, m[k].i + radii[k]);
    }
    // Widened far beyond the roundings here and in holds.
    constexpr double Margin = 1e-15;
    box_ = {static_cast<double>(left) - Margin, static_cast<double>(right) + Margin,
            static_cast<double>(bottom) - Margin, static_cast<double>(top) + Margin};
    return true;
}

bool CycleTrap::catches(Extended cr, Extended ci, Extended zr, Extended zi, int32_t stepsTaken, bool look)
{
    if (holds(cr, ci, zr, zi))
        return true;
    // A c has at most one attracting cycle: a trap kept for this very c is
    // around it already, and its orbit has just not come in yet.
    if (!look || keptFor(cr, ci))
        return false;
    // Looks come at doubling step counts, so about half the steps taken are
    // new since the last one. A column whose looks keep failing, as near
    // repelling cycles, stops looking once they would cost more than a
    // share of its steps.
    stepsSeen_ += stepsTaken / 2;
    if (lookCost_ > stepsSeen_ / LookBudgetShare)
        return false;
    const int maxPeriod = static_cast<int>(std::min<int32_t>(MaxTrapPeriod, stepsTaken / StepsPerLookStep));
    lookCost_ += 3 * maxPeriod;
    if (maxPeriod == 0 || !prove(cr, ci, zr, zi, maxPeriod))
        return false;
    // A column that finds traps goes on looking.
    lookCost_ = 0;
    return holds(cr, ci, zr, zi);
}
