#pragma once

#include "api/wire.h"
#include "fuzz_support.h"

#include <string_view>

// An answer of the server as the client's targets read it from their input: the first line is
// the value of the Content-Type header (an empty line: no such header), the rest is the body.
inline HttpResponse serverAnswer(int status, std::string_view input)
{
    const auto [contentType, body] = firstLine(input);
    HttpResponse response;
    response.statusCode = status;
    if (!contentType.empty())
        response.headers.append({QByteArrayLiteral("Content-Type"),
                                 QByteArray(contentType.data(), qsizetype(contentType.size()))});
    response.body = QByteArray(body.data(), qsizetype(body.size()));
    return response;
}
