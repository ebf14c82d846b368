// SPDX-License-Identifier: MIT
#pragma once

#include "extended.h"

#include <cstdint>
#include <string>
#include <string_view>

// Numbers as the panel's fields show and read them. Texts are UTF-8; the
// decimal separator is passed in, so that nothing here depends on a locale.
namespace Numbers {

// Plain decimal: a minus sign when negative, no leading zeros, no grouping.
std::string intToText(int32_t value);

// At most 15 significant digits, rounded half away from zero from the exact
// binary value; fixed notation from 0.0001 to below 1E15, else scientific
// ("1E-5", "1,5E20"); zero of either sign is "0".
std::string realToText(Extended value, std::string_view separator);

// Leading blanks, an optional sign, then decimal digits within the signed
// 32-bit range or a hexadecimal prefix ("$", "x", "X", "0x", "0X") with up to
// eight significant digits taken as a 32-bit pattern; nothing after it.
// Throws EConvertError naming the text as it stands.
int32_t textToInt(std::string_view text);

// Blanks, an optional sign, digits, the separator, digits, an optional
// exponent ("E" or "e", optional sign, digits), blanks; at least one digit or
// the separator before the exponent. Correctly rounded to 80 bits; too large
// is an error, too small becomes 0. Throws EConvertError naming the text.
Extended textToReal(std::string_view text, std::string_view separator);

} // namespace Numbers
