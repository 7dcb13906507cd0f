/*
 * Makes random tokens and passwords from libsodium's generator, and the digests under which tokens
 * are looked up. Both generators initialise the library themselves, so callers need no set-up
 * first.
 */
#include "security/session_token.h"

#include "security/password_hasher.h"

#include <sodium.h>

std::string newSessionToken()
{
    initialiseSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // 32 bytes encode to 43 characters, plus one for the null.
    char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(bytes, sizeof bytes);
    return text;
}

std::string tokenDigest(std::string_view token) { return sha256Hex(token); }

std::string sha256Hex(std::string_view text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    // Two hex digits for each of the 32 bytes, plus the null.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string newPassword(std::size_t length)
{
    initialiseSodium();
    static constexpr std::string_view alphabet =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string password;
    password.reserve(length);
    // randombytes_uniform() picks each of the 57 characters with equal chance, where a plain
    // remainder would favour some. The default 16 characters give about 93 bits.
    for (std::size_t i = 0; i < length; ++i)
        password += alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return password;
}
