/*
 * Decides whether a login attempt may start and what its outcome does to the account.
 * ThrottleEntry holds the rule and takes the time as an argument; MemoryLoginThrottle supplies a
 * steady clock, a mutex and a map of entries. An attempt that begin() lets through stays in
 * `pending` until finish() turns it into a failure or a reset, so each such begin() needs one
 * finish().
 */
#include "security/login_throttle.h"

#include <algorithm>

namespace {

constexpr std::size_t entriesBeforeCleanup = 10000;

std::int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::optional<std::chrono::seconds> ThrottleEntry::begin(std::int64_t now,
                                                         const LoginThrottle::Policy &policy)
{
    if (lockedUntil > now) {
        const auto left =
            std::chrono::ceil<std::chrono::seconds>(std::chrono::milliseconds(lockedUntil - now));
        return std::max(left, std::chrono::seconds{1});
    }
    // With 5 allowed, 3 failures and 2 attempts still pending refuse a sixth guess, though no lock
    // is set yet.
    if (failures + pending >= policy.allowedFailures)
        return std::chrono::seconds{1};
    ++pending;
    return std::nullopt;
}

void ThrottleEntry::finish(bool succeeded, std::int64_t now, const LoginThrottle::Policy &policy)
{
    // The count can already be zero here: SharedLoginThrottle drops attempts that it takes for
    // abandoned.
    if (pending > 0)
        --pending;
    if (succeeded) {
        failures = 0;
        locks = 0;
        return;
    }
    ++failures;
    if (failures < policy.allowedFailures)
        return;
    // With the default policy the locks last 30, 60, 120, 240 and 480 seconds, then 900, because
    // 960 exceeds maxLock. Capping the shift at 10 keeps the multiplication from overflowing as
    // `locks` grows.
    const auto duration = policy.lockDuration * (1LL << std::min(locks, 10));
    lockedUntil = now
        + std::chrono::duration_cast<std::chrono::milliseconds>(
              std::min<std::chrono::seconds>(duration, policy.maxLock))
              .count();
    ++locks;
    // The next failure after the lock runs out locks the account again.
    failures = policy.allowedFailures - 1;
}

MemoryLoginThrottle::MemoryLoginThrottle() : MemoryLoginThrottle(Policy{}) {}

MemoryLoginThrottle::MemoryLoginThrottle(Policy policy) : m_policy(policy) {}

std::optional<std::chrono::seconds> MemoryLoginThrottle::begin(const std::string &account)
{
    std::lock_guard lock(m_mutex);
    const auto now = steadyMilliseconds();
    // Runs before the lookup, so the entry used below cannot be erased by it.
    if (m_entries.size() >= entriesBeforeCleanup)
        forgetIdleEntries(now);
    return m_entries[account].begin(now, m_policy);
}

void MemoryLoginThrottle::finish(const std::string &account, bool succeeded)
{
    std::lock_guard lock(m_mutex);
    m_entries[account].finish(succeeded, steadyMilliseconds(), m_policy);
}

// The caller must hold m_mutex.
void MemoryLoginThrottle::forgetIdleEntries(std::int64_t now)
{
    std::erase_if(m_entries, [now](const auto &item) { return item.second.idle(now); });
}
