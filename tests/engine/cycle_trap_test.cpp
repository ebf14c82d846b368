// SPDX-License-Identifier: MIT
#include "component_points.h"
#include "counters.h"
#include "cycle_trap.h"
#include "kernel.h"
#include "plain_column.h"
#include "render.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

constexpr int32_t Depth = 100'000;

// Multiplier moduli from well inside to just beyond the edge, where the
// continued cycle repels and the orbit escapes or goes elsewhere.
const std::vector<Extended> Levels = {0.5L, 0.9L, 0.99L, 0.999L, 1.001L, 1.02L};
const Extended Angles[] = {0.3L, 2.2L, 4.1L};

// The plain loop's steps with limit 4, asking the trap at doubling step counts
// from 64 on, as the engine does; the step count at which it caught the
// orbit, or 0 when it never did before the depth or the escape.
int32_t stepsUntilCaught(CycleTrap& trap, Extended cr, Extended ci)
{
    Extended zr = 0, zi = 0;
    for (int32_t n = 1, ask = 64; n <= Depth; ++n) {
        const Extended zrOld = zr;
        const Extended sr = zr * zr;
        const Extended si = zi * zi;
        zr = (sr - si) + cr;
        zi = (2 * zrOld) * zi + ci;
        if (sr + si > 4)
            return 0;
        if (n == ask) {
            if (trap.catches(cr, ci, zr, zi, n, true))
                return n;
            ask *= 2;
        }
    }
    return 0;
}

struct ComponentCase {
    const char* name;
    Complex seed;
    int period; // of the Newton search; the component's own may divide it
};

class CycleTrapComponents : public testing::TestWithParam<ComponentCase> {};

// A caught point must be one the plain loop never lets escape; points well
// inside must be caught. The trap is kept from point to point, as in a column,
// so later points also meet traps proven for their neighbours.
TEST_P(CycleTrapComponents, CatchesOnlyPointsThatNeverEscape)
{
    const ComponentCase& param = GetParam();
    const std::optional<Component> component = componentNear(param.seed, param.period);
    ASSERT_TRUE(component) << "no centre found";
    ASSERT_EQ(component->period, param.period);
    CycleTrap shared;
    int placed = 0;
    for (const Extended angle : Angles)
        for (const ComponentPoint& p : pointsAlongRay(*component, angle, Levels)) {
            ++placed;
            SCOPED_TRACE(testing::Message() << "c = " << static_cast<double>(p.cr) << " "
                                            << static_cast<double>(p.ci) << " |multiplier| "
                                            << static_cast<double>(p.multiplier));
            const int32_t plain = iterateOrbit(p.cr, p.ci, 4, Depth).count;
            CycleTrap fresh;
            for (CycleTrap* trap : {&fresh, &shared}) {
                const int32_t caught = stepsUntilCaught(*trap, p.cr, p.ci);
                if (caught) {
                    EXPECT_EQ(plain, 0) << "caught after " << caught << " steps";
                }
                if (p.multiplier <= 0.9L) {
                    EXPECT_GT(caught, 0) << "not caught";
                }
            }
        }
    EXPECT_GE(placed, 12);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, CycleTrapComponents,
    testing::Values(ComponentCase{"Satellite3", satelliteSeed(3), 3},
                    ComponentCase{"Satellite4", satelliteSeed(4), 4},
                    ComponentCase{"Satellite5", satelliteSeed(5), 5},
                    ComponentCase{"Satellite7", satelliteSeed(7), 7},
                    ComponentCase{"Satellite10", satelliteSeed(10), 10},
                    ComponentCase{"Satellite16", satelliteSeed(16), 16},
                    ComponentCase{"Satellite31", satelliteSeed(31), 31},
                    ComponentCase{"Satellite48", satelliteSeed(48), 48},
                    ComponentCase{"Satellite64", satelliteSeed(64), 64},
                    ComponentCase{"Satellite97", satelliteSeed(97), 97},
                    ComponentCase{"Satellite128", satelliteSeed(128), 128},
                    // Components with a cusp, on the real axis and off it.
                    ComponentCase{"Airplane3", {-1.7549L, 0}, 3},
                    ComponentCase{"Real4", {-1.9408L, 0}, 4},
                    ComponentCase{"Real5", {-1.6254L, 0}, 5},
                    ComponentCase{"Real6", {-1.7728L, 0}, 6},
                    ComponentCase{"Rabbit3", {-0.1226L, 0.7449L}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Components of long periods among the spirals of the boundary view, found
// from a coarse grid of its points whose orbits settle on a cycle.
std::vector<Component> boundaryComponents()
{
    std::vector<Component> found;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 12; ++j) {
            const Complex c(-0.7530L + i * 0.014L / 16, 0.0960L + j * 0.0105L / 12);
            const int period = orbitPeriod(c, 20'000, MaxTrapPeriod);
            if (period < 8)
                continue;
            if (const auto component = componentNear(c, period); component && component->period == period)
                found.push_back(*component);
        }
    return found;
}

TEST(CycleTrapBoundary, CatchesOnlyPointsThatNeverEscape)
{
    const std::vector<Component> components = boundaryComponents();
    ASSERT_GE(components.size(), 3u);
    for (const Component& component : components) {
        CycleTrap shared;
        for (const ComponentPoint& p : pointsAlongRay(component, 1.0L, Levels)) {
            SCOPED_TRACE(testing::Message() << "period " << p.period << " c = " << static_cast<double>(p.cr) << " "
                                            << static_cast<double>(p.ci) << " |multiplier| "
                                            << static_cast<double>(p.multiplier));
            const int32_t caught = stepsUntilCaught(shared, p.cr, p.ci);
            if (caught) {
                EXPECT_EQ(iterateOrbit(p.cr, p.ci, 4, Depth).count, 0) << "caught after " << caught << " steps";
            }
        }
    }
}

// A trap proven for one c holds for another only within its parameter disk,
// and never for an orbit value outside its disks.
TEST(CycleTrapParameters, HoldsOnlyNearItsOwnPoint)
{
    const std::optional<Component> component = componentNear(satelliteSeed(5), 5);
    ASSERT_TRUE(component);
    const Extended cr = component->centre.real(), ci = component->centre.imag();
    Extended zr = 0, zi = 0;
    for (int n = 0; n < 5 * 40; ++n) {
        const Extended sr = zr * zr, si = zi * zi;
        zi = (2 * zr) * zi + ci;
        zr = (sr - si) + cr;
    }
    CycleTrap trap;
    ASSERT_TRUE(trap.prove(cr, ci, zr, zi, MaxTrapPeriod));
    EXPECT_EQ(trap.period(), 5);
    EXPECT_TRUE(trap.holds(cr, ci, zr, zi));
    const Extended rho = trap.parameterRadius();
    ASSERT_GT(rho, 0);
    EXPECT_TRUE(trap.holds(cr, ci + rho / 2, zr, zi));
    EXPECT_FALSE(trap.holds(cr, ci + rho * 2, zr, zi));
    EXPECT_FALSE(trap.holds(cr, ci, zr + 0.5L, zi));
    EXPECT_FALSE(CycleTrap().holds(cr, ci, zr, zi)) << "an empty trap holds nothing";
}

struct RegionCase {
    const char* name;
    Complex seed; // of a component that the region is centred on
    int period;
    Extended width; // in sizes of the component's multiplier map near its centre
};

class CycleTrapColumns : public testing::TestWithParam<RegionCase> {};

// Columns across a component and its edges, with the limits around 4 below
// which no trap may be used, give the plain loop's colours.
TEST_P(CycleTrapColumns, MatchThePlainLoopAtEveryLimit)
{
    const RegionCase& param = GetParam();
    const std::optional<Component> component = componentNear(param.seed, param.period);
    ASSERT_TRUE(component);
    // The edge along the real direction gives the region's scale.
    const std::vector<ComponentPoint> edge = pointsAlongRay(*component, 1.5L, {1});
    ASSERT_EQ(edge.size(), 1u);
    const Extended size = std::abs(Complex(edge[0].cr, edge[0].ci) - component->centre) * param.width;
    constexpr int32_t Width = 12, Height = 15;
    for (const int32_t limit : {2, 3, 4, 5, INT_MAX}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        const PassValues v{component->centre.real() - size, component->centre.imag() - size, 2 * size / Width,
                           2 * size / Height, static_cast<Extended>(limit), 20'000, colourMultiplier(2), Height};
        resetEngineCounters();
        for (int32_t i = 0; i < Width; ++i) {
            std::vector<int32_t> colours(Height);
            std::exception_ptr error;
            ASSERT_EQ(computeColumn(v, i, colours.data(), error), Height);
            const Expected expected = plainColumn(v, i);
            for (int32_t j = 0; j < Height; ++j)
                ASSERT_EQ(colours[j], expected.colours[j]) << "column " << i << " row " << j;
        }
        if (limit < 4)
            EXPECT_EQ(engineCounters().trap, 0u);
        else
            EXPECT_GT(engineCounters().trap, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Regions, CycleTrapColumns,
                         testing::Values(RegionCase{"Satellite7", satelliteSeed(7), 7, 1.3L},
                                         RegionCase{"Satellite31", satelliteSeed(31), 31, 1.3L},
                                         RegionCase{"Airplane3", {-1.7549L, 0}, 3, 1.5L}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
