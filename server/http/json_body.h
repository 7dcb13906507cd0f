#pragma once

#include "core/json.h"
#include "http/http_message.h"

#include <optional>

// The request's body as a JSON object. On a body that is not a JSON object (a NUL byte anywhere
// included), answers 400 with a JSON error and gives nothing; on one nested more than 32 levels
// deep, 422.
std::optional<Json> readJsonObject(const HttpRequest &request, HttpResponse &response);
