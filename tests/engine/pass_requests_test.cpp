// SPDX-License-Identifier: MIT
// Passes requested while a pass runs, columns that take long, and windows
// that change while a pass runs.
#include "fake_host.h"
#include "reference.h"
#include "workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// The processor time of all the process's threads: a worker that goes on
// with a stopped column spends it, however busy the machine is, while the
// wall clock also counts the time that other programs take.
struct CpuClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<CpuClock>;
    static time_point now()
    {
        timespec time{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return time_point(std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
    }
};
using Clock = CpuClock;
constexpr int32_t White = 0xFFFFFF;

class Threads : public testing::TestWithParam<int32_t> {
protected:
    Threads() { setRenderThreads(GetParam()); }
    ~Threads() override { setRenderThreads(0); }
};

// Every pump asks for another pass, as a storm of clicks does: the passes
// must not nest, the bitmaps of overtaken passes must go at once, and only the
// last request is computed.
TEST_P(Threads, TenThousandRequestsDrawOnlyTheLast)
{
    constexpr int Requests = 10000;
    EngineState state = stateFor(DefaultViewParams, 16, 12, 1);
    FakeHost host;
    int pumpDepth = 0, deepestPump = 0, requests = 0;
    size_t mostBitmaps = 0;
    int32_t mostJobs = 0;
    std::vector<std::weak_ptr<Bitmap>> bitmaps;
    ViewParams last{};
    host.onPump = [&](int) {
        deepestPump = std::max(deepestPump, ++pumpDepth);
        if (requests < Requests) {
            ++requests;
            state.RequestedParams = {-2 + requests * 1e-5L, 0.75L, -1.5L, 1.5L, 4, 100 + requests % 50};
            state.ColourScheme = requests % 13;
            last = state.RequestedParams;
            runRenderPass(state, host);
        }
        if (bitmaps.empty() || bitmaps.back().lock() != state.MasterBitmap)
            bitmaps.push_back(state.MasterBitmap);
        std::erase_if(bitmaps, [](const std::weak_ptr<Bitmap>& b) { return b.expired(); });
        mostBitmaps = std::max(mostBitmaps, bitmaps.size());
        mostJobs = std::max(mostJobs, liveColumnJobs());
        --pumpDepth;
    };
    runRenderPass(state, host);

    EXPECT_EQ(deepestPump, 1);
    EXPECT_EQ(mostBitmaps, 1u);
    EXPECT_EQ(mostJobs, 1);
    EXPECT_EQ(liveColumnJobs(), 0);
    EXPECT_EQ(state.passesStarted, Requests + 1u);
    EXPECT_EQ(host.steps, 16);
    EXPECT_EQ(host.picturesAssigned, 1);
    EXPECT_FALSE(host.progressVisible);
    expectSamePicture(*host.picture, renderReference(last, 16, 12, Requests % 13));
    EXPECT_TRUE(state.PictureValid);
}

// Column 1 is c = 0.25, the cusp, whose orbit creeps towards 1/2 and neither
// escapes nor repeats within 2^31 - 1 steps; column 0 escapes at once.
TEST_P(Threads, EscapeWhileWaitingForASlowColumn)
{
    const ViewParams slow{-3.75L, 4.25L, -1, 1, 4, INT32_MAX};
    EngineState state = stateFor(slow, 2, 2, 1);
    FakeHost host;
    Clock::time_point escape{};
    host.onWait = [&] {
        if (host.waits == 3) {
            state.AbortKey = EscapeKeyCode;
            escape = Clock::now();
        }
    };
    runRenderPass(state, host);
    const auto stopped = Clock::now() - escape;

    // As if Escape had been seen before column 1.
    EXPECT_EQ(host.waits, 3);
    EXPECT_EQ(host.steps, 1);
    EXPECT_EQ(host.picturesAssigned, 1);
    EXPECT_FALSE(host.progressVisible);
    EXPECT_TRUE(state.PictureValid);
    const Bitmap firstColumn = renderReference({-3.75L, 0.25L, -1, 1, 4, 1000}, 1, 2, 1);
    EXPECT_NE(host.picture->pixel(0, 1), White);
    EXPECT_EQ(host.picture->pixel(0, 1), firstColumn.pixel(0, 1));
    EXPECT_EQ(host.picture->pixel(1, 1), White);

    // The slow column's workers are free again: a small pass on one worker
    // finishes instead of queueing behind an orbit of 2^31 steps.
    EngineState next = stateFor(DefaultViewParams, 8, 6, 1);
    FakeHost nextHost;
    runRenderPass(next, nextHost);
    expectSamePicture(*nextHost.picture, renderReference(DefaultViewParams, 8, 6, 1));
    EXPECT_EQ(liveColumnJobs(), 0);
    // The column alone would take seconds of processor time; stopping takes
    // a matter of milliseconds.
    EXPECT_LT(Clock::now() - escape, std::chrono::seconds(2));
    EXPECT_LT(stopped, std::chrono::seconds(1));
}

INSTANTIATE_TEST_SUITE_P(Workers, Threads, testing::Values(1, 2));

// A pass started while another runs and failing before its columns leaves
// nothing on screen that still claims progress.
TEST(PassRequests, FailedOvertakingPassHidesTheBar)
{
    EngineState state = stateFor(DefaultViewParams, 10, 8, 1);
    state.PictureValid = true;
    FakeHost host;
    host.onPump = [&](int pump) {
        if (pump == 3) {
            state.RequestedWidth = 0;
            EXPECT_THROW(runRenderPass(state, host), EZeroDivide);
        }
    };
    runRenderPass(state, host);
    EXPECT_FALSE(host.progressVisible);
    EXPECT_EQ(host.picturesAssigned, 0);
    EXPECT_EQ(host.steps, 3);
    EXPECT_TRUE(state.PictureValid);
    EXPECT_EQ(state.MasterBitmap->width(), 0);
    EXPECT_EQ(liveColumnJobs(), 0);
}

// The picture of a pass during which the window was resized is shown, but is
// not the window's picture, so the end of the resize draws anew, also when
// the window came back to its size before the pass ended.
TEST(PassRequests, WindowResizedDuringThePass)
{
    struct Case {
        const char* name;
        std::vector<int> resizesAtPumps;
        bool valid;
    };
    const Case cases[] = {
        {"none", {}, true},
        {"one", {2}, false},
        {"out and back", {2, 3}, false},
        {"before the last column", {5}, false},
    };
    for (const Case& c : cases) {
        EngineState state = stateFor(DefaultViewParams, 6, 5, 1);
        FakeHost host;
        host.onPump = [&](int pump) {
            for (const int at : c.resizesAtPumps)
                if (pump == at)
                    noteWindowResize(state);
        };
        runRenderPass(state, host);
        EXPECT_EQ(state.PictureValid, c.valid) << c.name;
        EXPECT_EQ(host.picturesAssigned, 1);
        expectSamePicture(*host.picture, renderReference(DefaultViewParams, 6, 5, 1));
    }
}

// A resize before a pass starts belongs to the picture it replaces.
TEST(PassRequests, ResizeBeforeThePassLeavesItValid)
{
    EngineState state = stateFor(DefaultViewParams, 6, 5, 1);
    noteWindowResize(state);
    EXPECT_FALSE(state.PictureValid);
    FakeHost host;
    runRenderPass(state, host);
    EXPECT_TRUE(state.PictureValid);
}

} // namespace
