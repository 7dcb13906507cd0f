#pragma once

#include <string>

// True when the text can be an idempotency key: 1 to 255 visible ASCII characters.
bool isValidIdempotencyKey(const std::string &key);
