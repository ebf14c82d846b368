// SPDX-License-Identifier: MIT
#include "params.h"

#include <gtest/gtest.h>

namespace {

// Checks how the requested, current and previous view parameters change as a picture position is
// set, shifted and restored. A shift moves current to previous and requested to current, and a
// restore copies previous back to requested. Bounds are compared for exact equality, so expected
// values must be computed in Extended.
void expectSet(const ViewParams& p, Extended xmin, Extended xmax, Extended ymin, Extended ymax, int32_t limit,
               int32_t depth)
{
    EXPECT_EQ(p.xmin, xmin);
    EXPECT_EQ(p.xmax, xmax);
    EXPECT_EQ(p.ymin, ymin);
    EXPECT_EQ(p.ymax, ymax);
    EXPECT_EQ(p.EscapeLimit, limit);
    EXPECT_EQ(p.IterationDepth, depth);
}

TEST(SetPosition, WithoutEqualScaleIgnoresTheSize)
{
    // Zero and negative sizes must pass too, since nothing is divided by the width here.
    for (const auto& [w, h] : {std::pair{544, 500}, {0, 0}, {-10, 7}, {1, 30000}}) {
        ParameterSets sets;
        sets.RequestedParams = {1, 2, 3, 4, 5, 6};
        sets.RequestedWidth = w;
        sets.RequestedHeight = h;
        sets.setPosition(false);
        expectSet(sets.RequestedParams, -2.25L, 0.75L, -1.5L, 1.5L, 255, 255);
        EXPECT_EQ(sets.RequestedWidth, w);
        EXPECT_EQ(sets.RequestedHeight, h);
    }
}

TEST(SetPosition, EqualScaleGivesBothAxesTheScaleOfX)
{
    ParameterSets sets;
    sets.RequestedWidth = 544;
    sets.RequestedHeight = 500;
    sets.setPosition(true);
    // About 1.37868. The comparison is exact, so another order of these operations could round
    // differently and fail.
    const Extended ymax = 3.0L / 544 * 500 / 2;
    expectSet(sets.RequestedParams, -2.25L, 0.75L, -ymax, ymax, 255, 255);
    EXPECT_NEAR(static_cast<double>(ymax), 1.3786764705882353, 1e-15);

    // A negative height is no error: 3 / 544 * -100 / 2 is about -0.276, so ymin ends up above
    // ymax.
    sets.RequestedHeight = -100;
    sets.setPosition(true);
    EXPECT_LT(sets.RequestedParams.ymax, 0);
    EXPECT_GT(sets.RequestedParams.ymin, 0);
}

TEST(SetPosition, EqualScaleWithWidthZeroFailsAfterStoringX)
{
    // RequestedWidth is left at its initial value, which has to be zero for the division to fail.
    ParameterSets sets;
    sets.RequestedParams = {1, 2, 3, 4, 5, 6};
    sets.RequestedHeight = 500;
    EXPECT_THROW(sets.setPosition(true), EZeroDivide);
    expectSet(sets.RequestedParams, -2.25L, 0.75L, 3, 4, 5, 6);
}

TEST(ParameterSets, ShiftAndRestoreSequence)
{
    ParameterSets sets;
    const ViewParams first = sets.RequestedParams;
    sets.RequestedWidth = 544;
    sets.RequestedHeight = 500;
    sets.ShiftParameterSets();
    // The first shift passes on the initial all-zero current set, whose xmin of 0 means no
    // previous picture.
    expectSet(sets.PreviousParams, 0, 0, 0, 0, 0, 0);
    expectSet(sets.CurrentParams, first.xmin, first.xmax, first.ymin, first.ymax, 255, 255);
    EXPECT_FALSE(sets.HasPreviousPicture());

    const ViewParams second{-1, 1, -0.5L, 0.5L, 4, 1000};
    sets.RequestedParams = second;
    sets.RequestedWidth = 300;
    sets.RequestedHeight = 200;
    sets.ShiftParameterSets();
    EXPECT_TRUE(sets.HasPreviousPicture());
    expectSet(sets.PreviousParams, first.xmin, first.xmax, first.ymin, first.ymax, 255, 255);
    EXPECT_EQ(sets.PreviousWidth, 300); // the size requested for the pass that starts
    EXPECT_EQ(sets.PreviousHeight, 200);

    sets.RestorePreviousParams();
    expectSet(sets.RequestedParams, first.xmin, first.xmax, first.ymin, first.ymax, 255, 255);
    EXPECT_EQ(sets.RequestedWidth, 300);
    expectSet(sets.CurrentParams, -1, 1, -0.5L, 0.5L, 4, 1000);

    // Restoring again after the next shift alternates between the two latest pictures.
    sets.ShiftParameterSets();
    // The shift made the first set current and the second previous, so the second comes back.
    sets.RestorePreviousParams();
    expectSet(sets.RequestedParams, -1, 1, -0.5L, 0.5L, 4, 1000);
}

TEST(ParameterSets, PreviousPictureAtZeroCountsAsNone)
{
    ParameterSets sets;
    for (const Extended xmin : {0.0L, -0.0L}) {
        sets.PreviousParams.xmin = xmin;
        EXPECT_FALSE(sets.HasPreviousPicture());
    }
    // Far below the smallest double, so narrowing xmin to double before the test would turn it
    // into zero.
    sets.PreviousParams.xmin = 1e-4000L;
    EXPECT_TRUE(sets.HasPreviousPicture());
}

} // namespace
