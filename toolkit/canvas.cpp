// SPDX-License-Identifier: MIT
#include "canvas.h"

#include "bitmap.h"

#include <algorithm>

namespace {

// The half-open span between two edges, cut to [0, limit).
struct Span {
    int32_t begin;
    int32_t end;
    bool empty() const { return begin >= end; }
};

// Edges may come in either order: span(12, -3, 10) gives [0, 10). A span wholly outside, such as
// span(15, 20, 10), gives begin 15 and end 10, which counts as empty.
Span span(int32_t a, int32_t b, int32_t limit)
{
    return {std::max(std::min(a, b), 0), std::min(std::max(a, b), limit)};
}

} // namespace

Canvas::Canvas(QImage& picture, std::function<void()> changed) : picture_(picture), changed_(std::move(changed)) {}

void Canvas::resetSettings()
{
    copyMode_ = CopyMode::SrcCopy;
    brushColour_ = clWhite;
}

void Canvas::fillRect(const Rect& rect)
{
    const Span xs = span(rect.left, rect.right, picture_.width());
    const Span ys = span(rect.top, rect.bottom, picture_.height());
    if (xs.empty() || ys.empty())
        return;
    const uint32_t pixel = Bitmap::pixelFromColour(brushColour_);
    for (int32_t y = ys.begin; y < ys.end; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture_.scanLine(y));
        std::fill(row + xs.begin, row + xs.end, pixel);
    }
    // Runs once after all rows, and not at all when the clipped rectangle was empty.
    if (changed_)
        changed_();
}

void Canvas::copyRect(const Rect& rect, const Bitmap& source)
{
    // The smaller width is the limit, so no read leaves the source: with a picture 100 wide and a
    // source 80 wide, a right edge of 90 is cut to 80.
    const Span xs = span(rect.left, rect.right, std::min(picture_.width(), source.width()));
    const Span ys = span(rect.top, rect.bottom, std::min(picture_.height(), source.height()));
    if (xs.empty() || ys.empty())
        return;
    for (int32_t y = ys.begin; y < ys.end; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture_.scanLine(y));
        // Source rows lie width() pixels apart, without padding.
        const uint32_t* from = source.bits() + static_cast<std::size_t>(y) * source.width();
        switch (copyMode_) {
        case CopyMode::SrcCopy:
            std::copy(from + xs.begin, from + xs.end, row + xs.begin);
            break;
        case CopyMode::SrcAnd:
            // White in the source keeps the picture's pixel and black blackens it: 0xFF123456 AND
            // 0xFF00FFFF gives 0xFF003456.
            for (int32_t x = xs.begin; x < xs.end; ++x)
                row[x] &= from[x];
            break;
        }
    }
    if (changed_)
        changed_();
}
