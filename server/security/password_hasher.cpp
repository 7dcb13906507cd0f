/*
 * Hashes and checks passwords with libsodium, which the constructor initialises before any other
 * method can run. hash() gives the self-describing text that verify() reads back, and
 * verifyNothing() runs verify() against a decoy made at the same cost.
 */
#include "security/password_hasher.h"

#include <sodium.h>
#include <stdexcept>

void initialiseSodium()
{
    // sodium_init() gives 1 when the library is already initialised, so only a negative result is
    // a failure and repeated calls do no harm.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

PasswordHasher::Cost PasswordHasher::standardCost()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHasher::Cost PasswordHasher::testCost() { return {crypto_pwhash_OPSLIMIT_MIN, 8192}; }

PasswordHasher::PasswordHasher(Cost cost) : m_cost(cost) { initialiseSodium(); }

std::string PasswordHasher::hash(std::string_view password) const
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), m_cost.operations,
                              m_cost.memoryBytes, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool PasswordHasher::verify(std::string_view storedHash, std::string_view password) const
{
    // libsodium expects a null-terminated string, which a string_view does not promise.
    std::string stored(storedHash);
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verifyNothing(std::string_view password) const
{
    // Concurrent first callers wait for one decoy. If hash() throws, the flag stays unset and the
    // next call tries again.
    std::call_once(m_decoyMade, [this] {
        char random[32];
        randombytes_buf(random, sizeof random);
        m_decoy = hash(std::string_view(random, sizeof random));
    });
    (void)verify(m_decoy, password);
}
