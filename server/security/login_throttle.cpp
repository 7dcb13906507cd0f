#include "security/login_throttle.h"

#include <algorithm>

namespace fiscadesk::security {
namespace {

constexpr std::size_t kEntriesBeforeCleanup = 10000;

}  // namespace

LoginThrottle::LoginThrottle() : LoginThrottle(Policy{}) {}

LoginThrottle::LoginThrottle(Policy policy) : policy_(policy) {}

std::optional<std::chrono::seconds> LoginThrottle::begin(const std::string& account) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (entries_.size() >= kEntriesBeforeCleanup) forgetIdleEntries(now);
    auto& entry = entries_[account];
    if (entry.lockedUntil > now) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(entry.lockedUntil - now);
        return std::max(left, std::chrono::seconds{1});
    }
    if (entry.failures + entry.pending >= policy_.allowedFailures) return std::chrono::seconds{1};
    ++entry.pending;
    return std::nullopt;
}

void LoginThrottle::finish(const std::string& account, bool succeeded) {
    std::lock_guard lock(mutex_);
    auto& entry = entries_[account];
    if (entry.pending > 0) --entry.pending;
    if (succeeded) {
        entry.failures = 0;
        entry.locks = 0;
        return;
    }
    ++entry.failures;
    if (entry.failures < policy_.allowedFailures) return;
    const auto duration = policy_.lockDuration * (1LL << std::min(entry.locks, 10));
    entry.lockedUntil = Clock::now() + std::min<std::chrono::seconds>(duration, policy_.maxLock);
    ++entry.locks;
    // The next failure after the lock runs out locks the account again.
    entry.failures = policy_.allowedFailures - 1;
}

void LoginThrottle::forgetIdleEntries(Clock::time_point now) {
    std::erase_if(entries_, [now](const auto& item) {
        const auto& entry = item.second;
        return entry.pending == 0 && entry.lockedUntil <= now && entry.locks == 0;
    });
}

}  // namespace fiscadesk::security
