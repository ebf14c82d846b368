// SPDX-License-Identifier: MIT
#include "exceptions.h"
#include "numbers.h"

#include <QTest>

#include <cfloat>
#include <cstdio>
#include <cmath>
#include <limits>
#include <optional>

// Checks how Numbers turns integers and long doubles into text and back. A slot with a table gets
// its rows from its _data partner, and rejected input is an empty optional there that must end in
// an EConvertError quoting the text. Rows for reals are patterns with placeholder separators,
// expanded once for the comma and once for the point, so the separator is passed in and no locale
// is involved. Further slots read back written text, read denormals of thousands of digits and use
// a separator of two bytes. These declarations let QTest columns and QFETCH carry the types.
Q_DECLARE_METATYPE(long double)
Q_DECLARE_METATYPE(std::optional<int32_t>)
Q_DECLARE_METATYPE(std::optional<long double>)

namespace {

// Texts in the tables write the separator as '#' and the other one as '@'.
const char* const separators[] = {",", "."};

// With "," the pattern "1@000#5" becomes "1.000,5", and with "." it becomes "1,000.5". For a
// separator other than the comma, '@' becomes the comma.
std::string withSeparator(const char* pattern, const std::string& separator)
{
    const std::string other = separator == "," ? "." : ",";
    std::string text;
    for (const char* p = pattern; *p; ++p)
        text += *p == '#' ? separator : *p == '@' ? other : std::string(1, *p);
    return text;
}

// A row whose first two columns are the separator and the pattern written with it.
QTestData& separatorRow(const char* separator, const char* pattern)
{
    const QString text = QString::fromStdString(withSeparator(pattern, separator));
    // The separator is part of the row name because a pattern such as "1E" gives the same text for
    // both. The row is returned so that the caller can append the value column.
    return QTest::newRow(qPrintable(QStringLiteral("%1 [%2]").arg(QLatin1String(separator), text)))
           << QString::fromLatin1(separator) << text;
}

QString describe(long double v)
{
    // 21 significant digits tell any two long doubles with a 64-bit mantissa apart, so a failure
    // message doesn't show two values one step apart as the same number.
    return QString::asprintf("%.21Lg", v);
}

// The exact decimal of (4k + quarters) / 4 times the smallest denormal, with
// some 11500 significant digits, far more than a quick reading looks at.
std::string denormalQuarters(uint64_t k, unsigned quarters)
{
    // With the 80-bit format the smallest denormal is 2 to the power of -16445, whose exact
    // decimal has 11495 significant digits. The 11600 places therefore cut nothing off and the
    // rest are zeros. The text takes some 11608 characters, which fit into the buffer, and the
    // resize drops the unused end.
    std::string printed(12000, '\0');
    printed.resize(static_cast<size_t>(std::snprintf(printed.data(), printed.size(), "%.11600Le",
                                                     std::numeric_limits<long double>::denorm_min())));
    const size_t e = printed.find('e');
    std::string digits = printed.substr(0, 1) + printed.substr(2, e - 2);
    // The digits without the point are read as one integer, so the exponent falls by the number of
    // places after the point: -4951 - 11600 = -16551.
    const long exponent = std::stol(printed.substr(e + 1)) - static_cast<long>(digits.size() - 1);
    // Multiply by 4k + quarters, then divide by 4 with two more digits.
    const unsigned __int128 factor = static_cast<unsigned __int128>(k) * 4 + quarters;
    // Plain multiplication from the last digit to the first. The largest k here has 63 bits, so 4k
    // + quarters needs 65 and a 64-bit factor would overflow. The carry stays below ten times the
    // factor, well within 128 bits.
    unsigned __int128 carry = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        carry += factor * static_cast<unsigned>(digits[i] - '0');
        digits[i] = static_cast<char>('0' + static_cast<int>(carry % 10));
        carry /= 10;
    }
    // What is left of the carry becomes new leading digits, lowest first. The last digit keeps its
    // place, so the exponent is unchanged.
    for (; carry != 0; carry /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(carry % 10)));
    // Division by 4 leaves at most two more decimals (.25, .5 or .75), so two zeros make it exact.
    // The exponent drops by 2 in the result to make up for them: 3 becomes 300, then 075, which is
    // 0.75 with E-2.
    digits += "00";
    unsigned remainder = 0;
    // The remainder is 0 to 3, so at most 39 is divided and each quotient is a single digit.
    // Leading zeros may appear and stay in the text, since the reader accepts them.
    for (char& d : digits) {
        remainder = remainder * 10 + static_cast<unsigned>(d - '0');
        d = static_cast<char>('0' + remainder / 4);
        remainder %= 4;
    }
    return digits + "E" + std::to_string(exponent - 2);
}

} // namespace

// Qt Test calls a _data slot first and then the slot of the same name once for each row. Column
// names must match the QFETCH variables and the types must match exactly, which is why optionals
// are spelled out when a row is filled.
class NumbersTest : public QObject {
    Q_OBJECT

private slots:
    void intToText_data()
    {
        QTest::addColumn<int32_t>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("positive") << 640 << "640";
        QTest::newRow("negative") << -1 << "-1";
        QTest::newRow("largest") << std::numeric_limits<int32_t>::max() << "2147483647";
        // The smallest value has no positive counterpart in 32 bits, so a conversion that negates
        // first and then writes digits would overflow here.
        QTest::newRow("smallest") << std::numeric_limits<int32_t>::min() << "-2147483648";
    }

    void intToText()
    {
        QFETCH(int32_t, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(Numbers::intToText(value)), text);
    }

    void textToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int32_t>>("value");
        // The text itself names the row.
        const auto accept = [](const char* text, int32_t value) {
            QTest::newRow(text) << QString::fromUtf8(text) << std::optional<int32_t>(value);
        };
        // Rejected texts get a name of their own, since an empty text, blanks or a tab would make
        // a useless one.
        const auto reject = [](const char* name, const char* text) {
            QTest::newRow(name) << QString::fromUtf8(text) << std::optional<int32_t>();
        };
        accept("  640", 640);
        accept("+640", 640);
        accept("0640", 640);
        accept("$280", 640);
        accept("0x280", 640);
        accept("0X280", 640);
        accept("x280", 640);
        accept("X280", 640);
        accept("-$280", -640);
        // Hex digits give a 32-bit pattern, not a signed magnitude: $FFFFFFFF is read as -1, and a
        // minus sign in front negates that to 1. Decimal input is held to the signed range
        // instead, so 2147483648 is rejected.
        accept("$FFFFFFFF", -1);
        accept("-$ffffffff", 1);
        // Nine hex digits pass when the leading one is zero, while $1FFFFFFFF below is rejected:
        // the value counts, not the number of digits.
        accept("$000000001", 1);
        accept("$80000000", std::numeric_limits<int32_t>::min());
        accept("2147483647", std::numeric_limits<int32_t>::max());
        accept("-2147483648", std::numeric_limits<int32_t>::min());
        accept("-0", 0);
        accept("00000000000000000000640", 640);
        // Blanks are skipped at the start only, unlike for reals, which allow them at both ends.
        reject("trailing blank", "640 ");
        reject("blank inside", "6 40");
        reject("blank after sign", "- 640");
        reject("decimal separator", "640,0");
        reject("empty", "");
        reject("blanks only", "   ");
        reject("above the range", "2147483648");
        reject("below the range", "-2147483649");
        reject("far above the range", "99999999999999999999");
        reject("nine hex digits", "$1FFFFFFFF");
        reject("prefix alone", "$");
        reject("0x alone", "0x");
        reject("x alone", "x");
        reject("sign alone", "-");
        reject("two signs", "+-1");
        reject("sign after prefix", "$-1");
        reject("tab", "\t640");
        reject("exponent", "1e3");
        reject("hex digit in decimal", "64a");
        reject("bad hex digit", "$28g");
        reject("prefix 0$", "0$280");
    }

    void textToInt()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<int32_t>, value);
        // Both ways out are checked. A result fails the row if the table expects a rejection,
        // before the empty optional is read, and an exception fails it if the table holds a value.
        // The message must quote the input unchanged, blanks and tabs included.
        try {
            const int32_t result = Numbers::textToInt(text.toStdString());
            QVERIFY2(value.has_value(), qPrintable(QStringLiteral("accepted as %1").arg(result)));
            QCOMPARE(result, *value);
        } catch (const EConvertError& error) {
            QVERIFY2(!value.has_value(), error.what());
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
        }
    }

    void textToReal_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<long double>>("value");
        // NaN can mark a rejection because no text in the table is expected to give one; even
        // "NAN" is refused. The loop below turns it into an empty optional.
        const long double none = std::numeric_limits<long double>::quiet_NaN();
        // A separator without digits counts as a number, so "#E5" is 0 while "E5" is rejected, and
        // an exponent without digits counts as 0. Values too small become 0, values too large are
        // rejected, but a zero mantissa stays 0 whatever its exponent. The other separator is
        // refused, even to group thousands.
        const struct {
            const char* text;
            long double value; // NaN: rejected
        } cases[] = {
            {" 1#5 ", 1.5L},
            {"1#5e3", 1500},
            {"1E", 1},
            {"1e+", 1},
            {"#5", 0.5L},
            {"5#", 5},
            {"#", 0},
            {"-#", -0.0L},
            {"-2#25", -2.25L},
            {"+1#5E+2", 150},
            {"1E-2", 0.01L},
            {"0#1", 0.1L},
            {"  -0#000123e-2  ", -0.00000123L},
            {"1#18973149535723176502E4932", LDBL_MAX},
            {"3#6E-4951", std::numeric_limits<long double>::denorm_min()},
            {"1E-5000", 0},
            {"0E99999999999999999999", 0},
            {"1E99999", none},
            {"1#2E4932", none},
            {"1@000#5", none},
            {"-2@25", none},
            {"E5", none},
            {"#E5", 0},
            {"0x10", none},
            {"", none},
            {"   ", none},
            {"- 1", none},
            {"1 E5", none},
            {"1E5x", none},
            {"1E 5", none},
            {"1e+-5", none},
            {"1#5#5", none},
            {"+", none},
            {"\t1", none},
            {"1\t", none},
            {"1 000", none},
            {"INF", none},
            {"NAN", none},
        };
        for (const char* separator : separators)
            for (const auto& c : cases)
                separatorRow(separator, c.text)
                    << (std::isnan(c.value) ? std::optional<long double>() : std::optional<long double>(c.value));
    }

    void textToReal()
    {
        QFETCH(QString, separator);
        QFETCH(QString, text);
        QFETCH(std::optional<long double>, value);
        try {
            const long double result = Numbers::textToReal(text.toStdString(), separator.toStdString());
            QVERIFY2(value.has_value(), qPrintable(QStringLiteral("accepted as ") + describe(result)));
            // The comparison is exact, so reading must round correctly to the last bit. The sign
            // is compared separately because -0 == 0 holds, and "-#" must give the negative zero.
            QVERIFY2(result == *value && std::signbit(result) == std::signbit(*value),
                     qPrintable(describe(result) + QStringLiteral(" instead of ") + describe(*value)));
        } catch (const EConvertError& error) {
            QVERIFY2(!value.has_value(), error.what());
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
        }
    }

    void realToText_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<long double>("value");
        // The text has at most 15 significant digits and no trailing zeros. Magnitudes from 0.0001
        // to below 1E15 are written in fixed notation, others with an exponent. Negative zero
        // loses its sign here, though the reader keeps it.
        const struct {
            long double value;
            const char* text;
        } cases[] = {
            {0.0001L, "0#0001"},
            {0.75L, "0#75"},
            {1.5L, "1#5"},
            {1e-5L, "1E-5"},
            {1e15L, "1E15"},
            {1.5e20L, "1#5E20"},
            {-2.25L, "-2#25"},
            {0.0L, "0"},
            {-0.0L, "0"},
            {100, "100"},
            {0.1L, "0#1"},
            {1.0L / 3, "0#333333333333333"},
            {-2.0L / 3, "-0#666666666666667"},
            {123456789012345, "123456789012345"},
            {999999999999999, "999999999999999"},
            {1e14L, "100000000000000"},
            {123456.789L, "123456#789"},
            {1.5e-7L, "1#5E-7"},
            {12345678901234567890.0L, "1#23456789012346E19"},
            // Exact ties at the 16th digit round away from zero, not to even.
            {1234567890123.125L, "1234567890123#13"},
            {-1234567890123.125L, "-1234567890123#13"},
            {999999999999999.5L, "1E15"},
            // The rounded magnitude decides between fixed and scientific notation.
            {9.99999999999999999e-5L, "0#0001"},
            {9.9999999999999e-5L, "9#9999999999999E-5"},
            {LDBL_MAX, "1#18973149535723E4932"},
            {std::numeric_limits<long double>::denorm_min(), "3#64519953188247E-4951"},
            {-1e-300L, "-1E-300"},
            {std::numeric_limits<long double>::infinity(), "INF"},
            {-std::numeric_limits<long double>::infinity(), "-INF"},
            {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
        };
        for (const char* separator : separators)
            for (const auto& c : cases)
                separatorRow(separator, c.text) << c.value;
    }

    void realToText()
    {
        QFETCH(QString, separator);
        QFETCH(QString, text);
        QFETCH(long double, value);
        QCOMPARE(QString::fromStdString(Numbers::realToText(value, separator.toStdString())), text);
    }

    // Writing a value and reading the text gives the value rounded to 15
    // digits, which writes the same text again.
    void realTextReadsBack_data()
    {
        QTest::addColumn<long double>("value");
        QTest::newRow("third") << 1.0L / 3;
        QTest::newRow("deep zoom") << -0.743643887037158704752191506114774L;
        QTest::newRow("tie") << 1234567890123.125L;
        // The 15 digits 1.18973149535723E4932 lie just below the largest value, so reading them
        // back does not overflow.
        QTest::newRow("largest") << LDBL_MAX;
        QTest::newRow("denormal") << std::numeric_limits<long double>::denorm_min() * 12345;
    }

    void realTextReadsBack()
    {
        QFETCH(long double, value);
        for (const char* separator : separators) {
            const std::string text = Numbers::realToText(value, separator);
            const long double read = Numbers::textToReal(text, separator);
            QCOMPARE(Numbers::realToText(read, separator), text);
            // Rounding to 15 digits moves a value by at most half a unit of the last digit.
            // Relative to the value that is largest for a leading 1, where it comes to 5e-15.
            QVERIFY(std::fabs(read - value) <= std::fabs(value) * 5e-15L);
        }
    }

    // The C library's own reading gets some of these one step wrong.
    void longDenormalsRoundCorrectly_data()
    {
        // quint64 and not uint64_t, because the two can be different types and the rows are filled
        // with Q_UINT64_C constants.
        QTest::addColumn<quint64>("k");
        QTest::addColumn<unsigned>("quarters");
        QTest::addColumn<quint64>("multiple");
        QTest::newRow("three quarters round up") << Q_UINT64_C(0x526a293e5989f2a2) << 3u << Q_UINT64_C(0x526a293e5989f2a3);
        QTest::newRow("one quarter rounds down") << Q_UINT64_C(0x526a293e5989f2a2) << 1u << Q_UINT64_C(0x526a293e5989f2a2);
        // Both large k stay below 2 to the power of 63, so the values are denormals, which lie one
        // smallest denormal apart. Halfway between two of them the even multiple wins: a k ending
        // in d8 stays, one ending in d9 goes up to da.
        QTest::newRow("half rounds to even, down") << Q_UINT64_C(0x7d98a6d0863043d8) << 2u << Q_UINT64_C(0x7d98a6d0863043d8);
        QTest::newRow("half rounds to even, up") << Q_UINT64_C(0x7d98a6d0863043d9) << 2u << Q_UINT64_C(0x7d98a6d0863043da);
        QTest::newRow("half of the smallest becomes 0") << Q_UINT64_C(0) << 2u << Q_UINT64_C(0);
        QTest::newRow("three quarters of the smallest") << Q_UINT64_C(0) << 3u << Q_UINT64_C(1);
    }

    void longDenormalsRoundCorrectly()
    {
        QFETCH(quint64, k);
        QFETCH(unsigned, quarters);
        QFETCH(quint64, multiple);
        const std::string text = denormalQuarters(k, quarters);
        // Guards the row itself: a short text would not test the long case.
        QVERIFY(text.size() > 11000);
        // Exact, since the multiple fits into the 64-bit mantissa and the other factor is a power
        // of two.
        const long double expected = static_cast<long double>(multiple) * std::numeric_limits<long double>::denorm_min();
        const long double read = Numbers::textToReal(text, ".");
        QVERIFY2(read == expected, qPrintable(describe(read) + QStringLiteral(" instead of ") + describe(expected)));
    }

    void aLongSeparatorIsOneToken()
    {
        // Some locales use a separator of more than one UTF-8 byte.
        const std::string momayyez = "\u066B";
        QCOMPARE(Numbers::realToText(2.5L, momayyez), "2" + momayyez + "5");
        QVERIFY(Numbers::textToReal("2" + momayyez + "5", momayyez) == 2.5L);
        // The separator is the two bytes D9 AB in UTF-8. Its first byte alone must not be taken
        // for it.
        QVERIFY_THROWS_EXCEPTION(EConvertError, Numbers::textToReal("2\xD9", momayyez));
    }
};

// No application object is created, since nothing here needs an event loop. The moc file is
// included because the class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(NumbersTest)
#include "numbers_test.moc"
