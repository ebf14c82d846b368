// SPDX-License-Identifier: MIT
#include "bitmap.h"

#include "errors.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

// Pixel memory mapped on its own, so that it can take huge pages: the pass
// writes a picture column by column, one row apart per pixel, and with pages
// of 4 KiB nearly every such write would miss the TLB.
struct Bitmap::Memory {
    uint32_t* pixels;
    std::size_t capacity; // pixels
    void* mapping;
    std::size_t mappedBytes;
};

namespace {

constexpr std::size_t PageBytes = 4096;
constexpr std::size_t HugePageBytes = 2u << 20;

std::size_t roundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// Memory of about the right size is filled again rather than mapped afresh.
bool fits(std::size_t capacity, std::size_t count) { return count <= capacity && 2 * count >= capacity; }

void unmap(Bitmap::Memory* memory)
{
    munmap(memory->mapping, memory->mappedBytes);
    delete memory;
}

// Maps memory for count pixels, aligned to huge pages where it spans one, and
// faults it in at once: a fault per page, taken while the pass writes, costs
// far more than the kernel's filling the whole range in one go. Null when the
// system has no memory to give.
Bitmap::Memory* map(std::size_t count)
{
    const bool huge = count * 4 >= HugePageBytes;
    const std::size_t bytes = roundUp(count * 4, huge ? HugePageBytes : PageBytes);
    const std::size_t slack = huge ? HugePageBytes : 0;
    void* const mapping = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(mapping);
    if (huge) {
        // Only the aligned part is kept.
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        char* const aligned = start + (roundUp(address, HugePageBytes) - address);
        if (aligned > start)
            munmap(start, static_cast<std::size_t>(aligned - start));
        if (const std::size_t tail = slack - static_cast<std::size_t>(aligned - start))
            munmap(aligned + bytes, tail);
        start = aligned;
#ifdef MADV_HUGEPAGE
        madvise(start, bytes, MADV_HUGEPAGE);
#endif
    }
#ifdef MADV_POPULATE_WRITE
    // Older kernels refuse it; the writes then fault the pages in as before.
    madvise(start, bytes, MADV_POPULATE_WRITE);
#endif
    return new Bitmap::Memory{reinterpret_cast<uint32_t*>(start), bytes / 4, start, bytes};
}

// The memory of the bitmap released last, kept for the next one: a new
// picture of the same size then costs no fresh pages.
class SpareMemory {
public:
    static SpareMemory& instance()
    {
        // Never destroyed: bitmaps may be released while statics go.
        static SpareMemory* spare = new SpareMemory;
        return *spare;
    }

    std::shared_ptr<Bitmap::Memory> acquire(std::size_t count)
    {
        Bitmap::Memory* memory = nullptr;
        {
            std::lock_guard lock(mutex_);
            memory = std::exchange(spare_, nullptr);
        }
        if (memory && !fits(memory->capacity, count)) {
            unmap(memory);
            memory = nullptr;
        }
        if (!memory)
            memory = map(count);
        if (!memory)
            return nullptr;
        return {memory, [](Bitmap::Memory* m) { instance().keep(m); }};
    }

private:
    void keep(Bitmap::Memory* memory)
    {
        std::unique_lock lock(mutex_);
        Bitmap::Memory* const older = std::exchange(spare_, memory);
        lock.unlock();
        if (older)
            unmap(older);
    }

    std::mutex mutex_;
    Bitmap::Memory* spare_ = nullptr;
};

} // namespace

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this != &other) {
        other.settle();
        width_ = other.width_;
        height_ = other.height_;
        memory_ = other.memory_;
        pixels_ = other.pixels_;
    }
    return *this;
}

int32_t Bitmap::pixel(int32_t x, int32_t y) const
{
    if (x < 0 || x >= width_ || y < 0 || y >= height_)
        return 0;
    return colourFromPixel(bits()[static_cast<std::size_t>(y) * width_ + x]);
}

void Bitmap::reuseStorageOf(Bitmap& old)
{
    // Memory that a reader still holds stays with it.
    if (old.memory_.use_count() == 1)
        memory_ = std::move(old.memory_);
    else
        memory_.reset();
    pixels_ = memory_ ? memory_->pixels : nullptr;
    old.memory_.reset();
    old.pixels_ = nullptr;
    old.width_ = old.height_ = 0;
    width_ = height_ = 0;
}

void Bitmap::detach()
{
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (count == 0) {
        memory_.reset();
        pixels_ = nullptr;
        return;
    }
    std::shared_ptr<Memory> own = SpareMemory::instance().acquire(count);
    if (!own)
        throw EOutOfResources("Nicht genügend Speicher für eine Bitmap von " + std::to_string(width_) + " × "
                              + std::to_string(height_) + " Pixeln");
    std::memcpy(own->pixels, pixels_, count * sizeof(uint32_t));
    memory_ = std::move(own);
    pixels_ = memory_->pixels;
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
    // An empty bitmap keeps its memory for the size that follows.
    if (count > 0 && !(memory_ && memory_.use_count() == 1 && fits(memory_->capacity, count))) {
        std::shared_ptr<Memory> memory = SpareMemory::instance().acquire(count);
        if (!memory)
            throw EOutOfResources("Nicht genügend Speicher für eine Bitmap von " + std::to_string(width) + " × "
                                  + std::to_string(height) + " Pixeln");
        memory_ = std::move(memory);
        pixels_ = memory_->pixels;
    }
    if (count > 0)
        std::fill_n(pixels_, count, White);
    width_ = width;
    height_ = height;
}
