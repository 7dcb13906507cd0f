/*
 * Brings invoice codes to one upper-case form, so that codes differing by case, or by dashes in a
 * confirmation, compare equal.
 */
#include "invoicing/dgi_code.h"

#include <algorithm>

namespace {

constexpr std::size_t codeLength = 24;

bool isAsciiAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string canonicalCode(std::string_view code)
{
    std::string canonical(code);
    for (char &c : canonical)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return canonical;
}

std::optional<std::string> confirmationCode(std::string_view code)
{
    std::string compact;
    for (const char c : code)
        if (c != '-')
            compact += c;
    // The length is counted without dashes: six groups of four joined by five dashes pass, 23
    // characters do not.
    if (compact.size() != codeLength
        || !std::all_of(compact.begin(), compact.end(), isAsciiAlphanumeric))
        return std::nullopt;
    return canonicalCode(compact);
}
