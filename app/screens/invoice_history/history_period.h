#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <optional>

// The periods that the history's choice list offers, in its order.
enum class PeriodChoice { allDates, thisMonth, lastMonth, chosen };

inline constexpr std::array<PeriodChoice, 4> allPeriodChoices{
    PeriodChoice::allDates, PeriodChoice::thisMonth, PeriodChoice::lastMonth, PeriodChoice::chosen};

// Local dates, both included.
struct DatePeriod
{
    QDate from;
    QDate to;

    bool operator==(const DatePeriod &) const = default;
};

// "Toutes les dates", "Ce mois-ci", "Mois dernier", "Période…".
QString periodChoiceLabel(PeriodChoice choice);

// The month of `today` or the one before it, from its first day to its last; nothing for all
// dates and for a chosen period, which has no dates of its own.
std::optional<DatePeriod> periodOf(PeriodChoice choice, QDate today);

// "Du 01/03/2024 au 31/03/2024".
QString periodText(const DatePeriod &period);

// A file name for what covers `period`: `stem`, "_", its first and last dates ("2024-03-01"),
// then "." and `suffix`; `stem` and `suffix` alone for all dates.
QString periodFileName(const QString &stem, const std::optional<DatePeriod> &period,
                       const QString &suffix);
