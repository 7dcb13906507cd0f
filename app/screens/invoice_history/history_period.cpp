/*
 * Turns a choice of period into its label and its dates, and writes a period as screen text or as
 * part of a file name.
 */
#include "screens/invoice_history/history_period.h"

QString periodChoiceLabel(PeriodChoice choice)
{
    switch (choice) {
    case PeriodChoice::allDates: return QStringLiteral("Toutes les dates");
    case PeriodChoice::thisMonth: return QStringLiteral("Ce mois-ci");
    case PeriodChoice::lastMonth: return QStringLiteral("Mois dernier");
    case PeriodChoice::chosen: break;
    }
    // PeriodChoice::chosen leaves the switch and gets its label here.
    return QStringLiteral("Période…");
}

std::optional<DatePeriod> periodOf(PeriodChoice choice, QDate today)
{
    if (choice != PeriodChoice::thisMonth && choice != PeriodChoice::lastMonth)
        return std::nullopt;
    QDate first(today.year(), today.month(), 1);
    if (choice == PeriodChoice::lastMonth)
        first = first.addMonths(-1);
    // The month is stepped from its first day, so its length never matters: for 2024-03-31 and
    // lastMonth, 1 March becomes 1 February, and 1 March less a day gives 29 February.
    return DatePeriod{first, first.addMonths(1).addDays(-1)};
}

QString periodText(const DatePeriod &period)
{
    const QString format = QStringLiteral("dd/MM/yyyy");
    return QStringLiteral("Du %1 au %2")
        .arg(period.from.toString(format), period.to.toString(format));
}

QString periodFileName(const QString &stem, const std::optional<DatePeriod> &period,
                       const QString &suffix)
{
    if (!period)
        return stem + QLatin1Char('.') + suffix;
    return QStringLiteral("%1_%2_%3.%4")
        .arg(stem, period->from.toString(Qt::ISODate), period->to.toString(Qt::ISODate), suffix);
}
