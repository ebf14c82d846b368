// SPDX-License-Identifier: MIT
#include "counters.h"
#include "interior.h"
#include "interior_check.h"
#include "kernel.h"
#include "render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Complex = std::complex<Extended>;

// A point of the cardioid from its multiplier, c = lambda/2 - lambda^2/4.
Complex cardioidPoint(Extended modulus, Extended angle)
{
    const Complex lambda = std::polar(modulus, angle);
    return lambda / Extended(2) - lambda * lambda / Extended(4);
}

// A point of the period-2 bulb from its multiplier, c = -1 + lambda/4.
Complex bulbPoint(Extended modulus, Extended angle) { return Extended(-1) + std::polar(modulus, angle) / Extended(4); }

struct MembershipCase {
    const char* name;
    Complex c;
    bool inside;
};

class InteriorMembership : public testing::TestWithParam<MembershipCase> {};

TEST_P(InteriorMembership, AcceptsOnlyPointsInsideTheMargin)
{
    const MembershipCase& m = GetParam();
    EXPECT_EQ(insideByMargin(m.c.real(), m.c.imag()), m.inside);
    EXPECT_EQ(insideByMargin(m.c.real(), -m.c.imag()), m.inside) << "mirrored";
}

// The margin is 1e-4 on the multiplier's modulus; cases sit at 2e-4 and 0.5e-4.
INSTANTIATE_TEST_SUITE_P(
    Cases, InteriorMembership,
    testing::Values(MembershipCase{"Origin", {0, 0}, true},
                    MembershipCase{"CentreOfTheBulb", {-1, 0}, true},
                    // Near the cusp, 1 - |lambda| = sqrt(0.25 - c) * 2 on the axis.
                    MembershipCase{"BeforeTheCusp", {0.25L - 4e-8L, 0}, true},
                    MembershipCase{"TooCloseToTheCusp", {0.25L - 1e-9L, 0}, false},
                    MembershipCase{"Cusp", {0.25L, 0}, false},
                    MembershipCase{"BeyondTheCusp", {0.2500001L, 0}, false},
                    MembershipCase{"BesideTheCusp", cardioidPoint(1 - 2e-4L, 1e-3L), true},
                    MembershipCase{"BesideTheCuspTooClose", cardioidPoint(1 - 0.5e-4L, 1e-3L), false},
                    MembershipCase{"CardioidSideOfTheNeck", {-0.75L + 2e-4L, 0}, true},
                    MembershipCase{"CardioidSideTooClose", {-0.75L + 0.5e-4L, 0}, false},
                    MembershipCase{"Neck", {-0.75L, 0}, false},
                    MembershipCase{"BulbSideOfTheNeck", {-0.75L - 2e-4L, 0}, true},
                    MembershipCase{"BulbSideTooClose", {-0.75L - 0.2e-4L, 0}, false},
                    MembershipCase{"BulbTip", bulbPoint(1 - 2e-4L, 3.14159L), true},
                    MembershipCase{"BulbTipTooClose", {-1.25L + 1e-5L, 0}, false},
                    MembershipCase{"BulbTop", bulbPoint(1 - 2e-4L, 1.5708L), true},
                    MembershipCase{"BulbTopTooClose", bulbPoint(1 - 0.5e-4L, 1.5708L), false},
                    MembershipCase{"CardioidTop", cardioidPoint(1 - 2e-4L, 2), true},
                    MembershipCase{"CardioidTopTooClose", cardioidPoint(1 - 0.5e-4L, 2), false},
                    // Where the boundary reaches furthest right, at real part 0.375.
                    MembershipCase{"FarRight", cardioidPoint(1 - 2e-4L, 1.0472L), true},
                    MembershipCase{"FarRightTooClose", cardioidPoint(1 - 0.5e-4L, 1.0472L), false},
                    MembershipCase{"SmallBulbAboveTheCardioid", {-0.1226L, 0.7449L}, false},
                    MembershipCase{"OutsideLeft", {-2, 0}, false},
                    MembershipCase{"OutsideAbove", {0, 1}, false},
                    MembershipCase{"NotANumber", {std::numeric_limits<Extended>::quiet_NaN(), 0}, false},
                    MembershipCase{"Infinite", {-std::numeric_limits<Extended>::infinity(), 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The quick double tests must leave points just either side of the margin's
// edge to the exact test, all around both components and even with a margin
// near 0. (Beyond the cusp and across the neck such a point of one component
// may well lie in the other, so the exact test gives the answer.)
TEST(InteriorMembership, LeavesPointsAtTheEdgesToTheExactTest)
{
    for (const Extended margin : {1e-9L, InteriorMargin}) {
        int inside = 0;
        for (int k = 0; k < 629; ++k) {
            const Extended angle = k * 0.01L;
            for (const Extended step : {-1e-8L, -1e-11L, 1e-11L, 1e-8L}) {
                for (const Complex c : {cardioidPoint(1 - margin + step, angle), bulbPoint(1 - margin + step, angle)}) {
                    const bool exact = insideComponents(c.real(), c.imag(), margin);
                    inside += exact;
                    EXPECT_EQ(insideByMargin(c.real(), c.imag(), margin), exact)
                        << "c = " << static_cast<double>(c.real()) << " " << static_cast<double>(c.imag())
                        << ", margin " << static_cast<double>(margin);
                }
            }
        }
        EXPECT_GT(inside, 2 * 629) << "margin " << static_cast<double>(margin);
    }
}

// The quick double tests settle only points that the 80-bit test decides the
// same way, at margins from 0 to far inside.
TEST(InteriorMembership, QuickTestsAgreeWithTheExactTest)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> re(-1.26, 0.38), im(-0.66, 0.66);
    for (const Extended margin : {0.0L, 1e-9L, InteriorMargin, 0.3L}) {
        int inside = 0;
        for (int k = 0; k < 100000; ++k) {
            // Points on a fine grid of their own, not doubles, as in a picture.
            const Extended cr = re(random) + 0x1p-60L * k, ci = im(random) - 0x1p-62L * k;
            const bool exact = insideComponents(cr, ci, margin);
            inside += exact;
            ASSERT_EQ(insideByMargin(cr, ci, margin), exact)
                << "c = " << static_cast<double>(cr) << " " << static_cast<double>(ci) << ", margin " << static_cast<double>(margin);
        }
        EXPECT_GT(inside, 10000) << "margin " << static_cast<double>(margin);
    }
}

// A column whose rows all lie farther from the axis than its slice of either
// component skips the test row by row: no point of their edges lies farther,
// and a column above the slice, as the seahorse valley's, is known so.
TEST(InteriorMembership, ColumnsAboveBothComponentsAreKnown)
{
    constexpr int Angles = 20000;
    for (int k = 0; k <= Angles; ++k) {
        const Extended angle = 2 * std::acos(-1.0L) * k / Angles;
        for (const Complex c : {cardioidPoint(1, angle), bulbPoint(1, angle)}) {
            ASSERT_FALSE(InteriorTest(c.real()).noneFrom(std::fabs(static_cast<double>(c.imag()))))
                << "c = " << static_cast<double>(c.real()) << " " << static_cast<double>(c.imag());
        }
    }
    EXPECT_TRUE(InteriorTest(-0.7435L).noneFrom(0.131));
    EXPECT_TRUE(InteriorTest(-0.1L).noneFrom(0.66));
    EXPECT_FALSE(InteriorTest(-0.1L).noneFrom(0));
    EXPECT_FALSE(InteriorTest(0.3L).noneFrom(0.3)); // right of the cusp, away from the axis
}

// A column through the middle of the cardioid, at limits below and from 4 on.
TEST(InteriorShortcut, SettlesInteriorPointsOnlyFromLimitFour)
{
    for (const int32_t limit : {3, 4, 1000}) {
        const PassValues v{-0.1L, -0.2L, 0, 0.02L, static_cast<Extended>(limit), 100000, colourMultiplier(1), 21};
        std::vector<int32_t> colours(21);
        std::exception_ptr error;
        resetEngineCounters();
        ASSERT_EQ(computeColumn(v, 0, colours.data(), error), 21);
        const EngineCounters counters = engineCounters();
        EXPECT_EQ(counters.shortcut, limit >= 4 ? 21u : 0u) << "limit " << limit;
        EXPECT_EQ(counters.points(), 21u);
        for (const int32_t colour : colours)
            EXPECT_EQ(colour, 0xFFFFFF);
    }
}

// The checker's loop must be the plain loop: where an orbit escapes, both
// count the same steps.
TEST(InteriorCheck, EscapesWhereThePlainLoopDoes)
{
    const std::vector<Candidate> outside = {
        {0.2501L, 0, false}, {-0.7501L, 0.01L, false}, {-0.864655L, 0.210788L, true}, {0.375L, 0.22L, false}};
    std::vector<Outcome> outcomes(outside.size());
    iterateCandidates(outside.data(), outcomes.data(), outside.size(), 1'000'000, true);
    for (size_t k = 0; k < outside.size(); ++k) {
        const Orbit orbit = iterateOrbit(outside[k].cr, outside[k].ci, 4, 1'000'000);
        ASSERT_GT(orbit.count, 0) << k;
        EXPECT_EQ(outcomes[k].verdict, Verdict::Escaped) << k;
        EXPECT_EQ(outcomes[k].steps, orbit.count) << k;
    }
}

class InteriorVerification : public testing::TestWithParam<Edge> {};

// A short run of quendolin-verify-interior's check: points just inside the
// margin never escape under the exact loop with the lowest limit the shortcut
// serves. A few orbits run without the trap, only to a bitwise cycle or the depth.
TEST_P(InteriorVerification, PointsJustInsideTheMarginNeverEscape)
{
    std::mt19937_64 random(static_cast<uint64_t>(GetParam()) + 7);
    for (const auto& [count, trap] : {std::pair{250, true}, std::pair{10, false}}) {
        std::vector<Candidate> points(count);
        for (Candidate& c : points)
            c = candidateNear(GetParam(), InteriorMargin, random);
        std::vector<Outcome> outcomes(points.size());
        iterateCandidates(points.data(), outcomes.data(), points.size(), 1'000'000, trap);
        for (size_t k = 0; k < points.size(); ++k)
            ASSERT_NE(outcomes[k].verdict, Verdict::Escaped)
                << "c = " << static_cast<double>(points[k].cr) << " " << static_cast<double>(points[k].ci);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, InteriorVerification,
                         testing::Values(Edge::Cusp, Edge::Neck, Edge::CardioidAround, Edge::BulbTip, Edge::BulbNeck,
                                         Edge::BulbAround),
                         [](const auto& info) {
                             std::string name = edgeName(info.param);
                             std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
                             return name;
                         });

} // namespace
