// SPDX-License-Identifier: MIT
// The engine in whatever floating-point environment the calling thread has.
// The ctest table in CMakeLists.txt runs these tests again with a library
// preloaded that left a setting of its own behind on the main thread before
// the engine ever ran: every picture must still be the plain loop's, the
// doubles must still decide points, nothing may trap, and the caller must
// find its own environment again after a pass.
#include "counters.h"
#include "fake_host.h"
#include "fp_environment.h"
#include "reference.h"
#include "simd_levels.h"
#include "workloads.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>

#include <xmmintrin.h>

namespace {

struct View {
    Workload view;
    bool doublesDecide; // some of its points, where the CPU has the vector instructions
};

void PrintTo(const View& v, std::ostream* out) { *out << v.view.name; }

const View views[] = {
    {{"Default", 68, 50, DefaultViewParams, 1000}, true},
    {{"Boundary", 48, 36, {-0.7530L, -0.7390L, 0.0960L, 0.1065L, 4, 5000}, 1}, true},
    {{"Explore1eMinus4", 48, 44, {-0.74365L, -0.74355L, 0.13178L, 0.13188L, 255, 5000}, 1000}, true},
    // Parts in the doubles' subnormal range, which flush-to-zero and
    // denormals-are-zero would lose.
    {{"SubnormalRealParts", 40, 64, {0, 4e-319L, 0.75L, 0.85L, 4, 600}, 4}, true},
    {{"SubnormalImaginaryParts", 40, 64, centred(-1.7505L, 0, 0.02L, 64e-312L, 4, 600), 2}, true},
    // Rows too close for the doubles to decide: the x87 path, where the
    // precision control and the rounding decide every step.
    {{"Deep", 16, 12, centred(-0.743643887037151L, 0.131825904205330L, 1e-15L, 7.5e-16L, 4, 20000), 2}, false},
};

// The setting the preloaded library left behind is in force on this thread;
// without it every other test here would prove nothing.
TEST(ForeignEnvironment, IsInForceBeforeTheEngineRuns)
{
    if (!std::getenv("QUENDOLIN_FOREIGN_FP"))
        GTEST_SKIP() << "no library preloaded";
    const FpControl control = currentFpControl();
    EXPECT_TRUE(control.x87 != EngineX87Control || control.mxcsr != EngineMxcsr)
        << std::hex << control.x87 << " " << control.mxcsr;
}

uint16_t x87Flags()
{
    uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status));
    return status & 0x3F;
}

// The caller's flags come back as they were, not the engine's: those left
// pending with the caller's unmasked exceptions would trap at its next x87
// instruction.
TEST(ForeignEnvironment, ScopeSetsTheEnginesThenPutsTheCallersBackWithItsFlags)
{
    asm volatile("fnclex");
    _mm_setcsr(_mm_getcsr() | 0x20); // an inexact result's flag, pending
    const FpControl caller = currentFpControl();
    const uint32_t callerMxcsr = _mm_getcsr();
    {
        const FpEnvironmentScope environment;
        const FpControl inside = currentFpControl();
        EXPECT_EQ(inside.x87, EngineX87Control);
        EXPECT_EQ(inside.mxcsr, EngineMxcsr);
        EXPECT_EQ(x87Flags(), 0);
        EXPECT_EQ(_mm_getcsr() & 0x3F, 0u);
        volatile Extended huge = 0x1p16000L;
        volatile double hugeDouble = 0x1p1000;
        huge = huge * huge;
        hugeDouble = hugeDouble * hugeDouble;
        EXPECT_NE(x87Flags(), 0);
    }
    EXPECT_EQ(x87Flags(), 0);
    EXPECT_EQ(_mm_getcsr(), callerMxcsr);
    EXPECT_EQ(currentFpControl().x87, caller.x87);
    volatile Extended one = 1;
    EXPECT_EQ(one + one, 2);
}

// The equal-scale region of the start view, worked out on the window's thread.
TEST(ForeignEnvironment, RegionValuesAreTheExtendedOnes)
{
    ParameterSets sets;
    sets.RequestedWidth = 545;
    sets.RequestedHeight = 500;
    sets.setPosition(true);
    EXPECT_EQ(sets.RequestedParams.ymax, 0xb.02593f69b02594p-3L);
    EXPECT_EQ(sets.RequestedParams.ymin, -0xb.02593f69b02594p-3L);
}

// The plain loop's picture in the C library's default environment, which is
// the one the engine assumes, set here without the engine's help so that the
// picture does not depend on what is being tested.
Bitmap plainPicture(const Workload& v)
{
    std::fenv_t caller;
    std::fegetenv(&caller);
    std::fesetenv(FE_DFL_ENV);
    Bitmap picture = renderReference(v.params, v.width, v.height, v.scheme);
    std::fesetenv(&caller);
    return picture;
}

class ForeignEnvironmentPicture : public testing::TestWithParam<std::tuple<View, SimdLevel>> {};

TEST_P(ForeignEnvironmentPicture, IsThePlainLoops)
{
    const View& view = std::get<0>(GetParam());
    const Workload& v = view.view;
    const SimdLevel level = std::get<1>(GetParam());
    if (!cpuSupports(level))
        GTEST_SKIP() << "this CPU lacks " << simdLevelName(level);
    const SimdLevelScope scope(level);
    const Bitmap expected = plainPicture(v);
    EngineState state = stateFor(v.params, v.width, v.height, v.scheme);
    FakeHost host;
    const FpControl before = currentFpControl();
    resetEngineCounters();
    runRenderPass(state, host);
    const EngineCounters counters = engineCounters();
    const FpControl after = currentFpControl();
    ASSERT_TRUE(host.picture);
    expectSamePicture(*host.picture, expected);
    if (view.doublesDecide && level != SimdLevel::Off) {
        EXPECT_GT(counters.doubles, 0u);
    }
    EXPECT_EQ(after.x87, before.x87);
    EXPECT_EQ(after.mxcsr, before.mxcsr);
}

INSTANTIATE_TEST_SUITE_P(Views, ForeignEnvironmentPicture,
                         testing::Combine(testing::ValuesIn(views), testing::ValuesIn(AllSimdLevels)),
                         [](const auto& info) {
                             return std::get<0>(info.param).view.name + "_"
                                    + simdLevelName(std::get<1>(info.param));
                         });

// Column 2 leaves the extended range at its first row: an error the pass
// reports, where an unmasked overflow would stop the process.
TEST(ForeignEnvironment, OverflowIsReportedNotTrapped)
{
    EngineState state = stateFor({0, 6e2466L, 0, 1, 0, 3}, 6, 5, 1);
    FakeHost host;
    EXPECT_THROW(runRenderPass(state, host), EOverflow);
    EXPECT_EQ(host.steps, 3);
}

} // namespace
