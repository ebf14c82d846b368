// SPDX-License-Identifier: MIT
// Fuzz target for reading numbers from text. The first byte chooses what the
// rest is: an integer entry, a real entry with "," or with "." as separator,
// or the ten bytes of an 80-bit value to write.
#include "exceptions.h"
#include "numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Checks the reading and writing of numbers on arbitrary bytes and aborts on a contradiction,
// which the fuzzer records as a crash. Integers are compared with a second reader that works on
// strings, in both directions: what is accepted and what is refused. Reals have no second reader;
// a value that was read is written, read and written again, and the two texts must agree. Refused
// input must carry the exact error message. The entry point at the end picks one of these checks
// by the first byte.
[[noreturn]] void fail(const char* what, std::string_view text, std::string_view detail = {})
{
    std::fprintf(stderr, "%s: [%.*s] %.*s\n", what, static_cast<int>(text.size()), text.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// what() ends at the first NUL of the text it quotes.
bool isMessage(const EConvertError& error, std::string_view text, std::string_view rest)
{
    // The closing quote comes with rest. For the text "1", NUL, "2" only "'1" remains, without the
    // quote and the sentence after it.
    std::string expected = "'" + std::string(text) + std::string(rest);
    expected.resize(std::strlen(expected.c_str()));
    return error.what() == expected;
}

// The integer grammar once more, by string comparison instead of arithmetic.
std::optional<int32_t> plainInteger(std::string_view s)
{
    // Only leading spaces are skipped; a trailing one fails the digit checks below.
    const size_t start = s.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    s.remove_prefix(start);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // A prefix with nothing after it is passed over, and the decimal check then refuses it, as in
    // "$" or "0x".
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (!s.starts_with(prefix) || s.size() == prefix.size())
            continue;
        std::string_view hex = s.substr(prefix.size());
        if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return std::nullopt;
        // Leading zeros do not count towards the eight digits. For zeros alone the search gives
        // npos, min removes them all, and the empty rest stands for 0.
        hex.remove_prefix(std::min(hex.find_first_not_of('0'), hex.size()));
        if (hex.size() > 8)
            return std::nullopt;
        const uint32_t pattern = hex.empty() ? 0 : static_cast<uint32_t>(std::stoul(std::string(hex), nullptr, 16));
        // The pattern is negated unsigned, where wrapping is defined: "$FFFFFFFF" is -1 and
        // "-$FFFFFFFF" is 1.
        return static_cast<int32_t>(negative ? 0u - pattern : pattern);
    }
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Keeps the last digit, so "000" becomes "0".
    s.remove_prefix(std::min(s.find_first_not_of('0'), s.size() - 1));
    // Digit strings of equal length compare like their numbers, so no arithmetic can overflow
    // here.
    const std::string_view limit = negative ? "2147483648" : "2147483647";
    if (s.size() > limit.size() || (s.size() == limit.size() && s > limit))
        return std::nullopt;
    // 64 bits, because 2147483648 is negated only after reading.
    const int64_t value = std::stoll(std::string(s));
    return static_cast<int32_t>(negative ? -value : value);
}

void checkInteger(std::string_view text)
{
    const std::optional<int32_t> expected = plainInteger(text);
    try {
        const int32_t value = Numbers::textToInt(text);
        if (!expected || *expected != value)
            fail("integer accepted against the grammar", text, Numbers::intToText(value));
    } catch (const EConvertError& error) {
        if (expected)
            fail("integer rejected against the grammar", text, Numbers::intToText(*expected));
        if (!isMessage(error, text, "' ist kein gültiger Integerwert"))
            fail("integer message", text, error.what());
    }
}

// A written value reads back as a value that writes the same text.
void checkWrittenReadsBack(Extended value, std::string_view separator, std::string_view origin)
{
    const std::string written = Numbers::realToText(value, separator);
    try {
        // Texts are compared, not values, since writing may round away digits of the first value.
        const std::string again = Numbers::realToText(Numbers::textToReal(written, separator), separator);
        if (again != written)
            fail("written real reads back differently", origin, written + " -> " + again);
    } catch (const EConvertError&) {
        fail("written real is rejected", origin, written);
    }
}

void checkReal(std::string_view text, std::string_view separator)
{
    try {
        checkWrittenReadsBack(Numbers::textToReal(text, separator), separator, text);
    } catch (const EConvertError& error) {
        // A failure to read back is handled inside checkWrittenReadsBack, so this message belongs
        // to the input text.
        if (!isMessage(error, text, "' ist kein gültiger Gleitkommawert"))
            fail("real message", text, error.what());
    }
}

void checkWriting(const uint8_t* bytes, size_t size)
{
    // An Extended may be larger than its ten value bytes; the padding, and whatever a short input
    // lacks, stays zero.
    unsigned char raw[sizeof(Extended)] = {};
    std::memcpy(raw, bytes, std::min<size_t>(size, 10));
    Extended value;
    std::memcpy(&value, raw, sizeof value);
    // Only values arithmetic can produce; the x87 never makes pseudo-denormals or unnormals.
    const bool explicitBit = (raw[7] & 0x80) != 0;
    const bool zeroExponent = (raw[8] | (raw[9] & 0x7f)) == 0;
    // A normal value has the explicit bit and a nonzero exponent, as 1.0 does; zero and denormals
    // have neither. Equal flags mean a mixed form.
    if (explicitBit == zeroExponent)
        return;
    const std::string written = Numbers::realToText(value, ",");
    if (written.empty() || written.size() > 24)
        fail("written real has a strange length", written);
    // Infinities and NaN are checked for length only.
    if (std::isfinite(value))
        checkWrittenReadsBack(value, ",", written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The digits "0" to "3" have codes 48 to 51 and so choose the four cases in order, which makes
    // seed files easy to type.
    switch (data[0] % 4) {
    case 0: checkInteger(text); break;
    case 1: checkReal(text, ","); break;
    case 2: checkReal(text, "."); break;
    default: checkWriting(data + 1, size - 1); break;
    }
    return 0;
}
