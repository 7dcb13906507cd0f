#pragma once

#include <cstdint>
#include <string>

// Seconds since the Unix epoch, from the system clock.
std::int64_t nowSeconds();

// The given instant as ISO 8601 UTC with seconds, e.g. "2024-03-05T09:07:44Z".
std::string isoUtc(std::int64_t epochSeconds);

// The current instant as isoUtc.
std::string nowIsoUtc();
