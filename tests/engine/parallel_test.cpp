// SPDX-License-Identifier: MIT
#include "fake_host.h"
#include "kernel.h"
#include "reference.h"
#include "simd_levels.h"
#include "workers.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace {

constexpr int32_t White = 0xFFFFFF;

// Runs each test of a suite with the worker count it is given.
class WithThreads {
protected:
    explicit WithThreads(int32_t threads) { setRenderThreads(threads); }
    ~WithThreads() { setRenderThreads(0); }
};

struct View {
    const char* name;
    ViewParams params;
    int32_t width;
    int32_t height;
    int32_t scheme;
};

ViewParams centred(Extended cx, Extended cy, Extended w, Extended h, int32_t limit, int32_t depth)
{
    return {cx - w / 2, cx + w / 2, cy - h / 2, cy + h / 2, limit, depth};
}

const View views[] = {
    {"Default", DefaultViewParams, 34, 25, 1000},
    {"Boundary", {-0.7530L, -0.7390L, 0.0960L, 0.1065L, 4, 5000}, 40, 30, 1},
    {"Interior", {-0.1L, 0.1L, -0.1L, 0.1L, 255, 100000}, 20, 15, 3},
    {"Deep", centred(-0.743643887037151L, 0.131825904205330L, 1e-15L, 7.5e-16L, 4, 20000), 16, 12, 2},
    {"MirroredBothAxes", {0.75L, -2.25L, 1.5L, -1.5L, 255, 255}, 31, 23, 5},
    {"NegativeLimit", {-2.25L, 0.75L, -1.5L, 1.5L, -3, 300}, 9, 7, 1},
    {"LimitZero", {-1.5L, 0.5L, -1, 1, 0, 50}, 13, 11, 7},
    // Escapes after more than 1817 steps make the scheme-3 product wrap.
    {"WrappingColours", centred(-0.743643887037151L, 0.131825904205330L, 4e-9L, 3e-9L, 4, 6000), 24, 18, 3},
    {"PeriodTwoBulb", {-1.3L, -0.7L, -0.3L, 0.3L, 4, 3000}, 21, 17, 9},
    {"OddHeight", {-2, 1, -1.2L, 1.3L, 100, 200}, 7, 1, 4},
    {"OneColumn", {-0.8L, -0.7L, 0, 0.2L, 4, 1000}, 1, 40, 2},
    // Across the cusp, the neck and the bulb's edges, with limits on both
    // sides of 4, below which no point may be settled without iterating.
    {"CuspLimit4", centred(0.25L, 0, 2e-4L, 1.5e-4L, 4, 4000), 23, 17, 2},
    {"CuspLimit3", centred(0.25L, 0, 2e-4L, 1.5e-4L, 3, 4000), 23, 17, 2},
    {"NeckLimit4", centred(-0.75L, 0.001L, 0.004L, 0.003L, 4, 5000), 23, 17, 1},
    {"NeckLimit3", centred(-0.75L, 0.001L, 0.004L, 0.003L, 3, 5000), 23, 17, 1},
    {"CardioidEdgeLimit1000", centred(0.375L, 0.2165L, 0.02L, 0.015L, 1000, 3000), 23, 17, 6},
    {"BulbTipLimit4", centred(-1.25L, 0, 0.002L, 0.0015L, 4, 4000), 23, 17, 3},
    {"BulbTipLimit1", centred(-1.25L, 0, 0.02L, 0.015L, 1, 4000), 23, 17, 3},
    {"BulbEdgeLimit2", centred(-1, 0.25L, 0.01L, 0.0075L, 2, 3000), 23, 17, 8},
    {"Limit5Depth2", {-2.25L, 0.75L, -1.5L, 1.5L, 5, 2}, 17, 13, 1000},
    {"LargestLimitDepth1", {-2.25L, 0.75L, -1.5L, 1.5L, 2147483647, 1}, 17, 13, 1000},
    {"LargestLimit", centred(-0.743643887037151L, 0.131825904205330L, 1e-6L, 7.5e-7L, 2147483647, 2000), 17, 13, 1},
    // Zooms where the doubles decide most points, some and none, and
    // narrower than the doubles' spacing of c.
    {"Zoom1eMinus9", centred(-0.743643887037151L, 0.131825904205330L, 1e-9L, 7.5e-10L, 255, 20000), 24, 18, 1000},
    {"Zoom1eMinus12", centred(-0.10109636384562L, 0.95628651080914L, 1e-12L, 7.5e-13L, 255, 20000), 24, 18, 1000},
    {"Zoom1eMinus14", centred(-0.10109636384562L, 0.95628651080914L, 1e-14L, 7.5e-15L, 255, 20000), 24, 18, 1000},
    {"Zoom1eMinus17", centred(-1.7497591451303665L, 0, 1e-17L, 7.5e-18L, 255, 20000), 24, 18, 1000},
};

const Bitmap& referencePicture(const View& v)
{
    static std::map<std::string, Bitmap> cache;
    auto it = cache.find(v.name);
    if (it == cache.end())
        it = cache.emplace(v.name, renderReference(v.params, v.width, v.height, v.scheme)).first;
    return it->second;
}

class SamePictureWithThreads : public WithThreads,
                               public testing::TestWithParam<std::tuple<View, int32_t, SimdLevel>> {
protected:
    SamePictureWithThreads() : WithThreads(std::get<1>(GetParam())) {}
};

TEST_P(SamePictureWithThreads, MatchesThePlainLoop)
{
    const View& v = std::get<0>(GetParam());
    const SimdLevel level = std::get<2>(GetParam());
    if (!cpuSupports(level))
        GTEST_SKIP() << "this CPU lacks " << simdLevelName(level);
    const SimdLevelScope scope(level);
    EngineState state = stateFor(v.params, v.width, v.height, v.scheme);
    FakeHost host;
    runRenderPass(state, host);
    ASSERT_TRUE(host.picture);
    expectSamePicture(*host.picture, referencePicture(v));
    EXPECT_EQ(liveColumnJobs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Views, SamePictureWithThreads,
                         testing::Combine(testing::ValuesIn(views), testing::Values(1, 2, 4),
                                          testing::ValuesIn(AllSimdLevels)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "Threads_"
                                    + simdLevelName(std::get<2>(info.param));
                         });

class PassWithThreads : public WithThreads, public testing::TestWithParam<int32_t> {
protected:
    PassWithThreads() : WithThreads(GetParam()) {}
};

// A slow view, so that the workers are still busy ahead when the pass stops.
const ViewParams busyView{-0.7530L, -0.7390L, 0.0960L, 0.1065L, 4, 5000};

TEST_P(PassWithThreads, EscapeAtColumnLeavesTheRestWhite)
{
    const Bitmap& full = renderReference(busyView, 30, 20, 1);
    for (const int32_t stopColumn : {0, 5, 28}) {
        EngineState state = stateFor(busyView, 30, 20, 1);
        FakeHost host;
        host.onPump = [&](int pump) {
            if (pump == stopColumn + 1)
                state.AbortKey = EscapeKeyCode;
        };
        runRenderPass(state, host);
        for (int32_t x = 0; x < 30; ++x)
            for (int32_t y = 0; y < 20; ++y)
                ASSERT_EQ(host.picture->pixel(x, y), x <= stopColumn ? full.pixel(x, y) : White) << x << ", " << y;
        EXPECT_EQ(host.steps, stopColumn + 1);
        EXPECT_EQ(liveColumnJobs(), 0);
    }
}

// Columns reach the bitmap in batches, yet whoever reads it while events run
// finds every column before the pump's drawn and every one after it white,
// and a copy taken then keeps that state while the pass draws on.
TEST_P(PassWithThreads, ReadersDuringThePassSeeTheColumnsDrawnSoFar)
{
    // Batches of 16 columns: this crosses two and ends inside the third.
    constexpr int32_t width = 37;
    constexpr int32_t height = 9;
    const Bitmap& full = renderReference(busyView, width, height, 1);
    EngineState state = stateFor(busyView, width, height, 1);
    FakeHost host;
    int reads = 0;
    const auto expectDrawnBefore = [&](const Bitmap& seen, int32_t column) {
        ++reads;
        for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < height; ++y)
                ASSERT_EQ(seen.pixel(x, y), x < column ? full.pixel(x, y) : White)
                    << "read before column " << column << ", at " << x << ", " << y;
    };
    std::optional<Bitmap> copyAt20;
    host.onPump = [&](int pump) {
        expectDrawnBefore(*state.MasterBitmap, pump);
        if (pump == 20)
            copyAt20 = *state.MasterBitmap;
    };
    // While the pass waits for column i, columns 0 to i - 1 are stepped.
    host.onWait = [&] { expectDrawnBefore(*state.MasterBitmap, host.steps); };
    runRenderPass(state, host);

    EXPECT_GE(reads, width);
    ASSERT_TRUE(copyAt20);
    expectDrawnBefore(*copyAt20, 20);
    expectSamePicture(*host.picture, full);
    expectSamePicture(*state.MasterBitmap, full);
}

TEST_P(PassWithThreads, NestedPassCancelsTheOuterWorkers)
{
    const ViewParams inner{-0.8L, -0.7L, 0.05L, 0.15L, 4, 500};
    EngineState state = stateFor(busyView, 40, 30, 1);
    FakeHost host;
    std::weak_ptr<Bitmap> outerBitmap;
    int liveInside = -1;
    int innerPumps = 0;
    host.onPump = [&](int pump) {
        if (pump == 3) {
            outerBitmap = state.MasterBitmap;
            state.RequestedParams = inner;
            state.RequestedWidth = 6;
            state.RequestedHeight = 5;
            runRenderPass(state, host);
        } else if (pump > 3 && innerPumps++ == 0) {
            liveInside = liveColumnJobs(); // the inner pass's own job only
        }
    };
    runRenderPass(state, host);

    EXPECT_EQ(liveInside, 1);
    EXPECT_EQ(liveColumnJobs(), 0);
    EXPECT_TRUE(outerBitmap.expired());
    EXPECT_EQ(host.picturesAssigned, 1);
    EXPECT_EQ(host.steps, 3 + 6);
    expectSamePicture(*state.MasterBitmap, renderReference(inner, 6, 5, 1));
    expectSamePicture(*host.picture, renderReference(inner, 6, 5, 1));
}

TEST_P(PassWithThreads, OverflowInAColumnKeepsTheColumnsBefore)
{
    // Column i has cr = i * 1e2466: the square of 2e2466 leaves the extended
    // range, so column 2 fails at its first row while later columns are queued.
    const ViewParams params{0, 6e2466L, 0, 1, 0, 3};
    EngineState state = stateFor(params, 6, 5, 1);
    state.PictureValid = true;
    FakeHost host;
    EXPECT_THROW(runRenderPass(state, host), EOverflow);
    const Bitmap& bitmap = *state.MasterBitmap;
    const Extended dx = params.xmax / 6, dy = params.ymax / 5;
    for (int32_t x = 0; x < 6; ++x)
        for (int32_t y = 0; y < 5; ++y) {
            const int32_t expected =
                x < 2 && y > 0 ? colourValue(iterateOrbit(x * dx, (5 - y) * dy, 0, 3).count, colourMultiplier(1))
                               : White;
            ASSERT_EQ(bitmap.pixel(x, y), expected) << x << ", " << y;
        }
    EXPECT_EQ(host.steps, 3);
    EXPECT_EQ(host.picturesAssigned, 0);
    EXPECT_TRUE(host.progressVisible);
    EXPECT_EQ(liveColumnJobs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, PassWithThreads, testing::Values(1, 2, 4));

} // namespace
