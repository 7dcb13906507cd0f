#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <optional>

// The request's body as a JSON object. On a body that is not a JSON object, answers 400 with a
// JSON error and gives nothing.
std::optional<nlohmann::ordered_json> readJsonObject(const httplib::Request &request,
                                                     httplib::Response &response);
