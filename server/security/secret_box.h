#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Seals secrets (the authority access tokens) before they go into the database, with
// libsodium's secretbox and a random key kept in its own owner-only file. A copy of the
// database alone does not reveal them.
class SecretBox
{
public:
    // Reads the key file, creating it with a new random key when it does not exist.
    explicit SecretBox(const std::filesystem::path &keyFile);
    ~SecretBox();

    std::string seal(std::string_view secret) const;
    // Throws when the text was not sealed with this key.
    std::string open(std::string_view sealed) const;

private:
    unsigned char m_key[32];
};
