// SPDX-License-Identifier: MIT
#pragma once

#include "render.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A window that records what the render pass does to it.
class FakeHost : public RenderHost {
public:
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    int pumps = 0;
    int steps = 0;
    bool progressVisible = false;
    int32_t progressMaximum = -1;
    int32_t outerWidth = 550;
    int32_t outerHeight = 550;
    std::optional<Bitmap> picture;
    int picturesAssigned = 0;
    // Runs inside the event pump with the pump's number, counted from 0: the
    // pump before column i is number i.
    std::function<void(int)> onPump;
    // Runs while the pass waits for a slow column.
    int waits = 0;
    std::function<void()> onWait;

    void processMessages() override
    {
        calls.push_back("pump");
        const int number = pumps++;
        if (onPump)
            onPump(number);
    }
    void processMessagesWhileWaiting() override
    {
        ++waits;
        if (onWait)
            onWait();
    }
    void showMessage(const std::string& text, const std::string& caption) override
    {
        calls.push_back("message");
        messages.push_back(caption + ": " + text);
    }
    int32_t windowPictureWidth() override { return outerWidth - 6; }
    int32_t windowPictureHeight() override { return outerHeight - 50; }
    void progressConfigure(int32_t maximum) override
    {
        calls.push_back("progressConfigure");
        progressMaximum = maximum;
    }
    void progressShow() override
    {
        calls.push_back("progressShow");
        progressVisible = true;
    }
    void progressStep() override
    {
        calls.push_back("step");
        ++steps;
    }
    void progressHide() override
    {
        calls.push_back("progressHide");
        progressVisible = false;
    }
    void assignPicture(const Bitmap& bitmap) override
    {
        calls.push_back("picture");
        picture = bitmap;
        ++picturesAssigned;
    }
};

// An engine state ready for a pass over the given region and size.
inline EngineState stateFor(ViewParams params, int32_t width, int32_t height, int32_t scheme = InitialColourScheme)
{
    EngineState state;
    state.RequestedParams = params;
    state.RequestedWidth = width;
    state.RequestedHeight = height;
    state.ColourScheme = scheme;
    return state;
}

// Every pixel equal, reported at the first one that differs.
inline void expectSamePicture(const Bitmap& actual, const Bitmap& expected)
{
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    for (int32_t y = 0; y < actual.height(); ++y)
        for (int32_t x = 0; x < actual.width(); ++x)
            ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
}
