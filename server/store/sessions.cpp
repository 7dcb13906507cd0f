#include "store/sessions.h"

#include "store/database.h"

void SessionRepository::add(const std::string &tokenDigest, std::int64_t userId,
                            std::int64_t expiresAt)
{
    m_db.prepare("INSERT INTO sessions (token_digest, user_id, expires_at) VALUES (?, ?, ?)")
        .bind(1, tokenDigest)
        .bind(2, userId)
        .bind(3, expiresAt)
        .run();
}

std::optional<Session> SessionRepository::find(const std::string &tokenDigest, std::int64_t now)
{
    auto row = m_db.prepare(
        "SELECT s.user_id, u.company_id FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.token_digest = ? AND s.expires_at > ?");
    row.bind(1, tokenDigest).bind(2, now);
    if (!row.step())
        return std::nullopt;
    return Session{row.int64(0), row.int64(1)};
}

void SessionRepository::removeExpired(std::int64_t now)
{
    m_db.prepare("DELETE FROM sessions WHERE expires_at <= ?").bind(1, now).run();
}

void SessionRepository::removeForUser(std::int64_t userId)
{
    m_db.prepare("DELETE FROM sessions WHERE user_id = ?").bind(1, userId).run();
}
