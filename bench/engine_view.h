// SPDX-License-Identifier: MIT
#pragma once

#include "render.h"
#include "workloads.h"

#include <cstdint>
#include <cstdio>
#include <string>

// A host without a window: the pass draws, nobody looks until it is done.
class WindowlessHost : public RenderHost {
public:
    void processMessages() override {}
    void showMessage(const std::string& text, const std::string&) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    int32_t windowPictureWidth() override { return 544; }
    int32_t windowPictureHeight() override { return 500; }
    void progressConfigure(int32_t) override {}
    void progressShow() override {}
    void progressStep() override {}
    void progressHide() override {}
    void assignPicture(const Bitmap&) override {}
};

// Passes over one view as a window draws them: each pass after the first
// draws into the memory of the picture before, and nothing copies the picture.
class EngineView {
public:
    explicit EngineView(const Workload& w)
    {
        state_.RequestedParams = w.params;
        state_.RequestedWidth = w.width;
        state_.RequestedHeight = w.height;
        state_.ColourScheme = w.scheme;
    }
    const Bitmap& render()
    {
        runRenderPass(state_, host_);
        return *state_.MasterBitmap;
    }

private:
    EngineState state_;
    WindowlessHost host_;
};

// FNV-1a over every pixel from the top row down, left to right, each pixel its
// colour 0x00BBGGRR as four bytes, least significant first.
inline uint64_t checksum(const Bitmap& bitmap)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    const uint32_t* const pixels = bitmap.bits();
    const std::size_t count = static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height());
    for (std::size_t p = 0; p < count; ++p) {
        const auto colour = static_cast<uint32_t>(Bitmap::colourFromPixel(pixels[p]));
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (colour >> (8 * byte)) & 0xFFu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}
