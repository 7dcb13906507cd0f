/*
 * Reads the "id" of a path strictly, as a whole decimal number above zero.
 */
#include "api/path_id.h"

#include <charconv>

std::optional<std::int64_t> pathId(const PathParams &params)
{
    const auto found = params.find("id");
    if (found == params.end())
        return std::nullopt;
    const std::string &text = found->second;
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // "12a" stops before the end, "0" and "-3" are not positive, and an empty or overflowing text
    // sets the error.
    if (error != std::errc() || end != text.data() + text.size() || id <= 0 || text[0] == '+')
        return std::nullopt;
    return id;
}
