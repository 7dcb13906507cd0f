#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// One mutual exclusion per key (an idempotency key, an invoice), made on demand and dropped
// when nobody holds or waits for it.
class KeyedLocks
{
public:
    class Guard
    {
    public:
        // Waits for the key.
        Guard(KeyedLocks &owner, std::string key);
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        friend class KeyedLocks;
        // For a key already marked held by its caller.
        struct Held
        {};
        Guard(KeyedLocks &owner, std::string key, Held) : m_owner(owner), m_key(std::move(key)) {}

        KeyedLocks &m_owner;
        std::string m_key;
    };

    Guard lock(std::string key) { return Guard(*this, std::move(key)); }
    // The key's guard when nobody holds it; nothing otherwise.
    std::unique_ptr<Guard> tryLock(std::string key);

private:
    struct Entry
    {
        bool held = false;
        int waiting = 0;
    };

    std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, Entry> m_entries;
};
