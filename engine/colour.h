// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The scheme a picture is drawn with before any colour command was given.
inline constexpr int32_t InitialColourScheme = 1000;

// The 24-bit multiplier of a scheme; numbers without a scheme fall back to
// the one of the start-up value.
int32_t colourMultiplier(int32_t scheme);

// Colour value 0x00BBGGRR of an iteration count: 0xFFFFFF - p % 0xFFFFFF for
// the product p, which wraps as a signed 32-bit value, so counts past the wrap
// give values above 0xFFFFFF. The remainder is worked out from 2^24 = 1 modulo
// 0xFFFFFF with masks and shifts, which a loop over a column's rows runs in
// vector code at a fraction of a division's cost.
inline int32_t colourValue(int32_t n, int32_t multiplier)
{
    constexpr uint32_t Modulus = 0xFFFFFF;
    const uint32_t p = static_cast<uint32_t>(n) * static_cast<uint32_t>(multiplier);
    const uint32_t sign = static_cast<uint32_t>(static_cast<int32_t>(p) >> 31); // all ones when p < 0
    const uint32_t magnitude = (p ^ sign) - sign;
    uint32_t remainder = (magnitude & Modulus) + (magnitude >> 24); // below 2 * Modulus
    remainder -= remainder >= Modulus ? Modulus : 0;
    // The remainder takes the sign of p, as % does.
    return static_cast<int32_t>(Modulus - ((remainder ^ sign) - sign));
}
