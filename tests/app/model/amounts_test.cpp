/*
 * Checks how whole amounts become text: formatNumber groups the digits by three, and formatAmount
 * gives the same text followed by the currency.
 */
#include "model/amounts.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Amounts, DigitsAreGroupedByThreeWithASpace)
{
    // The sign is not counted as a digit, so -999 gets no space. The smallest value has no
    // positive counterpart in 64 bits.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1 000"},
        {100000, "100 000"},
        {1234567, "1 234 567"},
        {-1234, "-1 234"},
        {-999, "-999"},
        {std::numeric_limits<qint64>::max(), "9 223 372 036 854 775 807"},
        {std::numeric_limits<qint64>::min(), "-9 223 372 036 854 775 808"},
    };
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(formatNumber(value), QString::fromUtf8(expected));
    }
}

TEST(Amounts, AnAmountEndsWithTheCurrency)
{
    EXPECT_EQ(formatAmount(0), QStringLiteral("0 FCFA"));
    EXPECT_EQ(formatAmount(3000), QStringLiteral("3 000 FCFA"));
}

} // namespace
