// SPDX-License-Identifier: MIT
// Zoom selection by dragging a rectangle over the picture.
#include "Unit1.h"

#include "canvas.h"
#include "fp_environment.h"

#include <utility>

namespace {

// 32-bit integer difference that wraps instead of overflowing.
int32_t wrappingSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// position / size × (max − min) + min: the quotient first, then the product,
// then the sum, in the engine's floating-point environment.
Extended regionValue(int32_t position, int32_t size, Extended min, Extended max)
{
    const FpEnvironmentScope environment;
    const Extended quotient = checked::div(static_cast<Extended>(position), static_cast<Extended>(size));
    return checked::add(checked::mul(quotient, checked::sub(max, min)), min);
}

} // namespace

// Button and Shift are never looked at: every button starts and ends a selection.
void TForm1::ImageMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    // Before the first pass there is no master bitmap to copy from or to measure.
    if (!state.MasterBitmap)
        return;
    const Bitmap& master = *state.MasterBitmap;
    Canvas& canvas = Image1->canvas();
    canvas.copyRect({state.SelStartX, state.SelStartY, state.SelEndX, state.SelEndY}, master);
    state.Dragging = true;
    canvas.setCopyMode(cmSrcAnd);
    canvas.setBrushColour(clRed);
    {
        const FpEnvironmentScope environment;
        state.SelAspect = checked::div(static_cast<Extended>(master.width()), static_cast<Extended>(master.height()));
    }
    state.SelStartX = X;
    state.SelStartY = Y;
}

void TForm1::ImageMouseMove(QObject*, Qt::KeyboardModifiers, int X, int Y)
{
    if (!state.Dragging)
        return;
    if (CheckBox1->isChecked()) {
        // |dy| < 2^31 and SelAspect <= 32767: nothing here can overflow.
        const FpEnvironmentScope environment;
        const Extended dy = static_cast<Extended>(wrappingSub(Y, state.SelStartY));
        state.SelTrackX = roundToInt32(dy * state.SelAspect + static_cast<Extended>(state.SelStartX));
    } else {
        state.SelTrackX = X;
    }
    const Rect band{state.SelStartX, state.SelStartY, state.SelTrackX, Y};
    Canvas& canvas = Image1->canvas();
    canvas.fillRect(band);
    canvas.copyRect(band, *state.MasterBitmap);
}

void TForm1::ImageMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int Y)
{
    if (!state.MasterBitmap)
        return;
    state.Dragging = false;
    state.SelEndX = state.SelTrackX;
    state.SelEndY = Y;
    Canvas& canvas = Image1->canvas();
    canvas.setCopyMode(cmSrcCopy);
    canvas.setBrushColour(clWhite);
    if (state.SelEndX < state.SelStartX) {
        std::swap(state.SelStartX, state.SelEndX);
        std::swap(state.SelStartY, state.SelEndY);
    }

    const int32_t W = state.MasterBitmap->width();
    const int32_t H = state.MasterBitmap->height();
    const ViewParams& C = state.CurrentParams;
    ViewParams& requested = state.RequestedParams;
    // Bitmap row y stands for C.ymin + (H − y) / H × (C.ymax − C.ymin): the pass draws row j at H − j.
    const Extended ymax = regionValue(wrappingSub(H, state.SelStartY), H, C.ymin, C.ymax);
    const Extended ymin = regionValue(wrappingSub(H, state.SelEndY), H, C.ymin, C.ymax);
    requested.ymax = ymax;
    requested.ymin = ymin;
    const Extended xmin = regionValue(state.SelStartX, W, C.xmin, C.xmax);
    const Extended xmax = regionValue(state.SelEndX, W, C.xmin, C.xmax);
    requested.xmin = xmin;
    requested.xmax = xmax;

    Quendolin1Click(this);
}
