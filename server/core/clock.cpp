/*
 * Converts between epoch seconds and two fixed UTC texts, each built by formatUtc; compactFormat
 * serves both writing and parsing, so the two directions stay in step.
 */
#include "core/clock.h"

#include <chrono>
#include <ctime>

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

std::string formatUtc(std::int64_t epochSeconds, const char *format)
{
    const std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

constexpr const char *compactFormat = "%Y%m%dT%H%M%SZ";

} // namespace

std::string isoUtc(std::int64_t epochSeconds)
{
    return formatUtc(epochSeconds, "%Y-%m-%dT%H:%M:%SZ");
}

std::string compactUtc(std::int64_t epochSeconds) { return formatUtc(epochSeconds, compactFormat); }

std::optional<std::int64_t> parseCompactUtc(std::string_view text)
{
    // strptime needs a terminating NUL, which a string_view does not promise.
    const std::string copy(text);
    std::tm parts{};
    const char *end = strptime(copy.c_str(), compactFormat, &parts);
    // The size is checked too because strptime also takes fields with fewer digits:
    // "2024035T090744Z" has 15 characters and is refused.
    if (copy.size() != 16 || !end || *end != '\0')
        return std::nullopt;
    // timegm reads the fields as UTC; mktime would apply the local zone.
    return static_cast<std::int64_t>(timegm(&parts));
}

std::string nowIsoUtc() { return isoUtc(nowSeconds()); }
