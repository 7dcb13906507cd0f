/*
 * Applies the ThrottleEntry rule to rows in the database instead of entries in memory. begin() and
 * finish() each pass a small change to update(), which loads the account's row, applies the change
 * and stores the result in one transaction. Only the counts, the lock time and the time of the
 * last write persist between calls.
 */
#include "security/shared_login_throttle.h"

#include "store/database.h"

namespace {

// How long an attempt begun counts before its process is taken for dead.
constexpr std::int64_t abandonedAttemptMs = 60'000;

// The wall clock, because these times are stored and compared by other processes; a steady clock's
// starting point means nothing outside its own machine.
std::int64_t wallMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

SharedLoginThrottle::SharedLoginThrottle(Database &database, Policy policy)
    : m_database(database), m_policy(policy)
{}

// The return type is deduced, so this definition must stay above begin() and finish(), which use
// it.
template<typename Change>
auto SharedLoginThrottle::update(const std::string &account, Change change)
{
    const auto now = wallMilliseconds();
    auto connection = m_database.connection();
    Transaction transaction(*connection);
    transaction.hold("login " + account);
    // An account without a row starts from these zero defaults.
    ThrottleEntry entry;
    auto row = connection->prepare("SELECT failures, pending, locks, locked_until, touched_at "
                                   "FROM login_attempts WHERE account = ?");
    row.bind(1, account);
    if (row.step()) {
        entry.failures = static_cast<int>(row.int64(0));
        entry.pending = static_cast<int>(row.int64(1));
        entry.locks = static_cast<int>(row.int64(2));
        entry.lockedUntil = row.int64(3);
        // The row has one time for all its attempts, so they are dropped together: at 60,000 ms
        // since the last write they still count, at 60,001 they do not.
        if (now - row.int64(4) > abandonedAttemptMs)
            entry.pending = 0;
    }
    const auto result = change(entry, now);
    // idle() does not look at `failures`, so it is tested here as well; otherwise the first few
    // failures would be deleted before they could add up to a lock.
    if (entry.idle(now) && entry.failures == 0)
        connection->prepare("DELETE FROM login_attempts WHERE account = ?").bind(1, account).run();
    else
        connection
            ->prepare(
                "INSERT INTO login_attempts (account, failures, pending, locks, locked_until, "
                "touched_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (account) DO UPDATE "
                "SET failures = ?2, pending = ?3, locks = ?4, locked_until = ?5, "
                "touched_at = ?6")
            .bind(1, account)
            .bind(2, std::int64_t{entry.failures})
            .bind(3, std::int64_t{entry.pending})
            .bind(4, std::int64_t{entry.locks})
            .bind(5, entry.lockedUntil)
            .bind(6, now)
            .run();
    transaction.commit();
    return result;
}

std::optional<std::chrono::seconds> SharedLoginThrottle::begin(const std::string &account)
{
    return update(account, [this](ThrottleEntry &entry, std::int64_t now) {
        return entry.begin(now, m_policy);
    });
}

void SharedLoginThrottle::finish(const std::string &account, bool succeeded)
{
    update(account, [this, succeeded](ThrottleEntry &entry, std::int64_t now) {
        entry.finish(succeeded, now, m_policy);
        // update() stores the result in a variable, so the change cannot return void; the value is
        // ignored.
        return 0;
    });
}
