#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Counts failed logins per account (the normalised e-mail, known or not). After
// `allowedFailures` failures in a row the account is locked for `lockDuration`; each failure
// after a lock has run out locks it again for twice as long, up to `maxLock`. A success clears
// the account. Attempts still being checked count as failures, so that a burst of parallel
// guesses cannot get past the limit. Kept in memory: a restart clears every lock.
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        int allowedFailures = 5;
        std::chrono::seconds lockDuration{30};
        std::chrono::seconds maxLock{900};
    };

    LoginThrottle();
    explicit LoginThrottle(Policy policy);

    // Starts an attempt; when the account must wait, gives how long instead and starts nothing.
    std::optional<std::chrono::seconds> begin(const std::string &account);
    // Ends an attempt started by begin().
    void finish(const std::string &account, bool succeeded);

private:
    struct Entry
    {
        int failures = 0;
        int pending = 0;
        int locks = 0;
        Clock::time_point lockedUntil{};
    };

    void forgetIdleEntries(Clock::time_point now);

    Policy m_policy;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};
