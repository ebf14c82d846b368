// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The picture the render pass draws into. Pixels are stored 0xFFRRGGBB, row by
// row from the top, so the window can show the buffer without converting it.
class Bitmap {
public:
    static constexpr int32_t MaxSide = 32767;
    static constexpr uint64_t MaxBytes = 512ull << 20;

    Bitmap() = default;
    // A copy holds the pixels with the writes owed to them, but owes none itself.
    Bitmap(const Bitmap& other) { *this = other; }
    Bitmap& operator=(const Bitmap& other);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // A new size empties the bitmap to white; a negative side, a size no
    // display could show, or memory that cannot be had, raises EOutOfResources
    // and keeps the old size. A side of 0 gives an empty bitmap whatever the
    // other side.
    void setWidth(int32_t width) { resize(width, height_); }
    void setHeight(int32_t height) { resize(width_, height); }

    // Takes over the memory of a bitmap about to be released, leaving both
    // empty: a large bitmap costs about ten times more to map afresh than to fill.
    void reuseStorageOf(Bitmap& old);

    // Colour value 0x00BBGGRR; values above 0xFFFFFF keep their low 24 bits.
    // A write outside the bitmap does nothing.
    void setPixel(int32_t x, int32_t y, int32_t colour)
    {
        if (x >= 0 && x < width_ && y >= 0 && y < height_)
            bits()[static_cast<std::size_t>(y) * width_ + x] = pixelFromColour(colour);
    }
    int32_t pixel(int32_t x, int32_t y) const;

    const uint32_t* bits() const
    {
        settle();
        return pixels_;
    }
    // Writing into pixels that others share first gives the bitmap its own
    // copy. It is the writer's part to store what it owes first.
    uint32_t* bits()
    {
        if (memory_.use_count() > 1)
            detach();
        return pixels_;
    }

    // The pixels, for a reader that keeps them as they are now without copying
    // them: the bitmap copies before it writes again, and a new bitmap never
    // takes the memory while the reader holds it.
    std::shared_ptr<const uint32_t> sharedBits() const
    {
        settle();
        return {memory_, pixels_};
    }

    // Writes the bitmap owes its readers: a writer that stores pixels in
    // batches has every read of the pixels store those it has made so far,
    // so that no reader can tell. The writer removes it before it goes.
    void setOwedWrites(std::function<void()> store) { owedWrites_ = std::move(store); }

    static uint32_t pixelFromColour(int32_t colour)
    {
        const auto c = static_cast<uint32_t>(colour);
        return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
    }
    static int32_t colourFromPixel(uint32_t pixel)
    {
        return static_cast<int32_t>((pixel & 0xFFu) << 16 | (pixel & 0xFF00u) | (pixel >> 16 & 0xFFu));
    }

    struct Memory;

private:
    static constexpr uint32_t White = 0xFFFFFFFFu;
    void resize(int32_t width, int32_t height);
    void detach();
    void settle() const
    {
        if (owedWrites_)
            owedWrites_();
    }

    int32_t width_ = 0;
    int32_t height_ = 0;
    // Null while the bitmap holds no pixels.
    std::shared_ptr<Memory> memory_;
    uint32_t* pixels_ = nullptr;
    std::function<void()> owedWrites_;
};
