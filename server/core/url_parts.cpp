/*
 * Cuts a URL into its parts by position alone, without decoding or checking them; the port stays
 * text until portNumber is asked for its value. splitUrl first isolates the authority, then takes
 * off the user info, then the host, and what remains is the port.
 */
#include "core/url_parts.h"

std::optional<UrlParts> splitUrl(std::string_view url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = std::string(url.substr(0, schemeEnd));
    const auto start = schemeEnd + 3;
    const auto end = url.find_first_of("/?#", start);
    // With no delimiter, npos as the count takes everything to the end.
    std::string_view authority =
        url.substr(start, end == std::string_view::npos ? end : end - start);
    parts.path = end == std::string_view::npos ? std::string() : std::string(url.substr(end));
    // User info goes first since it may hold a colon: "u:p@h:81" leaves "h:81".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        parts.hasUserInfo = true;
        authority.remove_prefix(at + 1);
    }
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        parts.host = std::string(authority.substr(1, close - 1));
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return std::nullopt;
    } else {
        const auto colon = authority.find(':');
        parts.host = std::string(authority.substr(0, colon));
        // rest keeps its colon, so "h:" gives an empty port and "h" gives none.
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (!rest.empty())
        parts.port = std::string(rest.substr(1));
    return parts;
}

std::optional<int> portNumber(std::string_view text)
{
    // Five digits at most keep stoi within int; "00080" gives 80.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos)
        return std::nullopt;
    const int number = std::stoi(std::string(text));
    if (number < 1 || number > 65535)
        return std::nullopt;
    return number;
}
