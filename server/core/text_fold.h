#pragma once

#include <string>
#include <string_view>

// The form of a text used for searching: case folded, accents and other combining marks
// removed, so that "Épicerie", "epicerie" and "ÉPICERIE" all give "epicerie".
// Bytes that are not valid UTF-8, and NUL characters, are dropped rather than failing the
// search.
std::string foldForSearch(std::string_view text);
