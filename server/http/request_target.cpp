/*
 * Decodes the escaped parts of a request target, cutting a query into pairs before it decodes
 * their names and values.
 */
#include "http/request_target.h"

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentDecoded(std::string_view text, bool plusIsSpace)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text: "%41" gives "A", while "%4" at the end or "%zz" is
        // copied unchanged.
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
            && hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            decoded += ' ';
        } else {
            decoded += c;
        }
    }
    return decoded;
}

std::multimap<std::string, std::string> queryParams(std::string_view query)
{
    std::multimap<std::string, std::string> params;
    while (!query.empty()) {
        const auto end = query.find('&');
        const auto pair = query.substr(0, end);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            // Cutting comes before decoding, so an encoded "%26" or "%3D" stays part of its name
            // or value.
            params.emplace(percentDecoded(pair.substr(0, equals), true),
                           equals == std::string_view::npos
                               ? std::string()
                               : percentDecoded(pair.substr(equals + 1), true));
        }
        // Needed before the line below: npos + 1 wraps to 0, nothing would be removed and the loop
        // would not end.
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return params;
}
