#pragma once

#include <map>
#include <string>
#include <string_view>

// How the target of a request line is read: the path and the query's parameters, each with its
// "%XX" sequences decoded.

// `text` with every "%XX" sequence decoded (a malformed one is kept as it is); "+" is read as
// a space when `plusIsSpace`, as it is in a query.
std::string percentDecoded(std::string_view text, bool plusIsSpace);

// The parameters of a query ("a=1&b=&c"), names and values decoded; a parameter without "="
// has an empty value, and empty pairs ("a=1&&b=2") are skipped.
std::multimap<std::string, std::string> queryParams(std::string_view query);
