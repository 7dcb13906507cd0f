#pragma once

#include "core/json.h"
#include "store/clients.h"

#include <string>
#include <variant>
#include <vector>

// Checks a client record as sent by the directory and gives its trimmed fields, or the French
// description of every problem found. The name is required; the IFU is empty or 13 digits; no
// field is longer than maxTextCharacters.
std::variant<ClientFields, std::vector<std::string>> validateClient(const Json &body);

// True when the text is exactly 13 ASCII digits.
bool isIfu(const std::string &text);

// The text without white space at either end, Unicode's spaces and invisible zero-width
// characters included, so that a text made only of them is empty.
std::string trimmed(const std::string &text);
