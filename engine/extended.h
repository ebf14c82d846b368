// SPDX-License-Identifier: MIT
#pragma once

#include "errors.h"

#include <cmath>
#include <cstdint>
#include <limits>

// All region arithmetic relies on the x87 double-extended format.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format with a 64-bit significand");

using Extended = long double;

// Checked operations judge operands and results instead of the status flags,
// which the optimiser is free to move.
namespace checked {

inline Extended result(Extended a, Extended b, Extended r)
{
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b))
        throw EInvalidOp();
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
        throw EOverflow();
    return r;
}

inline Extended add(Extended a, Extended b) { return result(a, b, a + b); }
inline Extended sub(Extended a, Extended b) { return result(a, b, a - b); }
inline Extended mul(Extended a, Extended b) { return result(a, b, a * b); }

inline Extended div(Extended a, Extended b)
{
    if (b == 0 && std::isfinite(a) && a != 0)
        throw EZeroDivide();
    return result(a, b, a / b);
}

} // namespace checked

// Round to nearest, ties to even, keeping the low 32 bits of the 64-bit result.
inline int32_t roundToInt32(Extended v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::llrint(v))));
}
