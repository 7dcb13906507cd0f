#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

// argon2id through libsodium's crypto_pwhash_str: the stored text carries its own salt and
// cost, so a hash made with one cost still verifies after the cost changes.
class PasswordHasher
{
public:
    struct Cost
    {
        unsigned long long operations;
        std::size_t memoryBytes;
    };

    // libsodium's interactive cost: about 64 MiB and a few tenths of a second.
    static Cost standardCost();
    // A very cheap cost for test runs only (see --insecure-fast-hashing-for-tests).
    static Cost testCost();

    explicit PasswordHasher(Cost cost = standardCost());

    std::string hash(std::string_view password) const;
    bool verify(std::string_view storedHash, std::string_view password) const;
    // Spends the time of one verification without any account, so that an unknown e-mail
    // costs as long as a wrong password.
    void verifyNothing(std::string_view password) const;

private:
    Cost m_cost;
    // Made on first use: the subcommands that never verify do not pay for it.
    mutable std::once_flag m_decoyMade;
    mutable std::string m_decoy;
};

// Initialises libsodium once; throws when it cannot.
void initialiseSodium();
