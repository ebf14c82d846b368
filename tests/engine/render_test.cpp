// SPDX-License-Identifier: MIT
#include "fake_host.h"
#include "kernel.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace {

// Runs whole render passes against a fake host and compares the pixels, the engine state and the
// recorded host calls with values worked out by hand or taken from a reference renderer. A test
// sets up a state, may hook the host's pump or message to act in the middle of a pass, runs the
// pass and then looks at both objects. The last group leaves the pass aside and checks the bitmap
// alone: sizes, clipping, sharing and reuse of memory. White is both the colour of count 0 and
// that of pixels not yet written.
constexpr int32_t White = 0xFFFFFF;

// Counts worked out by hand for c = -2 .. 1 and -2i .. i, limit 4, depth 10:
// c = -2 sits on the limit for ever, c = -i is periodic, c = 1 escapes at step 4.
TEST(RenderPass, HandComputedFixture)
{
    // Both steps are 4 / 4 = 1, so the columns are cr = -2, -1, 0, 1. Row y shows ci = (4 - y) -
    // 2; ci = -2 would be row 4, just below the picture.
    EngineState state = stateFor({-2, 2, -2, 2, 4, 10}, 4, 4, 1);
    FakeHost host;
    runRenderPass(state, host);

    // Scheme 1 takes 0x090909 off white per count: count 2 gives 0xFF - 18 = 0xED in each channel,
    // count 4 gives 0xFF - 36 = 0xDB. An orbit that reaches the depth counts as 0. For c = 1 the
    // orbit is 0, 1, 2, 5, and 25 is the first square above 4, seen at step 4.
    const int32_t c0 = White, c2 = 0xEDEDED, c3 = 0xE4E4E4, c4 = 0xDBDBDB;
    const int32_t expected[4][4] = {
        {White, White, White, White}, // top row: never written
        {c2, c4, c0, c3},             // ci = 1
        {c0, c0, c0, c4},             // ci = 0
        {c2, c4, c0, c3},             // ci = -1
    };
    ASSERT_TRUE(host.picture);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(host.picture->pixel(x, y), expected[y][x]) << "at " << x << ", " << y;
    EXPECT_TRUE(state.PictureValid);
    // The state's own bitmap must hold the drawn pixels too, not only the picture given to the
    // host.
    EXPECT_EQ(state.MasterBitmap->pixel(3, 2), c4);
}

TEST(RenderPass, CallOrderPerColumn)
{
    EngineState state = stateFor(DefaultViewParams, 3, 2);
    FakeHost host;
    runRenderPass(state, host);
    // One pump and one step per column, in that order, and the bar is hidden before the picture is
    // handed over.
    const std::vector<std::string> expected{"progressConfigure", "progressShow", "pump", "step", "pump", "step",
                                            "pump",              "step",         "progressHide", "picture"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(host.progressMaximum, 2);
    EXPECT_FALSE(host.progressVisible);
}

TEST(RenderPass, OneColumnHasProgressMaximumZero)
{
    EngineState state = stateFor(DefaultViewParams, 1, 5);
    FakeHost host;
    runRenderPass(state, host);
    // The maximum is the index of the last column, so a single column gives 0 although one step is
    // still made.
    EXPECT_EQ(host.progressMaximum, 0);
    EXPECT_EQ(host.steps, 1);
}

// A view whose drawn pixels all share one colour. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores.
struct UniformCase {
    const char* name;
    ViewParams params;
    int32_t scheme;
    int32_t colour; // of every pixel below the top row
};

class UniformPicture : public testing::TestWithParam<UniformCase> {};

TEST_P(UniformPicture, EveryDrawnPixelHasOneColour)
{
    const UniformCase& c = GetParam();
    EngineState state = stateFor(c.params, 12, 9, c.scheme);
    FakeHost host;
    runRenderPass(state, host);
    const Bitmap& picture = *host.picture;
    for (int32_t x = 0; x < 12; ++x) {
        // The pass never writes row 0, so it stays white even where the view's colour is another.
        EXPECT_EQ(picture.pixel(x, 0), White);
        for (int32_t y = 1; y < 9; ++y)
            ASSERT_EQ(picture.pixel(x, y), c.colour) << x << ", " << y;
    }
}

// A limit of -1 is exceeded by the starting value 0 already, so the count is 1 and the colour 0xFF
// - 9 = 0xF6. For c = 10 + 10i the square 200 passes the limit 4 at step 2. DepthTwo has limit 0,
// which c itself exceeds at step 2, yet reaching the depth counts as 0 and stays white.
INSTANTIATE_TEST_SUITE_P(
    Views, UniformPicture,
    testing::Values(UniformCase{"InsideTheCardioid", {-0.1L, 0.1L, -0.1L, 0.1L, 255, 255}, 1000, White},
                    UniformCase{"DepthOne", {-2.25L, 0.75L, -1.5L, 1.5L, 255, 1}, 1, White},
                    UniformCase{"DepthTwo", {-2.25L, 0.75L, -1.5L, 1.5L, 0, 2}, 1, White},
                    UniformCase{"DepthZeroActsAsOne", {-2.25L, 0.75L, -1.5L, 1.5L, 255, 0}, 1, White},
                    UniformCase{"NegativeDepthActsAsOne", {-2.25L, 0.75L, -1.5L, 1.5L, 255, -7}, 1, White},
                    UniformCase{"NegativeLimit", {-2.25L, 0.75L, -1.5L, 1.5L, -1, 255}, 1, 0xF6F6F6},
                    UniformCase{"FarOutsideEscapesAtTwo", {10, 20, 10, 20, 4, 100}, 1, 0xEDEDED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderPass, EdgesShowXminYminPlusDyAndXmaxMinusDx)
{
    const ViewParams params{-1.9L, 0.6L, -1.1L, 1.3L, 100, 300};
    EngineState state = stateFor(params, 17, 13, 9);
    FakeHost host;
    runRenderPass(state, host);
    const Bitmap& picture = *host.picture;
    // Coordinates stay in Extended and in the form index * step + start, as in plainColumn.
    // Another type or order of operations could round differently and change a count near the edge
    // of the set.
    const Extended dx = (params.xmax - params.xmin) / 17, dy = (params.ymax - params.ymin) / 13;
    const int32_t multiplier = colourMultiplier(9);
    // 100 and 300 repeat the limit and depth of params and must change together with them.
    const auto colourAt = [&](Extended cr, Extended ci) {
        return colourValue(iterateOrbit(cr, ci, 100, 300).count, multiplier);
    };
    for (int32_t x = 0; x < 17; ++x) {
        EXPECT_EQ(picture.pixel(x, 0), White);
        // Row y shows j = 13 - y, so the lowest row, 12, is j = 1. The line at ymin itself would
        // be row 13, outside the picture, just as xmax would be column 17.
        EXPECT_EQ(picture.pixel(x, 12), colourAt(x * dx + params.xmin, 1 * dy + params.ymin));
    }
    for (int32_t y = 1; y < 13; ++y) {
        EXPECT_EQ(picture.pixel(0, y), colourAt(params.xmin, (13 - y) * dy + params.ymin));
        EXPECT_EQ(picture.pixel(16, y), colourAt(16 * dx + params.xmin, (13 - y) * dy + params.ymin));
    }
    // The checks above fix where the edges lie; this one covers the pixels between them.
    expectSamePicture(picture, renderReference(params, 17, 13, 9));
}

TEST(RenderPass, MirroredRegionMatchesThePlainLoop)
{
    // Both ranges run backwards, so both steps are negative, for instance dx = (-1.5 - 0.5) / 23.
    // Such a view is drawn mirrored, not refused.
    const ViewParams params{0.5L, -1.5L, 1.2L, -1.2L, 4, 60};
    EngineState state = stateFor(params, 23, 19, 2);
    FakeHost host;
    runRenderPass(state, host);
    expectSamePicture(*host.picture, renderReference(params, 23, 19, 2));
}

TEST(RenderPass, EscapeDuringColumnStopsAfterIt)
{
    // The first column, one in the middle and the last but one. With 3, columns 0 to 3 are
    // complete, 4 to 9 stay white and four steps are counted.
    for (const int32_t stopColumn : {0, 3, 8}) {
        EngineState state = stateFor(DefaultViewParams, 10, 6, 1);
        FakeHost host;
        // Escape pressed while column i is computed is seen at the pump before column i + 1.
        host.onPump = [&](int pump) {
            if (pump == stopColumn + 1)
                state.AbortKey = EscapeKeyCode;
        };
        runRenderPass(state, host);
        const Bitmap full = renderReference(DefaultViewParams, 10, 6, 1);
        for (int32_t x = 0; x < 10; ++x)
            for (int32_t y = 0; y < 6; ++y)
                ASSERT_EQ(host.picture->pixel(x, y), x <= stopColumn ? full.pixel(x, y) : White);
        EXPECT_EQ(host.steps, stopColumn + 1);
        // An aborted pass still ends in order: the picture is handed over and valid, the bar is
        // hidden, and the key stays set.
        EXPECT_TRUE(state.PictureValid);
        EXPECT_FALSE(host.progressVisible);
        EXPECT_EQ(state.AbortKey, EscapeKeyCode);
    }
}

TEST(RenderPass, EscapeBeforeThePassIsForgotten)
{
    EngineState state = stateFor(DefaultViewParams, 5, 4);
    // The pass clears the key when it starts, so a leftover Escape does not stop it and all five
    // columns are stepped through.
    state.AbortKey = EscapeKeyCode;
    FakeHost host;
    runRenderPass(state, host);
    EXPECT_EQ(host.steps, 5);
    EXPECT_EQ(state.AbortKey, 0);
}

struct FailureCase {
    const char* name;
    ViewParams params;
    int32_t width;
    int32_t height;
    // The exact class expected. A type_info cannot be copied, but the object behind typeid lives
    // until the program ends, so a reference is enough.
    const std::type_info& error;
};

class FailureBeforeTheColumns : public testing::TestWithParam<FailureCase> {};

// These fail while dx and dy are computed: the new bitmap is in place and the
// sets are shifted, but the bar is never shown and the picture is kept.
TEST_P(FailureBeforeTheColumns, LeavesTheOldPicture)
{
    const FailureCase& c = GetParam();
    EngineState state = stateFor(c.params, c.width, c.height);
    state.PictureValid = true;
    auto oldBitmap = std::make_shared<Bitmap>();
    // The local pointer keeps the old bitmap alive, so the new one cannot get the same address and
    // the inequality below means something.
    state.MasterBitmap = oldBitmap;
    FakeHost host;
    try {
        runRenderPass(state, host);
        // FAIL returns from the test, so the checks after the try block run only when an error was
        // thrown.
        FAIL() << "no error";
    } catch (const EMathError& e) {
        // For a reference typeid gives the class of the thrown object, so a related error class
        // does not pass.
        EXPECT_EQ(typeid(e), c.error) << e.what();
    }
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(state.PictureValid);
    EXPECT_NE(state.MasterBitmap, oldBitmap);
    EXPECT_EQ(state.MasterBitmap->width(), c.width);
    EXPECT_EQ(state.MasterBitmap->height(), c.height);
    EXPECT_EQ(state.CurrentParams.xmin, c.params.xmin);
    EXPECT_EQ(state.PreviousWidth, c.width);
}

// A nonzero range over 0 is EZeroDivide, 0 / 0 is EInvalidOp. WidthDividedFirst fixes the order: x
// gives 0 / 0, y would give 2 / 0, and the error is that of x. Height 40000 gets past the bitmap
// because width 0 makes it empty. In the last case 1e4932 fits an 80-bit value, whose largest is
// about 1.19e4932, but the difference 2e4932 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureBeforeTheColumns,
    testing::Values(FailureCase{"WidthZero", DefaultViewParams, 0, 10, typeid(EZeroDivide)},
                    FailureCase{"WidthZeroAndEmptyRegion", {1, 1, -1, 1, 4, 10}, 0, 10, typeid(EInvalidOp)},
                    FailureCase{"WidthDividedFirst", {1, 1, -1, 1, 4, 10}, 0, 0, typeid(EInvalidOp)},
                    FailureCase{"WidthZeroHeightBeyondTheLargestSide", DefaultViewParams, 0, 40000,
                                typeid(EZeroDivide)},
                    FailureCase{"HeightZero", DefaultViewParams, 10, 0, typeid(EZeroDivide)},
                    FailureCase{"HeightZeroAndEmptyRegion", {-1, 1, 2, 2, 4, 10}, 10, 0, typeid(EInvalidOp)},
                    FailureCase{"RegionWiderThanTheRange", {-1e4932L, 1e4932L, -1, 1, 4, 10}, 5, 5,
                                typeid(EOverflow)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderPass, OverflowInAColumnKeepsWhatWasDrawn)
{
    // Row 2 of column 0 has ci = 2e2466, whose square leaves the extended range
    // in the second step; row 1 (1e2466) still fits and escapes there.
    EngineState state = stateFor({0.5L, 1, 0, 4e2466L, 0, 3}, 2, 4, 1);
    state.PictureValid = true;
    FakeHost host;
    EXPECT_THROW(runRenderPass(state, host), EOverflow);
    const Bitmap& bitmap = *state.MasterBitmap;
    // Row j is drawn at y = 4 - j: row 1 is pixel (0, 3) with count 2, and row 2, where the error
    // arises, leaves (0, 2) white.
    EXPECT_EQ(bitmap.pixel(0, 3), 0xEDEDED);
    EXPECT_EQ(bitmap.pixel(0, 2), White);
    EXPECT_EQ(bitmap.pixel(1, 3), White);
    EXPECT_TRUE(host.progressVisible);
    EXPECT_EQ(host.picturesAssigned, 0);
    EXPECT_TRUE(state.PictureValid);
}

TEST(RenderPass, UnsupportedSizeFallsBackToTheWindow)
{
    // One side too long, one negative, and an area too large although each side alone would fit.
    for (const auto& [w, h] : {std::pair{40000, 10}, {10, -1}, {20000, 20000}}) {
        EngineState state = stateFor(DefaultViewParams, w, h);
        FakeHost host;
        // The fallback is the outer window size less 6 and 50, so 26 x 60 gives 20 x 10.
        host.outerWidth = 26;
        host.outerHeight = 60;
        runRenderPass(state, host);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], std::string("Fehler: ") + UnsupportedSizeMessage);
        EXPECT_EQ(host.calls.front(), "message");
        EXPECT_EQ(state.MasterBitmap->width(), 20);
        EXPECT_EQ(state.MasterBitmap->height(), 10);
        expectSamePicture(*host.picture, renderReference(DefaultViewParams, 20, 10, InitialColourScheme));
        // The request is not corrected, and the previous size takes the requested numbers, not 20
        // x 10.
        EXPECT_EQ(state.RequestedWidth, w);
        EXPECT_EQ(state.PreviousWidth, w);
        EXPECT_EQ(state.PreviousHeight, h);
    }
}

TEST(RenderPass, FailedFallbackEndsThePassBeforeTheShift)
{
    EngineState state = stateFor(DefaultViewParams, -5, 10);
    state.PictureValid = true;
    state.AbortKey = EscapeKeyCode;
    auto oldBitmap = std::make_shared<Bitmap>();
    state.MasterBitmap = oldBitmap;
    // Watches the old bitmap without owning it. After the reset below the state holds the last
    // reference, so expired() proves that the pass let go of it although it failed.
    std::weak_ptr<Bitmap> released = oldBitmap;
    oldBitmap.reset();
    FakeHost host;
    // 3 - 6 is negative, so the fallback size is refused as well.
    host.outerWidth = 3;
    EXPECT_THROW(runRenderPass(state, host), EOutOfResources);
    EXPECT_EQ(host.calls, std::vector<std::string>{"message"});
    EXPECT_TRUE(released.expired());
    // Still the starting values: the error comes before the requested set becomes the current one.
    // The key is already cleared by then.
    EXPECT_EQ(state.CurrentParams.xmin, 0);
    EXPECT_EQ(state.PreviousWidth, 0);
    EXPECT_TRUE(state.PictureValid);
    EXPECT_EQ(state.AbortKey, 0);
}

TEST(RenderPass, NestedPassOwnsEverythingAfterIt)
{
    const ViewParams outer = DefaultViewParams;
    const ViewParams inner{-0.8L, -0.7L, 0.05L, 0.15L, 4, 500};
    EngineState state = stateFor(outer, 8, 6, 1);
    FakeHost host;
    std::weak_ptr<Bitmap> outerBitmap;
    bool nested = false;
    // Enters the pass again from the pump, as an event handled there would. Pump 1 only notes the
    // outer bitmap, weakly, so that the test does not keep it alive.
    host.onPump = [&](int pump) {
        if (pump == 1)
            outerBitmap = state.MasterBitmap;
        if (pump == 2 && !nested) {
            nested = true;
            state.RequestedParams = inner;
            state.RequestedWidth = 5;
            state.RequestedHeight = 7;
            state.ColourScheme = 4;
            runRenderPass(state, host);
        }
    };
    runRenderPass(state, host);

    // Back from the pump, the outer pass has to see that it was replaced and leave bitmap, bar and
    // picture alone; otherwise the hide and the picture would be counted twice.
    EXPECT_TRUE(outerBitmap.expired());
    EXPECT_EQ(host.picturesAssigned, 1);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "progressHide"), 1);
    // Two columns of the outer pass and five of the inner; the other six outer columns are not
    // drawn.
    EXPECT_EQ(host.steps, 2 + 5);
    EXPECT_EQ(host.calls.back(), "picture");
    expectSamePicture(*host.picture, renderReference(inner, 5, 7, 4));
    expectSamePicture(*state.MasterBitmap, renderReference(inner, 5, 7, 4));
    EXPECT_EQ(state.PreviousParams.xmin, outer.xmin);
    EXPECT_EQ(state.CurrentParams.xmin, inner.xmin);
    EXPECT_TRUE(state.PictureValid);
}

TEST(RenderPass, NestedPassInsideTheFallbackMessage)
{
    EngineState state = stateFor(DefaultViewParams, 40000, 10);
    struct MessageHost : FakeHost {
        std::function<void()> onMessage;
        void showMessage(const std::string& text, const std::string& caption) override
        {
            FakeHost::showMessage(text, caption);
            // The callback is taken out before it is called, so a further message cannot start
            // another pass, and the running function is not destroyed under itself.
            if (onMessage)
                std::exchange(onMessage, nullptr)();
        }
    } host;
    host.onMessage = [&] {
        // 4 x 10 is a size the bitmap takes, so the inner pass needs no fallback.
        state.RequestedWidth = 4;
        runRenderPass(state, host);
    };
    runRenderPass(state, host);
    // The outer pass gives up after its message. Going on would replace the bitmap of 4 columns
    // and record 40000 as the previous width.
    EXPECT_EQ(host.picturesAssigned, 1);
    EXPECT_EQ(state.MasterBitmap->width(), 4);
    EXPECT_EQ(state.PreviousWidth, 4);
}

TEST(BitmapTest, SizesItRefuses)
{
    // 20000 x 20000 is refused for its area, since a side may reach 32767. A negative side is
    // refused even beside a zero.
    const std::pair<int32_t, int32_t> refused[] = {{-1, 5}, {5, -1}, {32768, 1}, {1, 32768}, {20000, 20000},
                                                   {-1, 0}, {0, -1}, {40000, 5}};
    for (const auto& [w, h] : refused) {
        Bitmap bitmap;
        // Both setters belong in the statement: setWidth(40000) alone is legal while the height is
        // 0, and only the height of 5 makes the size too large.
        EXPECT_THROW({ bitmap.setWidth(w); bitmap.setHeight(h); }, EOutOfResources) << w << " x " << h;
    }
    Bitmap bitmap;
    bitmap.setWidth(32767);
    bitmap.setHeight(1);
    EXPECT_EQ(bitmap.pixel(32766, 0), White);
}

TEST(BitmapTest, ASideOfZeroIsEmptyWhateverTheOtherSide)
{
    const std::pair<int32_t, int32_t> empty[] = {{0, 40000}, {40000, 0}, {0, INT32_MAX}, {INT32_MAX, 0}, {0, 0}};
    for (const auto& [w, h] : empty) {
        Bitmap bitmap;
        bitmap.setWidth(w);
        bitmap.setHeight(h);
        EXPECT_EQ(bitmap.width(), w);
        EXPECT_EQ(bitmap.height(), h);
        bitmap.setPixel(0, 0, 0x123456); // outside: nothing to write to
        // Reading outside gives 0, which cannot be mistaken for an unwritten white pixel.
        EXPECT_EQ(bitmap.pixel(0, 0), 0) << w << " x " << h;
    }
}

TEST(BitmapTest, WritesKeepTheLow24BitsAndIgnoreOutside)
{
    Bitmap bitmap;
    bitmap.setWidth(2);
    bitmap.setHeight(2);
    // Bit 24 is dropped, leaving 0xFDDF9D. In memory the three channel bytes are reversed under a
    // top byte of 0xFF, so FD DF 9D becomes FF 9D DF FD, at index 1 * 2 + 1 = 3.
    bitmap.setPixel(1, 1, 0x1FDDF9D);
    bitmap.setPixel(2, 0, 0);
    bitmap.setPixel(0, -1, 0);
    EXPECT_EQ(bitmap.pixel(1, 1), 0xFDDF9D);
    EXPECT_EQ(bitmap.bits()[3], 0xFF9DDFFDu);
    EXPECT_EQ(bitmap.pixel(1, 0), White);
    EXPECT_EQ(bitmap.pixel(0, 0), White);
}

// A copy and a reader of the pixels keep them as they were, whichever side
// writes afterwards, and a new bitmap never takes memory a reader still holds;
// also in bitmaps above 2 MiB, which take huge pages.
TEST(BitmapTest, SharedPixelsStayAsTheyWere)
{
    // At four bytes a pixel, 1024 x 513 takes 2,101,248 bytes, just above 2 MiB, and 1023 x 1025
    // takes 4,194,300, four bytes short of 4 MiB.
    for (const auto& [w, h] : {std::pair{3, 2}, std::pair{1024, 513}, std::pair{1023, 1025}}) {
        Bitmap bitmap;
        bitmap.setWidth(w);
        bitmap.setHeight(h);
        bitmap.setPixel(w - 1, h - 1, 0x123456);
        const std::shared_ptr<const uint32_t> reader = bitmap.sharedBits();
        const std::size_t last = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) - 1;
        Bitmap copy = bitmap;
        // The two writes go to opposite corners, so one that leaked into the other bitmap or the
        // reader would show there.
        bitmap.setPixel(w - 1, h - 1, 0x654321);
        copy.setPixel(0, 0, 0x111111);
        EXPECT_EQ(Bitmap::colourFromPixel(reader.get()[last]), 0x123456) << w << " x " << h;
        EXPECT_EQ(Bitmap::colourFromPixel(reader.get()[0]), White);
        EXPECT_EQ(copy.pixel(w - 1, h - 1), 0x123456);
        EXPECT_EQ(bitmap.pixel(0, 0), White);
        EXPECT_EQ(bitmap.pixel(w - 1, h - 1), 0x654321);

        const std::shared_ptr<const uint32_t> second = bitmap.sharedBits();
        Bitmap next;
        // The second reader still holds these pixels, so next has to come out white without
        // clearing them.
        next.reuseStorageOf(bitmap);
        next.setWidth(w);
        next.setHeight(h);
        EXPECT_EQ(next.pixel(w - 1, h - 1), White);
        EXPECT_EQ(Bitmap::colourFromPixel(second.get()[last]), 0x654321);
        EXPECT_EQ(Bitmap::colourFromPixel(reader.get()[last]), 0x123456);
    }
}

// A new bitmap on the memory of a drawn one is white at every size it takes,
// and the old one is left empty.
TEST(BitmapTest, ReusedStorageIsWhiteAgain)
{
    // Beside the old 30 pixels: the same size, the same count in another shape, two smaller sizes,
    // and 49 pixels, which need more room.
    for (const auto& [w, h] : {std::pair{6, 5}, std::pair{5, 6}, std::pair{4, 4}, std::pair{2, 2}, std::pair{7, 7}}) {
        Bitmap old;
        old.setWidth(6);
        old.setHeight(5);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                old.setPixel(x, y, 0x123456);
        Bitmap bitmap;
        bitmap.reuseStorageOf(old);
        EXPECT_EQ(old.width(), 0);
        EXPECT_EQ(old.height(), 0);
        bitmap.setWidth(w);
        bitmap.setHeight(h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(bitmap.pixel(x, y), White) << w << " x " << h << " at " << x << ", " << y;
    }
}

} // namespace
