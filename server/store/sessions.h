#pragma once

#include <cstdint>
#include <optional>
#include <string>

class Connection;

struct Session
{
    std::int64_t userId = 0;
    std::int64_t companyId = 0;
};

// Bearer sessions, kept by the digest of their token only.
class SessionRepository
{
public:
    explicit SessionRepository(Connection &connection) : m_db(connection) {}

    void add(const std::string &tokenDigest, std::int64_t userId, std::int64_t expiresAt);
    // The session of a digest that has not expired at `now`.
    std::optional<Session> find(const std::string &tokenDigest, std::int64_t now);
    void removeExpired(std::int64_t now);
    void removeForUser(std::int64_t userId);

private:
    Connection &m_db;
};
