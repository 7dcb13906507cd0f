#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Seconds since the Unix epoch, from the system clock.
std::int64_t nowSeconds();

// The given instant as ISO 8601 UTC with seconds, e.g. "2024-03-05T09:07:44Z".
std::string isoUtc(std::int64_t epochSeconds);

// The current instant as isoUtc.
std::string nowIsoUtc();

// The given instant in the compact ISO 8601 form that sorts as it reads, for file names, e.g.
// "20240305T090744Z".
std::string compactUtc(std::int64_t epochSeconds);

// The instant of a compactUtc text; nothing when the text is not one.
std::optional<std::int64_t> parseCompactUtc(std::string_view text);
