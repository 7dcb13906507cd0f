#pragma once

#include "model/invoice_item_state.h"

#include <QtGlobal>
#include <optional>

// The total that the form shows while the user types. It never fails: a price, quantity or
// specific tax that does not read counts as 0, and so does a quantity that is not finite.
//
// One line is P × quantity + T in whole FCFA: with R the quantity × 1000 rounded to the nearest
// whole number (halves away from zero), the line is (P × R + 500) / 1000 truncated toward zero,
// plus T. A line whose arithmetic does not fit in 64 bits counts as 0, and so does a line that
// would take the sum out of 64 bits; the other lines still count.

// The amount of one line, or nothing when it does not fit in 64 bits.
std::optional<qint64> lineAmount(const InvoiceItemState &item);

// `total` with the line of `item` added, or `total` unchanged when the line or the sum does not
// fit in 64 bits.
qint64 addLine(qint64 total, const InvoiceItemState &item);
