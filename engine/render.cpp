// SPDX-License-Identifier: MIT
#include "render.h"

#include "fp_environment.h"
#include "kernel.h"
#include "workers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>

// A started pass whose columns are still to be computed; it draws into the
// master bitmap, which no other pass replaces while it is live. Dropping it
// stops its workers and drops the columns it has not stored, since the
// bitmap is then on its way out.
struct LivePass {
    LivePass(uint64_t number, std::shared_ptr<ColumnJob> job, uint64_t windowResizes, std::shared_ptr<Bitmap> bitmap)
        : number(number), job(std::move(job)), windowResizes(windowResizes), bitmap(std::move(bitmap))
    {
        this->bitmap->setOwedWrites([this] { storeColumns(); });
    }
    // A copy would stop the workers when it goes.
    LivePass(const LivePass&) = delete;
    LivePass& operator=(const LivePass&) = delete;

    uint64_t number;
    std::shared_ptr<ColumnJob> job;
    // The window's resize count when the pass started.
    uint64_t windowResizes;
    std::shared_ptr<Bitmap> bitmap;

    // Column i, drawn at its turn; its pixels reach the bitmap with those of
    // the columns beside it, or before anyone reads the bitmap.
    void drawColumn(int32_t i, const ColumnJob::Column& column)
    {
        if (owed_ == 0)
            first_ = i;
        owedColumns_[static_cast<std::size_t>(owed_++)] = column;
        // A batch ends where a line of 16 pixels does, when the rows are aligned.
        if (owed_ == MaxOwed || (i + 1) % MaxOwed == 0)
            storeColumns();
    }

    // Stores the columns drawn and not yet stored, and lets the workers have
    // their slots again.
    void storeColumns();

    ~LivePass()
    {
        bitmap->setOwedWrites({});
        if (job)
            job->cancel();
    }

private:
    // A row of the batch then fills a cache line, where one column alone
    // writes 4 bytes of each line it touches.
    static constexpr int32_t MaxOwed = 16;
    int32_t first_ = 0;
    int32_t owed_ = 0;
    std::array<ColumnJob::Column, MaxOwed> owedColumns_{};
};

// Row j of a column goes to bitmap row height - j, so row 0 falls outside the
// bitmap and the top row stays white.
void LivePass::storeColumns()
{
    if (owed_ == 0)
        return;
    const int32_t count = std::exchange(owed_, 0);
    const auto width = static_cast<std::size_t>(bitmap->width());
    const int32_t height = bitmap->height();
    uint32_t* const bits = bitmap->bits();
    // Only a column that failed has fewer rows than the others.
    int32_t rows = height + 1;
    for (int32_t c = 0; c < count; ++c)
        rows = std::min(rows, owedColumns_[static_cast<std::size_t>(c)].rows);
    for (int32_t j = 1; j < rows; ++j) {
        uint32_t* const row = bits + static_cast<std::size_t>(height - j) * width + static_cast<std::size_t>(first_);
        for (int32_t c = 0; c < count; ++c)
            row[c] = Bitmap::pixelFromColour(owedColumns_[static_cast<std::size_t>(c)].colours[j]);
    }
    for (int32_t c = 0; c < count; ++c) {
        const ColumnJob::Column& column = owedColumns_[static_cast<std::size_t>(c)];
        const int32_t columnRows = std::min(column.rows, height + 1);
        for (int32_t j = std::max(rows, 1); j < columnRows; ++j)
            bits[static_cast<std::size_t>(height - j) * width + static_cast<std::size_t>(first_ + c)] =
                Bitmap::pixelFromColour(column.colours[j]);
        owedColumns_[static_cast<std::size_t>(c)] = {};
    }
    job->release(first_ + count - 1);
}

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

    state.livePass = std::make_shared<LivePass>(number, startColumns(values, width), state.windowResizes, bitmap);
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
        state.livePass->drawColumn(i, column);
        if (column.error) {
            state.livePass->storeColumns();
            std::rethrow_exception(column.error);
        }
    }

    state.livePass->storeColumns();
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
