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

void Bitmap::reuseStorageOf(Bitmap& old)
{
    pixels_ = std::move(old.pixels_);
    pixels_.clear();
    old.pixels_.clear();
    old.width_ = old.height_ = 0;
    width_ = height_ = 0;
}

void Bitmap::resize(int32_t width, int32_t height)
{
    // A bitmap with a side of 0 holds no pixels, however long its other side.
    const bool empty = width == 0 || height == 0;
    const auto bytes = static_cast<uint64_t>(width < 0 ? 0 : width) * static_cast<uint64_t>(height < 0 ? 0 : height) * 4;
    if (width < 0 || height < 0 || (!empty && (width > MaxSide || height > MaxSide || bytes > MaxBytes)))
        throw EOutOfResources("Eine Bitmap von " + std::to_string(width) + " × " + std::to_string(height)
                              + " Pixeln kann nicht angelegt werden");
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t capacity = pixels_.capacity();
    if (count == 0 || (count <= capacity && 2 * count >= capacity)) {
        // Storage of about the right size is filled again, which cannot fail;
        // an empty bitmap keeps its storage for the size that follows.
        pixels_.assign(count, White);
        width_ = width;
        height_ = height;
        return;
    }
    try {
        std::vector<uint32_t> pixels(count, White);
        pixels_.swap(pixels);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Nicht genügend Speicher für eine Bitmap von " + std::to_string(width) + " × "
                              + std::to_string(height) + " Pixeln");
    }
    width_ = width;
    height_ = height;
}
