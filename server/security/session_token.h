#pragma once

#include <string>
#include <string_view>

// A new bearer token: 32 random bytes (256 bits) in URL-safe base64 without padding.
std::string newSessionToken();

// What the database keeps of a token: the hex SHA-256 of its text. The token itself is never
// stored, so a copy of the database does not let anyone in.
std::string tokenDigest(std::string_view token);

// The hex SHA-256 of a text.
std::string sha256Hex(std::string_view text);

// Random text of the given length from an alphabet without look-alike characters.
std::string newPassword(std::size_t length = 16);
