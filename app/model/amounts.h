#pragma once

#include <QString>
#include <QtGlobal>

// Amounts are whole FCFA. These give their display texts everywhere in the application.

// The number in decimal, a leading "-" when negative, digits grouped by three from the right
// with one ordinary space: 1234567 gives "1 234 567", -1234 gives "-1 234".
QString formatNumber(qint64 value);

// formatNumber followed by " FCFA": "3 000 FCFA".
QString formatAmount(qint64 value);
