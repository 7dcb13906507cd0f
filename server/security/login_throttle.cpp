#include "security/login_throttle.h"

#include <algorithm>

namespace {

constexpr std::size_t entriesBeforeCleanup = 10000;

} // namespace

LoginThrottle::LoginThrottle() : LoginThrottle(Policy{}) {}

LoginThrottle::LoginThrottle(Policy policy) : m_policy(policy) {}

std::optional<std::chrono::seconds> LoginThrottle::begin(const std::string &account)
{
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    if (m_entries.size() >= entriesBeforeCleanup)
        forgetIdleEntries(now);
    auto &entry = m_entries[account];
    if (entry.lockedUntil > now) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(entry.lockedUntil - now);
        return std::max(left, std::chrono::seconds{1});
    }
    if (entry.failures + entry.pending >= m_policy.allowedFailures)
        return std::chrono::seconds{1};
    ++entry.pending;
    return std::nullopt;
}

void LoginThrottle::finish(const std::string &account, bool succeeded)
{
    std::lock_guard lock(m_mutex);
    auto &entry = m_entries[account];
    if (entry.pending > 0)
        --entry.pending;
    if (succeeded) {
        entry.failures = 0;
        entry.locks = 0;
        return;
    }
    ++entry.failures;
    if (entry.failures < m_policy.allowedFailures)
        return;
    const auto duration = m_policy.lockDuration * (1LL << std::min(entry.locks, 10));
    entry.lockedUntil = Clock::now() + std::min<std::chrono::seconds>(duration, m_policy.maxLock);
    ++entry.locks;
    // The next failure after the lock runs out locks the account again.
    entry.failures = m_policy.allowedFailures - 1;
}

void LoginThrottle::forgetIdleEntries(Clock::time_point now)
{
    std::erase_if(m_entries, [now](const auto &item) {
        const auto &entry = item.second;
        return entry.pending == 0 && entry.lockedUntil <= now && entry.locks == 0;
    });
}
