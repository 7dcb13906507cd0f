#include "model/amounts.h"

QString formatNumber(qint64 value)
{
    // QString::number writes the minimum 64-bit value correctly, which negating it would not.
    const QString plain = QString::number(value);
    const qsizetype signLength = value < 0 ? 1 : 0;
    const qsizetype digitCount = plain.size() - signLength;

    QString grouped = plain.left(signLength);
    grouped.reserve(plain.size() + digitCount / 3);
    for (qsizetype i = 0; i < digitCount; ++i) {
        if (i > 0 && (digitCount - i) % 3 == 0)
            grouped += u' ';
        grouped += plain[signLength + i];
    }
    return grouped;
}

QString formatAmount(qint64 value) { return formatNumber(value) + QStringLiteral(" FCFA"); }
