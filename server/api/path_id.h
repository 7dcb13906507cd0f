#pragma once

#include "http/router.h"

#include <cstdint>
#include <optional>
#include <string>

// The "{id}" of a path as a positive integer; nothing for any other text, which the caller
// answers exactly like an id that does not exist.
std::optional<std::int64_t> pathId(const PathParams &params);
