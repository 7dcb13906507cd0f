#pragma once

#include "model/json.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// Amounts are whole FCFA. These give their display texts everywhere in the application.

// The number in decimal, a leading "-" when negative, digits grouped by three from the right
// with one ordinary space: 1234567 gives "1 234 567", -1234 gives "-1 234".
QString formatNumber(qint64 value);

// formatNumber followed by " FCFA": "3 000 FCFA".
QString formatAmount(qint64 value);

// An amount read from a stored record, where it may be an integer or a real of any size:
// truncated toward zero to whole FCFA (1234.9 gives "1 234", -1234.6 gives "-1 234", 999.99
// gives "999") and grouped as formatNumber does. Nothing when `value` is not a number.
std::optional<QString> formatNumber(const Json &value);

// formatNumber(value) followed by " FCFA"; nothing when `value` is not a number.
std::optional<QString> formatAmount(const Json &value);
