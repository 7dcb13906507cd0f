#include "core/local_dates.h"

#include "core/clock.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The digits of text[from, from + count) as a number; -1 when one of them is not a digit.
int digits(std::string_view text, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The local midnight that begins the day, with the day's fields normalised by mktime (so that
// day 32 is the first of the next month).
std::string localMidnight(int year, int month, int day)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_isdst = -1; // the zone's rule for that day decides
    return isoUtc(static_cast<std::int64_t>(std::mktime(&parts)));
}

} // namespace

bool isKnownTimeZone(const std::string &name)
{
    // A name is a path under the zone database: no way out of it, nothing but a zone's letters.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos)
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-'
            && c != '+')
            return false;
    const char *folder = std::getenv("TZDIR");
    const std::filesystem::path database = folder && *folder ? folder : "/usr/share/zoneinfo";
    std::error_code error;
    return std::filesystem::is_regular_file(database / name, error);
}

void useTimeZone(const std::string &name)
{
    ::setenv("TZ", name.c_str(), 1);
    ::tzset();
}

std::optional<LocalDate> parseLocalDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const LocalDate date{digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)};
    if (date.year < 1970 || date.year > 9998 || date.month < 1 || date.month > 12 || date.day < 1
        || date.day > daysInMonth(date.year, date.month))
        return std::nullopt;
    return date;
}

std::string localDateText(const LocalDate &date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string startOfLocalDay(const LocalDate &date)
{
    return localMidnight(date.year, date.month, date.day);
}

std::string endOfLocalDay(const LocalDate &date)
{
    return localMidnight(date.year, date.month, date.day + 1);
}

std::string localDateTimeText(const std::string &isoUtcInstant)
{
    std::tm parts{};
    const char *end = ::strptime(isoUtcInstant.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (!end || *end != '\0')
        return {};
    const std::time_t instant = ::timegm(&parts);
    std::tm local{};
    ::localtime_r(&instant, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &local);
    return text;
}
