#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

// What every fuzz target shares: how it states a property and how it cuts its input.

// Stops the run when a property does not hold, naming it, so that libFuzzer keeps the input.
inline void require(bool holds, const char *property)
{
    if (holds)
        return;
    std::fprintf(stderr, "Property violated: %s\n", property);
    __builtin_trap();
}

// The input as text.
inline std::string_view inputText(const std::uint8_t *data, std::size_t size)
{
    return {reinterpret_cast<const char *>(data), size};
}

// The first line of `text` (without its "\n") and what follows it; the whole text and nothing
// when there is no line break.
inline std::pair<std::string_view, std::string_view> firstLine(std::string_view text)
{
    const auto end = text.find('\n');
    if (end == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, end), text.substr(end + 1)};
}

// The leading decimal number of `text` (an optional "-" then at most 9 digits), 0 without one.
inline int leadingNumber(std::string_view text)
{
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    at += negative ? 1 : 0;
    int value = 0;
    for (int digits = 0; at < text.size() && digits < 9 && text[at] >= '0' && text[at] <= '9';
         ++at, ++digits)
        value = value * 10 + (text[at] - '0');
    return negative ? -value : value;
}

// True when the bytes are UTF-8, which a JSON writer takes as they are.
inline bool isUtf8(std::string_view text)
{
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::type_error &) {
        return false;
    }
}
