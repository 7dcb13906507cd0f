#pragma once

#include <optional>
#include <string>
#include <string_view>

// The parts of an absolute URL, "scheme://[userinfo@]host[:port][path]", as written.
struct UrlParts
{
    std::string scheme; // before "://"
    bool hasUserInfo = false;
    std::string host;                // without the brackets of an IPv6 address; may be empty
    std::optional<std::string> port; // after ":", when there is one (possibly empty)
    std::string path;                // from the first "/", "?" or "#" after the host
};

// Nothing when the text has no "://" or an IPv6 address without its closing bracket.
std::optional<UrlParts> splitUrl(std::string_view url);

// The number of a port written in decimal, from 1 to 65535; nothing for anything else.
std::optional<int> portNumber(std::string_view text);
