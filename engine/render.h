// SPDX-License-Identifier: MIT
#pragma once

#include "bitmap.h"
#include "colour.h"
#include "params.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

inline constexpr uint16_t EscapeKeyCode = 27;

// What the render pass needs of the window around it.
class RenderHost {
public:
    virtual ~RenderHost() = default;

    // Runs every pending window event, then returns.
    virtual void processMessages() = 0;
    // The same while the pass waits for a column that takes long; kept apart
    // from the one pump per column so that the pass's own order stays fixed.
    virtual void processMessagesWhileWaiting() { processMessages(); }
    // Modal box with an OK button and no icon.
    virtual void showMessage(const std::string& text, const std::string& caption) = 0;
    // The picture size that the main window's outer size gives: its outer
    // width − 6 and outer height − 50, in the picture's pixels.
    virtual int32_t windowPictureWidth() = 0;
    virtual int32_t windowPictureHeight() = 0;
    // Minimum 0, the given maximum, step 1, left edge 0, docked at the bottom.
    virtual void progressConfigure(int32_t maximum) = 0;
    virtual void progressShow() = 0;
    virtual void progressStep() = 0;
    virtual void progressHide() = 0;
    // The image takes a copy of its own.
    virtual void assignPicture(const Bitmap& picture) = 0;
};

struct LivePass;

// Everything a pass reads and writes besides the host.
struct EngineState : ParameterSets {
    int32_t ColourScheme = InitialColourScheme;
    std::shared_ptr<Bitmap> MasterBitmap;
    uint16_t AbortKey = 0;
    bool PictureValid = false;
    // Counts the window's resizes; a pass during which it moved on ends with
    // its picture shown but not valid, even when the size came back.
    uint64_t windowResizes = 0;
    // Counts passes started; a pass whose number is no longer the latest after
    // the event pump has been overtaken by a pass started inside it.
    uint64_t passesStarted = 0;
    // The started pass whose columns are still to be computed, if any.
    std::shared_ptr<LivePass> livePass;
    // True while a pass is running at the outermost level; passes requested
    // meanwhile only start there, and their columns are computed by it.
    bool passRunning = false;
};

// The resize handler's part in the pass's bookkeeping: the picture on display
// no longer fits the window, nor will the running pass's.
inline void noteWindowResize(EngineState& state)
{
    state.PictureValid = false;
    ++state.windowResizes;
}

// The values of one pass that every point needs; nothing in here refers to
// the window or the bitmap, so columns can be computed anywhere.
struct PassValues {
    Extended xmin;
    Extended ymin;
    Extended dx;
    Extended dy;
    Extended limit;
    int32_t depth;
    int32_t multiplier;
    int32_t height;
};

// Whether two passes compute the same counts: the same points, limit and
// depth, whatever their colours.
inline bool sameView(const PassValues& a, const PassValues& b)
{
    return a.xmin == b.xmin && a.ymin == b.ymin && a.dx == b.dx && a.dy == b.dy && a.limit == b.limit
           && a.depth == b.depth && a.height == b.height;
}

// Colours of rows 0 .. height-1 of column i into colours[j]. Returns the
// number of rows computed; when that is less than height, error holds the
// floating-point error of the next row. Once cancelled becomes true the
// result is incomplete and meant to be dropped. The caller runs it in the
// engine's floating-point environment (fp_environment.h), as the workers do.
int32_t computeColumn(const PassValues& values, int32_t i, int32_t* colours, std::exception_ptr& error,
                      const std::atomic<bool>* cancelled = nullptr);

// Worker threads that compute columns ahead of the pass; 0, the default, means
// one per core. Takes effect at the next pass that starts while none runs.
void setRenderThreads(int32_t count);
int32_t renderThreads();

// The render pass: replaces the master bitmap, promotes the requested set and
// draws the picture column by column, letting events run before each column.
// Called while a pass runs, it starts the new pass, which overtakes the
// running one, and returns; the running call then computes the new columns,
// so passes never nest however many are requested.
void runRenderPass(EngineState& state, RenderHost& host);

inline constexpr const char* UnsupportedSizeMessage =
    "Einstellungen in dieser Größe werden von dieser Hardware nicht unterstützt!";
