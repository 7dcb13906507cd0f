#pragma once

#include <condition_variable>
#include <map>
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
        Guard(KeyedLocks &owner, std::string key);
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        KeyedLocks &m_owner;
        std::string m_key;
    };

    Guard lock(std::string key) { return Guard(*this, std::move(key)); }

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
