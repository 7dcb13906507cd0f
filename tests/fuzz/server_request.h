#pragma once

#include "fuzz_support.h"
#include "http/json_body.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The input as the body of a request, read as the endpoints read it.
struct ReadBody
{
    std::optional<Json> object; // nothing when the body was refused
    HttpResponse response;      // the refusal, when there is one
};

inline ReadBody readBody(std::string_view input)
{
    HttpRequest request;
    request.body = std::string(input);
    ReadBody read;
    read.object = readJsonObject(request, read.response);
    return read;
}

// The details of a 422 refusal: at least one, each a text that can be sent as it is.
inline void requireRefusalDetails(const std::vector<std::string> &problems)
{
    require(!problems.empty(), "a refusal says why");
    for (const std::string &problem : problems)
        require(!problem.empty() && isUtf8(problem), "each problem is a text");
}
