#pragma once

#include <optional>
#include <string>
#include <string_view>

// MECeF/DGI codes: 24 upper-case letters and digits, as the authority writes them.

// The code as the authority writes it: ASCII letters in upper case, so that a code typed in
// another case names the same invoice.
std::string canonicalCode(std::string_view code);

// A code read from the authority's confirmation: the dashes it may add removed and letters in
// upper case; nothing when what remains is not 24 letters and digits.
std::optional<std::string> confirmationCode(std::string_view code);
