/*
 * Checks estimatedTotal on articles given as JSON: each one is price times quantity, truncated,
 * plus its specific tax, and a missing quantity counts as 1.
 */
#include "model/estimated_total.h"

#include <gtest/gtest.h>

namespace {

TEST(EstimatedTotal, TruncatesEachArticleThenSums)
{
    // Two articles at 2497.5 give 2497 + 2497 = 4994, as the fraction is dropped before summing.
    // In the last row the second article would push the sum past 64 bits, so it alone is left out.
    const std::pair<const char *, qint64> cases[] = {
        {R"([{"price":1000,"quantity":3.0}])", 3000},
        {R"([{"price":999,"quantity":2.5}])", 2497},
        {R"([{"price":1000,"quantity":1.0,"taxSpecific":250}])", 1250},
        {R"([{"quantity":2.0,"taxSpecific":40}])", 40},
        {R"([{"price":700}])", 700},
        {R"([{"price":null,"quantity":null,"taxSpecific":null}])", 0},
        {R"([{"price":999,"quantity":2.5},{"price":999,"quantity":2.5}])", 4994}, // not 4995
        {R"([{"price":-999,"quantity":2.5}])", -2497},
        {R"([])", 0},
        // what cannot be counted counts as 0, the other articles still count
        {R"([{"price":"1000","quantity":2.0}])", 0},
        {R"([{"price":9223372036854775807,"quantity":4.0},{"price":5,"quantity":1.0}])", 5},
        {R"([{"price":1e308,"quantity":1e308},{"price":5}])", 5},
        {R"([{"price":0,"taxSpecific":9000000000000000000},{"price":0,"taxSpecific":9000000000000000000}])",
         9000000000000000000},
    };
    for (const auto &[items, total] : cases) {
        SCOPED_TRACE(items);
        EXPECT_EQ(estimatedTotal(Json::parse(items)), total);
    }
}

} // namespace
