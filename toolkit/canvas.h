// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>

class Bitmap;

// Raster operations of block copies onto the picture.
enum class CopyMode : uint32_t {
    SrcCopy = 0xCC0020, // the source replaces what lies beneath
    SrcAnd = 0x8800C6,  // destination AND source
};

inline constexpr CopyMode cmSrcCopy = CopyMode::SrcCopy;
inline constexpr CopyMode cmSrcAnd = CopyMode::SrcAnd;

// Colours as 0x00BBGGRR, red in the low byte.
inline constexpr int32_t clRed = 0x0000FF;
inline constexpr int32_t clWhite = 0xFFFFFF;

// Left, top, right, bottom. A rectangle covers the pixels from the smaller to
// the larger of each pair of edges, the smaller included and the larger not,
// so one whose right lies left of its left (or bottom above its top) covers
// the area between its two corners all the same.
struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Draws on a picture in RGB32 (0xFFRRGGBB): rectangle fills with a solid
// brush and block copies with a raster operation. Pixels outside the picture
// are cut off.
class Canvas {
public:
    // changed runs after every operation that may have changed pixels.
    explicit Canvas(QImage& picture, std::function<void()> changed = {});

    CopyMode copyMode() const { return copyMode_; }
    void setCopyMode(CopyMode mode) { copyMode_ = mode; }

    // Colour of the solid brush, 0x00BBGGRR; the high byte is ignored.
    int32_t brushColour() const { return brushColour_; }
    void setBrushColour(int32_t colour) { brushColour_ = colour & 0xFFFFFF; }

    // Plain copy and a white brush, as on a fresh picture.
    void resetSettings();

    // Fills the rectangle with the brush; the copy mode does not apply.
    void fillRect(const Rect& rect);

    // Copies the rectangle of source onto the same rectangle of the picture,
    // one to one, in the copy mode. Pixels that lie outside source keep what
    // they show.
    void copyRect(const Rect& rect, const Bitmap& source);

private:
    QImage& picture_;
    std::function<void()> changed_;
    CopyMode copyMode_ = CopyMode::SrcCopy;
    int32_t brushColour_ = clWhite;
};
