// SPDX-License-Identifier: MIT
#include "colour.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One expected colour. A test looks up the scheme's multiplier first, then passes it with the
// count n to colourValue.
struct ColourCase {
    int32_t scheme;
    int32_t n;
    // Can exceed 24 bits: once the product wraps negative, its remainder is negative too, and
    // subtracting it from 0xFFFFFF adds.
    int32_t colour;
};

class ColourTable : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourTable, CountGivesColour)
{
    const ColourCase& c = GetParam();
    EXPECT_EQ(colourValue(c.n, colourMultiplier(c.scheme)), c.colour);
}

// In scheme 0 the multiplier is 0x010101, so count 255 gives exactly 0xFFFFFF, remainder 0 and
// white again, and 256 starts over at 0xFEFEFE. Count 1817 in scheme 3 gives 2147623137, just past
// INT32_MAX, hence a value above 0xFFFFFF.
INSTANTIATE_TEST_SUITE_P(Schemes, ColourTable,
                         testing::Values(ColourCase{0, 0, 0xFFFFFF}, ColourCase{1, 0, 0xFFFFFF},
                                         ColourCase{1000, 0, 0xFFFFFF}, ColourCase{0, 255, 0xFFFFFF},
                                         ColourCase{0, 256, 0xFEFEFE}, ColourCase{1, 1, 0xF6F6F6},
                                         ColourCase{1, 28, 0x030303}, ColourCase{1, 29, 0xF9F9F9},
                                         ColourCase{2, 1, 0xFFF7FE}, ColourCase{3, 1, 0xEDF6F6},
                                         ColourCase{1000, 1, 0xEDF6F6}, ColourCase{3, 254, 0x1B0900},
                                         ColourCase{1000, 254, 0x1B0900}, ColourCase{12, 1, 0xFFFEFE},
                                         ColourCase{3, 1817, 0x1FDDF9D}, ColourCase{1000, 1817, 0x1FDDF9D},
                                         // The first count whose product wraps in scheme 1.
                                         ColourCase{1, 3627, 0x1FCFDFB}));

// Products across the whole 32-bit range, each with its neighbours, and those
// around multiples of the modulus and the sign change, against the remainder
// taken with the division.
TEST(ColourValue, EqualsTheRemainderOfTheWrappedProduct)
{
    // The cast to signed must come before the remainder, which takes the sign of the product:
    // 0xFF000000 is -16777216, leaves -1 and gives 0x1000000.
    const auto expected = [](uint32_t product) {
        const auto p = static_cast<int32_t>(product);
        return 0xFFFFFF - p % 0xFFFFFF;
    };
    std::vector<uint32_t> products;
    // The counter has 64 bits because a 32-bit one would wrap and never pass the end. The two
    // largest offsets act as -1 and -2.
    for (uint64_t p = 0; p <= 0xFFFFFFFFull; p += 65521)
        for (uint32_t d : {0u, 1u, 2u, 0xFFFFFFFFu, 0xFFFFFFFEu})
            products.push_back(static_cast<uint32_t>(p) + d);
    // k runs to 256; -k wraps, and the cast keeps the low 32 bits of the negative multiple.
    for (uint64_t k = 0; k * 0xFFFFFF <= 0xFFFFFFFFull; ++k)
        for (uint32_t d : {0u, 1u, 0xFFFFFFFFu})
            for (uint32_t p : {static_cast<uint32_t>(k * 0xFFFFFF), static_cast<uint32_t>(-k * 0xFFFFFF)})
                products.push_back(p + d);
    for (const uint32_t p : {0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFF000000u, 0xFEFFFFFFu})
        products.push_back(p);
    // With multiplier 1 the count is itself the product.
    for (const uint32_t p : products)
        ASSERT_EQ(colourValue(static_cast<int32_t>(p), 1), expected(p)) << "product " << p;
    // The product wraps before the remainder is taken.
    EXPECT_EQ(colourValue(0x40000000, 4), expected(0));
    EXPECT_EQ(colourValue(-3, 0x120909), expected(static_cast<uint32_t>(-3 * 0x120909)));
}

TEST(ColourSchemes, MultipliersOfEverySchemeNumber)
{
    // Each multiplier packs one step per colour byte: 2049 is 0x000801, so a count lowers green by
    // 8 and blue by 1.
    const std::pair<int32_t, int32_t> table[] = {{0, 65793},   {1, 592137},  {2, 2049},    {3, 1181961},
                                                 {4, 592146},  {5, 589842},  {6, 592128},  {7, 589833},
                                                 {8, 2313},    {9, 594441},  {11, 65792},  {12, 257},
                                                 {1000, 1181961}};
    for (const auto& [scheme, multiplier] : table)
        EXPECT_EQ(colourMultiplier(scheme), multiplier) << "scheme " << scheme;
}

} // namespace
