// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The scheme a picture is drawn with before any colour command was given.
inline constexpr int32_t InitialColourScheme = 1000;

// The 24-bit multiplier of a scheme; numbers without a scheme fall back to
// the one of the start-up value.
int32_t colourMultiplier(int32_t scheme);

// Colour value 0x00BBGGRR of an iteration count. The product wraps as a signed
// 32-bit value, so counts past the wrap give values above 0xFFFFFF.
inline int32_t colourValue(int32_t n, int32_t multiplier)
{
    const auto p = static_cast<int32_t>(static_cast<uint32_t>(n) * static_cast<uint32_t>(multiplier));
    return 0xFFFFFF - p % 0xFFFFFF;
}
