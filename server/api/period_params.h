#pragma once

#include "core/local_dates.h"
#include "http/http_message.h"

#include <optional>
#include <string>
#include <variant>

// A period of local days, both ends included; an end left open when its parameter is absent or
// empty.
struct Period
{
    std::optional<LocalDate> from;
    std::optional<LocalDate> to;

    // The instants that bound it, ISO 8601 UTC: its first (included) and the one after its last
    // (excluded); nothing for an open end.
    std::optional<std::string> start() const;
    std::optional<std::string> end() const;
};

// The period of the query parameters "from" and "to" (YYYY-MM-DD), or the French message of a
// 400 when one is malformed or "from" comes after "to".
std::variant<Period, std::string> periodParams(const HttpRequest &request);
