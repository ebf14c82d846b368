// SPDX-License-Identifier: MIT
#include "render.h"

#include "fp_environment.h"
#include "kernel.h"
#include "workers.h"

#include <algorithm>
#include <chrono>
#include <optional>

// A started pass whose columns are still to be computed; it draws into the
// master bitmap, which no other pass replaces while it is live. Dropping it
// stops its workers.
struct LivePass {
    LivePass(uint64_t number, std::shared_ptr<ColumnJob> job, uint64_t windowResizes)
        : number(number), job(std::move(job)), windowResizes(windowResizes)
    {
    }
    // A copy would stop the workers when it goes.
    LivePass(const LivePass&) = delete;
    LivePass& operator=(const LivePass&) = delete;

    uint64_t number;
    std::shared_ptr<ColumnJob> job;
    // The window's resize count when the pass started.
    uint64_t windowResizes;

    ~LivePass()
    {
        if (job)
            job->cancel();
    }
};

namespace {

// How long the GUI thread waits for a column before it lets events run again.
constexpr std::chrono::milliseconds WaitSlice{5};

// The values of a pass over the given region, worked out in the engine's
// floating-point environment whatever the window's thread has.
PassValues passValues(const ViewParams& current, int32_t width, int32_t height, int32_t scheme)
{
    const FpEnvironmentScope environment;
    const Extended dx = checked::div(checked::sub(current.xmax, current.xmin), width);
    const Extended dy = checked::div(checked::sub(current.ymax, current.ymin), height);
    return {current.xmin, current.ymin, dx, dy, static_cast<Extended>(current.EscapeLimit),
            effectiveDepth(current.IterationDepth), colourMultiplier(scheme), height};
}

// Replaces the master bitmap, shifts the sets and starts the workers on the
// columns. The pass it overtakes is dropped first, so its bitmap and workers
// are gone before the new bitmap is made.
void startPass(EngineState& state, RenderHost& host)
{
    const uint64_t number = ++state.passesStarted;
    state.livePass.reset();
    auto bitmap = std::make_shared<Bitmap>();
    if (state.MasterBitmap && state.MasterBitmap.use_count() == 1)
        bitmap->reuseStorageOf(*state.MasterBitmap);
    state.MasterBitmap = bitmap;
    state.AbortKey = 0;
    try {
        bitmap->setWidth(state.RequestedWidth);
        bitmap->setHeight(state.RequestedHeight);
    } catch (const EOutOfResources&) {
        host.showMessage(UnsupportedSizeMessage, "Fehler");
        // The message box runs events, and one of them may have started a pass.
        if (state.passesStarted != number)
            return;
        bitmap->setWidth(host.windowPictureWidth());
        bitmap->setHeight(host.windowPictureHeight());
    }

    state.ShiftParameterSets();
    const int32_t width = bitmap->width();
    const PassValues values = passValues(state.CurrentParams, width, bitmap->height(), state.ColourScheme);

    host.progressConfigure(width - 1);
    host.progressShow();

    state.livePass = std::make_shared<LivePass>(number, startColumns(values, width), state.windowResizes);
}

// Row j of a column goes to bitmap row height - j, so row 0 falls outside the
// bitmap and the top row stays white.
void drawColumn(Bitmap& bitmap, int32_t i, const ColumnJob::Column& column)
{
    const auto width = static_cast<std::size_t>(bitmap.width());
    const int32_t height = bitmap.height();
    const int32_t rows = std::min(column.rows, height + 1);
    uint32_t* const bits = bitmap.bits();
    for (int32_t j = 1; j < rows; ++j)
        bits[static_cast<std::size_t>(height - j) * width + static_cast<std::size_t>(i)] =
            Bitmap::pixelFromColour(column.colours[j]);
}

enum class ColumnWait { Ready, Stopped, Overtaken };

// Waits for column i in slices, letting events run between them, so that a
// slow column never stops the window from answering.
ColumnWait waitForColumn(EngineState& state, RenderHost& host, int32_t i, ColumnJob::Column& column)
{
    const uint64_t number = state.livePass->number;
    for (;;) {
        if (const std::optional<ColumnJob::Column> ready = state.livePass->job->take(i, WaitSlice)) {
            column = *ready;
            return ColumnWait::Ready;
        }
        host.processMessagesWhileWaiting();
        if (state.passesStarted != number)
            return ColumnWait::Overtaken;
        if (state.AbortKey == EscapeKeyCode)
            return ColumnWait::Stopped;
    }
}

// Computes the columns of the live pass and finishes it. False when a newer
// pass overtook it; the live pass is then the newer one, or none if that
// one failed to start. Only state is touched after an event has run, since
// the pass itself may be gone by then.
bool drawLivePass(EngineState& state, RenderHost& host)
{
    const uint64_t number = state.livePass->number;
    for (int32_t i = 0; i < state.MasterBitmap->width(); ++i) {
        host.processMessages();
        if (state.passesStarted != number)
            return false;
        if (state.AbortKey == EscapeKeyCode)
            break;
        ColumnJob::Column column{};
        const ColumnWait wait = waitForColumn(state, host, i, column);
        if (wait == ColumnWait::Overtaken)
            return false;
        if (wait == ColumnWait::Stopped)
            break;
        host.progressStep();
        drawColumn(*state.MasterBitmap, i, column);
        if (column.error)
            std::rethrow_exception(column.error);
        state.livePass->job->release(i);
    }

    const std::shared_ptr<LivePass> pass = std::move(state.livePass);
    host.progressHide();
    host.assignPicture(*state.MasterBitmap);
    // A picture computed for a window that was resized meanwhile is shown,
    // but does not count as the window's picture.
    state.PictureValid = state.windowResizes == pass->windowResizes;
    return true;
}

} // namespace

void runRenderPass(EngineState& state, RenderHost& host)
{
    if (state.passRunning) {
        startPass(state, host);
        return;
    }
    state.passRunning = true;
    struct EndOfPasses {
        EngineState& state;
        ~EndOfPasses()
        {
            state.passRunning = false;
            state.livePass.reset();
        }
    } end{state};

    startPass(state, host);
    if (!state.livePass)
        return;
    while (!drawLivePass(state, host)) {
        if (!state.livePass) {
            // The newest pass failed before its columns; nothing shows progress any more.
            host.progressHide();
            return;
        }
    }
}
