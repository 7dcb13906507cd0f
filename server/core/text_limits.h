#pragma once

#include <cstddef>
#include <string>

// The longest free text the server stores (a name, an address, an article's code, ...), in
// characters: a generous bound for what a person types, so that no record, and no page of
// records, grows without limit.
inline constexpr std::size_t maxTextCharacters = 300;

// The number of characters of a UTF-8 text (a byte that is not UTF-8 counts as one).
std::size_t characterCount(const std::string &text);

// The French refusal of a text longer than maxTextCharacters, after `what` ("le nom").
std::string tooLongMessage(const std::string &what);

// True when the text is valid UTF-8 of at most `maxCharacters` characters, none of them a
// control, format (bidirectional overrides, zero-width characters), private, unassigned or
// line-breaking character: a line that prints as it reads.
bool isPrintableLine(const std::string &text, std::size_t maxCharacters);
