/*
 * Sums the articles' amounts, computing each in double and cutting it to a whole number before
 * adding. Price 333, quantity 1.5 and tax 10 make 509.5, which counts as 509.
 */
#include "model/estimated_total.h"

#include "model/number_reading.h"

#include <QtNumeric>
#include <cmath>
#include <optional>

namespace {

double numberOr(const Json &map, const char *key, double fallback)
{
    const Json &member = jsonMember(map, key);
    return member.is_number() ? member.get<double>() : fallback;
}

std::optional<qint64> articleAmount(const Json &article)
{
    return wholeToInt64(std::trunc(numberOr(article, "price", 0) * numberOr(article, "quantity", 1)
                                   + numberOr(article, "taxSpecific", 0)));
}

} // namespace

qint64 estimatedTotal(const Json &items)
{
    qint64 total = 0;
    if (!items.is_array())
        return total;
    for (const Json &article : items) {
        qint64 sum = 0;
        // The sum goes to a separate variable so that an overflow leaves total untouched and later
        // articles can still add to it.
        if (!qAddOverflow(total, articleAmount(article).value_or(0), &sum))
            total = sum;
    }
    return total;
}
