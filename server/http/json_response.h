#pragma once

#include "core/json.h"
#include "http/http_message.h"

#include <string>
#include <vector>

// Writes `body` as the UTF-8 JSON answer with the given status.
void sendJson(HttpResponse &response, int status, const Json &body);

// Every refusal: {"error": message}, message in French.
void sendError(HttpResponse &response, int status, const std::string &message);

// A validation refusal: 422 {"error": {"message": ..., "details": [...]}}.
void sendValidationError(HttpResponse &response, const std::string &message,
                         const std::vector<std::string> &details);

// The French text for a refusal that no handler worded (unknown route, oversized body, ...).
std::string defaultErrorMessage(int status);
