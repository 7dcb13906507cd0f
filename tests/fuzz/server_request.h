#pragma once

#include "http/json_body.h"

#include <optional>
#include <string>
#include <string_view>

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
