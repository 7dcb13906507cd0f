/*
 * Reads ISO 8601 text in two stages, a pattern for the shape and then Qt's validity checks for the
 * ranges, and brings the result to local time. formatDate goes through the same reader, so a
 * stored UTC time is printed in local time.
 */
#include "model/date_text.h"

#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> readIsoDateTime(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2}))"
        R"((?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    // The fraction is read to the millisecond; shorter ones count as written (".5" is 500 ms).
    const QString fraction = (match.captured(7) + QStringLiteral("00")).left(3);
    // Groups that took no part in the match convert to 0, so "10:07" gets second 0. Extra fraction
    // digits are cut, not rounded: ".1239" gives 123 ms.
    const QTime time = match.hasCaptured(4)
        ? QTime(number(4), number(5), number(6), match.hasCaptured(7) ? fraction.toInt() : 0)
        : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const QStringView zone = match.capturedView(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSeconds = 0;
    if (zone != u"Z") {
        const QStringView digits = zone.mid(1);
        const int hours = digits.left(2).toInt();
        const QStringView rest = digits.mid(2);
        // Taking the last two characters skips the optional colon: "+0530" and "+05:30" both give
        // 30 minutes, hence 19800 seconds.
        const int minutes = rest.isEmpty() ? 0 : rest.right(2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.front() == u'-' ? -1 : 1);
    }
    // QTimeZone accepts a narrower range than the check above, so "+23:00" gets this far and is
    // refused here.
    const QTimeZone timeZone(offsetSeconds);
    if (!timeZone.isValid())
        return std::nullopt;
    return QDateTime(date, time, timeZone).toLocalTime();
}

QString formatDate(const Json &value)
{
    const std::optional<QDateTime> read = value.is_string()
        ? readIsoDateTime(fromUtf8(value.get_ref<const std::string &>()))
        : std::nullopt;
    if (!read || !read->isValid())
        return QStringLiteral("Date inconnue");
    const QDate date = read->date();
    const QTime time = read->time();
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year())
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}
