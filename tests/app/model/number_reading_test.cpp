/*
 * Checks the readers that turn typed text into numbers. Each returns an empty optional for text it
 * cannot read in full, so a partial reading such as 12 from "12abc" never gets through.
 * readInteger and readReal both refuse commas, while readGroupedInteger drops them first.
 */
#include "model/number_reading.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct IntegerCase
{
    const char16_t *text;
    std::optional<qint64> expected;
};

TEST(NumberReading, IntegersAreSignedDecimalDigitsWithWhiteSpaceAround)
{
    // The two limits of a 64-bit integer are read exactly, and one step beyond either is refused
    // instead of wrapping round. White space around the number is accepted, a no-break space
    // included, but not inside it. Leading zeros do not switch to octal.
    const IntegerCase cases[] = {
        {u"12", 12},
        {u" -5 ", -5},
        {u"+7", 7},
        {u"007", 7},
        {u"\t42\n", 42},
        {u"\u00A0"
         "42",
         42},
        {u"9223372036854775807", std::numeric_limits<qint64>::max()},
        {u"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {u"9223372036854775808", std::nullopt},
        {u"-9223372036854775809", std::nullopt},
        {u"12abc", std::nullopt},
        {u"1 500", std::nullopt},
        {u"1,500", std::nullopt},
        {u"1.0", std::nullopt},
        {u"1e3", std::nullopt},
        {u"0x10", std::nullopt},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"-", std::nullopt},
        {u"+-1", std::nullopt},
        {u"\u0661\u0662", std::nullopt}, // digits of another script
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(readInteger(QString::fromUtf16(c.text)), c.expected);
    }
}

struct RealCase
{
    const char *text;
    std::optional<double> expected;
};

TEST(NumberReading, RealsAcceptAPointAndAnExponentButNothingElse)
{
    // A digit is needed on at least one side of the point, so ".5" and "3." pass but "." does not.
    // 1e400 exceeds the largest double, about 1.8e308, and is refused, as are the spelled-out
    // infinities and NaN.
    const RealCase cases[] = {
        {"2.5", 2.5},
        {" 2 ", 2.0},
        {".5", 0.5},
        {"3.", 3.0},
        {"+1", 1.0},
        {"1e3", 1000.0},
        {"-2.5E-1", -0.25},
        {"0.3333", 0.3333},
        {"1,5", std::nullopt},
        {"NaN", std::nullopt},
        {"nan", std::nullopt},
        {"Infinity", std::nullopt},
        {"-inf", std::nullopt},
        {"1e400", std::nullopt}, // would be infinite
        {"1e", std::nullopt},
        {"e3", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0x1p3", std::nullopt},
        {"2 .5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readReal(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(NumberReading, GroupedIntegersDropEveryCommaOnly)
{
    EXPECT_EQ(readGroupedInteger(u"1,500"), 1500);
    EXPECT_EQ(readGroupedInteger(u" 1,234,567 "), 1234567);
    EXPECT_EQ(readGroupedInteger(u"-1,000"), -1000);
    EXPECT_EQ(readGroupedInteger(u"1 500"), std::nullopt);
    // Nothing is left once the comma is dropped, and an empty text is no number.
    EXPECT_EQ(readGroupedInteger(u","), std::nullopt);
    EXPECT_EQ(readGroupedInteger(u"1.500"), std::nullopt);
}

} // namespace
