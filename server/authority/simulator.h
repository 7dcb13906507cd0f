#pragma once

#include "authority/authority.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>

class Database;

// A stand-in for the tax authority that applies the documented rules of tax_rules.h, holds
// each submission pending for `pendingLifetime`, and on confirmation hands out security
// elements: a 24-character MECeF/DGI code, counters such as "12/57 FV" (this type / every
// type, per seller), a NIM, the date-time "dd/MM/yyyy HH:mm:ss" (UTC) and the QR code text
// "F;nim;code;ifu;yyyyMMddHHmmss". With a seed, the identifiers it draws are repeatable.
class Simulator : public Authority
{
public:
    struct Options
    {
        std::chrono::seconds pendingLifetime{300};
        std::optional<std::uint64_t> seed;
    };

    Simulator(Database &database, Options options);

    AuthorityAnswer submit(const Json &request) override;
    AuthorityAnswer confirm(const std::string &uid) override;
    AuthorityAnswer cancel(const std::string &uid) override;

    // The state of a request for the test bench: "pending", "expired", "confirmed",
    // "cancelled", or nothing when the uid is unknown.
    std::optional<std::string> state(const std::string &uid);

    // The NIM (number of the invoicing module) the simulator gives a seller.
    static std::string nimFor(const std::string &ifu);

private:
    std::string draw(std::size_t length, std::string_view alphabet);

    Database &m_database;
    Options m_options;
    std::mutex m_randomMutex;
    std::mt19937_64 m_random;
};
