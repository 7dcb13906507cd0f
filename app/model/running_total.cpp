/*
 * Computes form lines in whole numbers: the quantity is the only real, and once it is in
 * thousandths the rest is overflow-checked 64-bit arithmetic.
 */
#include "model/running_total.h"

#include "model/number_reading.h"

#include <QtNumeric>
#include <cmath>

namespace {

// Q × 1000 rounded half away from zero, or nothing when it is outside 64 bits.
std::optional<qint64> thousandths(double quantity)
{
    return wholeToInt64(std::round(quantity * 1000.0));
}

} // namespace

std::optional<qint64> lineAmount(const InvoiceItemState &item)
{
    const qint64 price = readGroupedInteger(item.price).value_or(0);
    const qint64 tax = item.taxSpecific.isEmpty() ? 0 : readInteger(item.taxSpecific).value_or(0);
    const auto r = thousandths(readReal(item.quantity).value_or(0.0));
    if (!r)
        return std::nullopt;

    // The 500 rounds the division to the nearest franc: price 333, quantity 0.5 and tax 10 give
    // 333 × 500 = 166500, then 167000 / 1000 = 167, then 177.
    qint64 product = 0;
    qint64 withHalf = 0;
    qint64 line = 0;
    if (qMulOverflow(price, *r, &product) || qAddOverflow(product, qint64(500), &withHalf)
        || qAddOverflow(withHalf / 1000, tax, &line))
        return std::nullopt;
    return line;
}

qint64 addLine(qint64 total, const InvoiceItemState &item)
{
    qint64 sum = 0;
    if (qAddOverflow(total, lineAmount(item).value_or(0), &sum))
        return total;
    return sum;
}
