#pragma once

#include "security/login_throttle.h"

class Database;

// The counts of every process that serves one database, kept in it (table login_attempts): a
// guess sent to any process counts for all. An attempt begun by a process that died before
// finishing it stops counting after a minute.
class SharedLoginThrottle : public LoginThrottle
{
public:
    explicit SharedLoginThrottle(Database &database, Policy policy = {});

    std::optional<std::chrono::seconds> begin(const std::string &account) override;
    void finish(const std::string &account, bool succeeded) override;

private:
    // Reads the account's entry, lets `change` move it, and writes it back, as one transaction
    // that holds the account against every other process.
    template<typename Change>
    auto update(const std::string &account, Change change);

    Database &m_database;
    Policy m_policy;
};
