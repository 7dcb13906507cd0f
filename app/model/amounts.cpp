#include "model/amounts.h"

#include <cmath>

namespace {

// `plain` (an optional "-" then decimal digits) with its digits grouped by three.
QString groupDigits(const QString &plain)
{
    const qsizetype signLength = plain.startsWith(u'-') ? 1 : 0;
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

} // namespace

QString formatNumber(qint64 value)
{
    // QString::number writes the minimum 64-bit value correctly, which negating it would not.
    return groupDigits(QString::number(value));
}

QString formatAmount(qint64 value) { return formatNumber(value) + QStringLiteral(" FCFA"); }

std::optional<QString> formatNumber(const Json &value)
{
    if (value.is_number_integer())
        return groupDigits(QString::fromStdString(value.dump()));
    if (!value.is_number_float())
        return std::nullopt;
    const double whole = std::trunc(value.get<double>());
    // A real between -1 and 1 truncates to zero, written without its sign. Any other whole
    // double is written with all its digits, since every digit of it is exact.
    if (whole == 0 || !std::isfinite(whole))
        return QStringLiteral("0");
    return groupDigits(QString::number(whole, 'f', 0));
}

std::optional<QString> formatAmount(const Json &value)
{
    std::optional<QString> number = formatNumber(value);
    if (number)
        *number += QStringLiteral(" FCFA");
    return number;
}
