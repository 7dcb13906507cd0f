#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Counts failed logins per account (the normalised e-mail, known or not). After
// `allowedFailures` failures in a row the account is locked for `lockDuration`; each failure
// after a lock has run out locks it again for twice as long, up to `maxLock`. A success clears
// the account. Attempts still being checked count as failures, so that a burst of parallel
// guesses cannot get past the limit.
class LoginThrottle
{
public:
    struct Policy
    {
        int allowedFailures = 5;
        std::chrono::seconds lockDuration{30};
        std::chrono::seconds maxLock{900};
    };

    virtual ~LoginThrottle() = default;
    // Starts an attempt; when the account must wait, gives how long instead and starts nothing.
    virtual std::optional<std::chrono::seconds> begin(const std::string &account) = 0;
    // Ends an attempt started by begin().
    virtual void finish(const std::string &account, bool succeeded) = 0;
};

// One account's count, and the rule that moves it; times are milliseconds of one clock.
struct ThrottleEntry
{
    int failures = 0;
    int pending = 0;
    int locks = 0;
    std::int64_t lockedUntil = 0;

    std::optional<std::chrono::seconds> begin(std::int64_t now,
                                              const LoginThrottle::Policy &policy);
    void finish(bool succeeded, std::int64_t now, const LoginThrottle::Policy &policy);
    // Nothing left to remember.
    bool idle(std::int64_t now) const { return pending == 0 && lockedUntil <= now && locks == 0; }
};

// The counts of one process, in memory: a restart clears every lock.
class MemoryLoginThrottle : public LoginThrottle
{
public:
    MemoryLoginThrottle();
    explicit MemoryLoginThrottle(Policy policy);

    std::optional<std::chrono::seconds> begin(const std::string &account) override;
    void finish(const std::string &account, bool succeeded) override;

private:
    void forgetIdleEntries(std::int64_t now);

    Policy m_policy;
    std::mutex m_mutex;
    std::unordered_map<std::string, ThrottleEntry> m_entries;
};
