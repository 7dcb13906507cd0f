#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace fiscadesk::core {

// One mutual exclusion per key (an idempotency key, an invoice), made on demand and dropped
// when nobody holds or waits for it.
class KeyedLocks {
public:
    class Guard {
    public:
        Guard(KeyedLocks& owner, std::string key);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        KeyedLocks& owner_;
        std::string key_;
    };

    Guard lock(std::string key) { return Guard(*this, std::move(key)); }

private:
    struct Entry {
        bool held = false;
        int waiting = 0;
    };

    std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Entry> entries_;
};

}  // namespace fiscadesk::core
