// SPDX-License-Identifier: MIT
#include "bitmap.h"

#include "errors.h"

#include <new>
#include <string>

int32_t Bitmap::pixel(int32_t x, int32_t y) const
{
    if (x < 0 || x >= width_ || y < 0 || y >= height_)
        return 0;
    return colourFromPixel(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

void Bitmap::resize(int32_t width, int32_t height)
{
    // A bitmap with a side of 0 holds no pixels, however long its other side.
    const bool empty = width == 0 || height == 0;
    const auto bytes = static_cast<uint64_t>(width < 0 ? 0 : width) * static_cast<uint64_t>(height < 0 ? 0 : height) * 4;
    if (width < 0 || height < 0 || (!empty && (width > MaxSide || height > MaxSide || bytes > MaxBytes)))
        throw EOutOfResources("Eine Bitmap von " + std::to_string(width) + " × " + std::to_string(height)
                              + " Pixeln kann nicht angelegt werden");
    try {
        std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFFFFFFFFu);
        pixels_.swap(pixels);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Nicht genügend Speicher für eine Bitmap von " + std::to_string(width) + " × "
                              + std::to_string(height) + " Pixeln");
    }
    width_ = width;
    height_ = height;
}
