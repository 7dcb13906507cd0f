#pragma once

#include <cstddef>
#include <string>

// The shortest text that a trigram index can find; shorter ones are looked for row by row.
inline constexpr std::size_t shortestTrigramSearch = 3;

// The text as one quoted phrase of an FTS5 query, so that nothing in it is read as syntax.
std::string quotedPhrase(const std::string &text);
