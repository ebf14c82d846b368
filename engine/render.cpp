// SPDX-License-Identifier: MIT
#include "render.h"

#include "kernel.h"
#include "workers.h"

void runRenderPass(EngineState& state, RenderHost& host)
{
    const uint64_t pass = ++state.passesStarted;
    const auto overtaken = [&] { return state.passesStarted != pass; };
    // The workers of a pass this one interrupts compute columns nobody will see.
    cancelColumns(&state);

    state.MasterBitmap.reset();
    state.AbortKey = 0;
    auto bitmap = std::make_shared<Bitmap>();
    state.MasterBitmap = bitmap;
    try {
        bitmap->setWidth(state.RequestedWidth);
        bitmap->setHeight(state.RequestedHeight);
    } catch (const EOutOfResources&) {
        host.showMessage(UnsupportedSizeMessage, "Fehler");
        // The message box runs events, and one of them may have started a pass.
        if (overtaken())
            return;
        bitmap->setWidth(host.windowWidth() - 6);
        bitmap->setHeight(host.windowHeight() - 50);
    }

    state.ShiftParameterSets();
    const ViewParams& current = state.CurrentParams;

    const int32_t width = bitmap->width();
    const Extended dx = checked::div(checked::sub(current.xmax, current.xmin), width);
    const int32_t height = bitmap->height();
    const Extended dy = checked::div(checked::sub(current.ymax, current.ymin), height);

    host.progressConfigure(width - 1);
    host.progressShow();

    const PassValues values{current.xmin, current.ymin, dx, dy, static_cast<Extended>(current.EscapeLimit),
                            effectiveDepth(current.IterationDepth), colourMultiplier(state.ColourScheme), height};
    const std::shared_ptr<ColumnJob> job = startColumns(values, width, &state);
    // Whatever ends the pass, its workers stop with it.
    const std::unique_ptr<ColumnJob, void (*)(ColumnJob*)> stopWorkers(job.get(), [](ColumnJob* j) { j->cancel(); });
    for (int32_t i = 0; i < width; ++i) {
        host.processMessages();
        if (overtaken())
            return;
        if (state.AbortKey == EscapeKeyCode) {
            job->cancel();
            break;
        }
        host.progressStep();
        const ColumnJob::Column column = job->take(i);
        for (int32_t j = 0; j < column.rows; ++j)
            bitmap->setPixel(i, height - j, column.colours[j]);
        if (column.error)
            std::rethrow_exception(column.error);
        job->release(i);
    }

    host.progressHide();
    host.assignPicture(*bitmap);
    state.PictureValid = true;
}
