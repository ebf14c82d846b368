// SPDX-License-Identifier: MIT
#include "numbers.h"

#include "exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>
#include <vector>

namespace Numbers {

namespace {

constexpr int SignificantDigits = 15;

// Far beyond any exponent that still gives a finite, non-zero 80-bit value.
constexpr int64_t ExponentLimit = 1000000000000;

// Enough digits to write any 80-bit value exactly: the smallest denormal,
// 2^-16445, has 11495 significant decimal digits.
constexpr int ExactDigits = 11600;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

[[noreturn]] void notAnInteger(std::string_view text)
{
    throw EConvertError("'" + std::string(text) + "' ist kein gültiger Integerwert");
}

[[noreturn]] void notAReal(std::string_view text)
{
    throw EConvertError("'" + std::string(text) + "' ist kein gültiger Gleitkommawert");
}

// A positive finite value as d.ddd × 10^exponent with `count` digits,
// correctly rounded by the C library (round half to even on exact ties).
struct Printed {
    std::string digits;
    int exponent = 0;
};

Printed printDigits(Extended magnitude, int count)
{
    std::vector<char> buffer(static_cast<size_t>(count) + 32);
    std::snprintf(buffer.data(), buffer.size(), "%.*Le", count - 1, magnitude);
    Printed printed;
    const char* p = buffer.data();
    // Only the digits count: the C library writes the decimal point of the process's locale.
    for (; *p != 'e'; ++p)
        if (isDigit(*p))
            printed.digits += *p;
    printed.exponent = std::atoi(p + 1);
    return printed;
}

// True when the digits after the first 15 of the exact value are at least a
// half, so that the value rounds away from zero; `near` holds its first 40.
bool roundsUp(Extended magnitude, const Printed& near)
{
    const std::string_view tail = std::string_view(near.digits).substr(SignificantDigits);
    if (tail[0] != '5' || tail.find_first_not_of('0', 1) != std::string_view::npos)
        return tail[0] >= '5';
    // "5000..." after rounding to 40 digits can stand for a little less than a half.
    const Printed exact = printDigits(magnitude, ExactDigits);
    return exact.digits[SignificantDigits] >= '5';
}

// The value rounded to 15 significant digits, half away from zero, without
// trailing zeros, and the decimal exponent of its first digit.
Printed roundedDigits(Extended magnitude)
{
    Printed rounded = printDigits(magnitude, 40);
    const bool up = roundsUp(magnitude, rounded);
    std::string digits = rounded.digits.substr(0, SignificantDigits);
    if (up) {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i > 0) {
            ++digits[i - 1];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++rounded.exponent;
        }
    }
    digits.erase(digits.find_last_not_of('0') + 1);
    rounded.digits = digits;
    return rounded;
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A non-negative integer of any size, just enough to compare a decimal with a
// binary value exactly.
class BigInt {
public:
    explicit BigInt(unsigned __int128 value)
    {
        for (; value != 0; value >>= 32)
            limbs_.push_back(static_cast<uint32_t>(value));
    }

    static BigInt fromDigits(std::string_view digits)
    {
        BigInt result(0);
        for (size_t i = 0; i < digits.size(); i += 9) {
            const std::string_view chunk = digits.substr(i, 9);
            uint32_t scale = 1;
            uint32_t value = 0;
            for (const char c : chunk) {
                scale *= 10;
                value = value * 10 + static_cast<uint32_t>(c - '0');
            }
            result.multiplyAdd(scale, value);
        }
        return result;
    }

    void multiplyByPowerOf5(int64_t n)
    {
        for (; n >= 13; n -= 13)
            multiplyAdd(1220703125u, 0); // 5^13, the largest power of 5 in 32 bits
        uint32_t rest = 1;
        for (; n > 0; --n)
            rest *= 5;
        multiplyAdd(rest, 0);
    }

    void shiftLeft(int64_t bits)
    {
        if (limbs_.empty() || bits == 0)
            return;
        limbs_.insert(limbs_.begin(), static_cast<size_t>(bits / 32), 0u);
        const int shift = static_cast<int>(bits % 32);
        if (shift == 0)
            return;
        uint32_t carry = 0;
        for (uint32_t& limb : limbs_) {
            const uint32_t next = limb >> (32 - shift);
            limb = limb << shift | carry;
            carry = next;
        }
        if (carry != 0)
            limbs_.push_back(carry);
    }

    friend int compare(const BigInt& a, const BigInt& b)
    {
        if (a.limbs_.size() != b.limbs_.size())
            return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i])
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

private:
    void multiplyAdd(uint32_t factor, uint32_t addend)
    {
        uint64_t carry = addend;
        for (uint32_t& limb : limbs_) {
            const uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0)
            limbs_.push_back(static_cast<uint32_t>(carry));
    }

    std::vector<uint32_t> limbs_;
};

// digits × 10^exponent, digits without leading or trailing zeros.
struct Decimal {
    std::string_view digits;
    int64_t exponent;
};

// Sign of (x - n × 2^p), computed exactly.
int compareWithBinary(const Decimal& x, unsigned __int128 n, int64_t p)
{
    BigInt left = BigInt::fromDigits(x.digits);
    BigInt right(n);
    // x = D × 5^k × 2^k; bring both sides to integers and cancel the common power of 2.
    const int64_t k = x.exponent;
    int64_t leftShift = std::max<int64_t>(k, 0) + std::max<int64_t>(-p, 0);
    int64_t rightShift = std::max<int64_t>(p, 0) + std::max<int64_t>(-k, 0);
    const int64_t common = std::min(leftShift, rightShift);
    leftShift -= common;
    rightShift -= common;
    if (k > 0)
        left.multiplyByPowerOf5(k);
    else
        right.multiplyByPowerOf5(-k);
    left.shiftLeft(leftShift);
    right.shiftLeft(rightShift);
    return compare(left, right);
}

// A finite, non-negative value as m × 2^e with a 64-bit m.
struct Binary {
    uint64_t m;
    int64_t e;
};

constexpr int64_t DenormalExponent = -16445; // the smallest denormal is 2^-16445

Binary binaryOf(Extended value)
{
    if (value == 0)
        return {0, DenormalExponent};
    int exponent = 0;
    std::frexp(value, &exponent);
    const int64_t e = std::max<int64_t>(exponent - 64, DenormalExponent);
    return {static_cast<uint64_t>(std::ldexp(value, static_cast<int>(-e))), e};
}

// Every midpoint between neighbouring 80-bit values has at most 11516
// significant digits, so digits beyond these only count as "something more".
constexpr size_t MaxDigits = 11520;

// Where the leading digit of a decimal stands beyond these, it is certainly
// above the largest value (1.19E4932) or below half the smallest (1.8E-4951).
constexpr int64_t LargestLeading = 4932;
constexpr int64_t SmallestLeading = -4952;

// digits × 10^exponent correctly rounded to 80 bits, ties to even; nothing
// when it rounds beyond the largest finite value.
std::optional<Extended> roundDecimal(std::string digits, int64_t exponent)
{
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0.0L;
    digits.erase(0, first);
    const size_t last = digits.find_last_not_of('0');
    exponent += static_cast<int64_t>(digits.size() - 1 - last);
    digits.erase(last + 1);
    const int64_t leading = exponent + static_cast<int64_t>(digits.size()) - 1;
    if (leading > LargestLeading)
        return std::nullopt;
    if (leading < SmallestLeading)
        return 0.0L;
    if (digits.size() > MaxDigits) {
        exponent += static_cast<int64_t>(digits.size() - MaxDigits - 1);
        digits.resize(MaxDigits);
        digits += '1';
    }

    // The C library's reading of the first 40 digits is at most one step off;
    // exact comparisons with the midpoints to the neighbours settle the rest.
    const std::string guess = "0." + digits.substr(0, 40) + "e" + std::to_string(leading + 1);
    Extended value = strtold_l(guess.c_str(), nullptr, cLocale());
    if (std::isinf(value))
        value = std::numeric_limits<Extended>::max();
    const Decimal x{digits, exponent};
    for (;;) {
        const Binary b = binaryOf(value);
        const bool odd = (b.m & 1) != 0;
        const unsigned __int128 m = b.m;
        const int above = compareWithBinary(x, 2 * m + 1, b.e - 1);
        if (above > 0 || (above == 0 && odd)) {
            value = std::nextafter(value, std::numeric_limits<Extended>::infinity());
            if (std::isinf(value))
                return std::nullopt;
            continue;
        }
        if (value == 0)
            return value;
        // Below 2^63 × 2^e, unless denormal, the neighbour has half the spacing.
        const bool powerOfTwo = b.m == uint64_t{1} << 63 && b.e > DenormalExponent;
        const int below = powerOfTwo ? compareWithBinary(x, 4 * m - 1, b.e - 2)
                                     : compareWithBinary(x, 2 * m - 1, b.e - 1);
        if (below < 0 || (below == 0 && odd)) {
            value = std::nextafter(value, Extended{0});
            continue;
        }
        return value;
    }
}

} // namespace

std::string intToText(int32_t value)
{
    return std::to_string(value);
}

std::string realToText(Extended value, std::string_view separator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    const Printed rounded = roundedDigits(std::fabs(value));
    const std::string& digits = rounded.digits;
    const int exponent = rounded.exponent;
    std::string text = value < 0 ? "-" : "";
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            const size_t whole = static_cast<size_t>(exponent) + 1;
            text += digits.substr(0, whole);
            if (digits.size() < whole)
                text.append(whole - digits.size(), '0');
            else if (digits.size() > whole)
                text.append(separator).append(digits, whole);
        } else {
            text.append("0").append(separator);
            text.append(static_cast<size_t>(-exponent - 1), '0');
            text += digits;
        }
    } else {
        text += digits[0];
        if (digits.size() > 1)
            text.append(separator).append(digits, 1);
        text.append("E").append(std::to_string(exponent));
    }
    return text;
}

int32_t textToInt(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == n)
        notAnInteger(text);

    uint32_t magnitude = 0;
    if (hex) {
        int significant = 0;
        for (; i < n; ++i) {
            const int digit = hexValue(text[i]);
            if (digit < 0)
                notAnInteger(text);
            if (significant > 0 || digit != 0)
                ++significant;
            if (significant > 8)
                notAnInteger(text);
            magnitude = magnitude << 4 | static_cast<uint32_t>(digit);
        }
        // The pattern is taken as it stands, and a minus sign negates it modulo 2^32.
        return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    }

    const uint64_t limit = negative ? 2147483648u : 2147483647u;
    uint64_t value = 0;
    for (; i < n; ++i) {
        if (!isDigit(text[i]))
            notAnInteger(text);
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > limit)
            notAnInteger(text);
    }
    magnitude = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

Extended textToReal(std::string_view text, std::string_view separator)
{
    if (separator.empty())
        separator = ".";
    size_t i = 0;
    const size_t n = text.size();
    const auto digitRun = [&] {
        const size_t start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        return text.substr(start, i - start);
    };

    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::string_view whole = digitRun();
    bool hasSeparator = false;
    std::string_view fraction;
    if (text.substr(i, separator.size()) == separator) {
        hasSeparator = true;
        i += separator.size();
        fraction = digitRun();
    }
    if (whole.empty() && !hasSeparator)
        notAReal(text);

    // An exponent without digits counts as 0; a huge one saturates far beyond any 80-bit value.
    int64_t exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        for (const char c : digitRun())
            exponent = std::min<int64_t>(exponent * 10 + (c - '0'), ExponentLimit);
        if (negativeExponent)
            exponent = -exponent;
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        notAReal(text);

    const std::optional<Extended> magnitude =
        roundDecimal(std::string(whole).append(fraction), exponent - static_cast<int64_t>(fraction.size()));
    if (!magnitude)
        notAReal(text);
    return negative ? -*magnitude : *magnitude;
}

} // namespace Numbers
