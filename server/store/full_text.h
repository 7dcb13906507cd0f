#pragma once

#include <cstddef>
#include <string>

// The shortest text that a trigram index can find; shorter ones are looked for row by row.
inline constexpr std::size_t shortestTrigramSearch = 3;

// The text as one quoted phrase of an FTS5 query, so that nothing in it is read as syntax.
std::string quotedPhrase(const std::string &text);

// An FTS5 query, for a trigram index without positions, that every text holding `text` (valid
// UTF-8 of at least three characters) matches: a few of its trigrams, each quoted, which cover
// it from end to end. A text that holds them all but not `text` matches as well: check it after.
std::string coveringTrigrams(const std::string &text);

// A LIKE pattern of PostgreSQL that every text holding `text` matches, and no other: its
// wildcards and escape character taken literally.
std::string likeContaining(const std::string &text);
