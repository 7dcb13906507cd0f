#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Dates as the users of the server read them: calendar days in the server's time zone, which is
// the machine's unless useTimeZone() names another. Instants are stored as ISO 8601 UTC texts
// ("2024-03-05T09:07:44Z"), which sort as they follow one another.

struct LocalDate
{
    int year = 0;
    int month = 0;
    int day = 0;

    auto operator<=>(const LocalDate &) const = default;
};

// True when the IANA time zone (such as "Africa/Porto-Novo") is known on this machine.
bool isKnownTimeZone(const std::string &name);

// From now on, local dates are those of the named zone. Call it before any other thread starts:
// it sets the process's TZ.
void useTimeZone(const std::string &name);

// A date written "YYYY-MM-DD" that exists in the calendar, from 1970 to 9998; nothing otherwise.
std::optional<LocalDate> parseLocalDate(std::string_view text);

// "YYYY-MM-DD".
std::string localDateText(const LocalDate &date);

// The instant at which the local day begins, as ISO 8601 UTC.
std::string startOfLocalDay(const LocalDate &date);

// The instant at which the day after the local day begins (the end of the day, excluded).
std::string endOfLocalDay(const LocalDate &date);

// An ISO 8601 UTC instant as the local "dd/MM/yyyy HH:mm"; an empty text when it is not such an
// instant.
std::string localDateTimeText(const std::string &isoUtcInstant);
