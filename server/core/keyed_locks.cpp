/*
 * Blocks or refuses callers per key, with one mutex guarding the map of entries and one condition
 * variable shared by all keys; the mutex is held only while an entry is read or changed, not while
 * a key is held.
 */
#include "core/keyed_locks.h"

KeyedLocks::Guard::Guard(KeyedLocks &owner, std::string key) : m_owner(owner), m_key(std::move(key))
{
    std::unique_lock lock(m_owner.m_mutex);
    auto &entry = m_owner.m_entries[m_key];
    ++entry.waiting;
    // The reference stays good during the wait: a counted waiter prevents erasure.
    m_owner.m_released.wait(lock, [&entry] { return !entry.held; });
    --entry.waiting;
    entry.held = true;
}

KeyedLocks::Guard::~Guard()
{
    std::lock_guard lock(m_owner.m_mutex);
    auto found = m_owner.m_entries.find(m_key);
    found->second.held = false;
    if (found->second.waiting == 0)
        m_owner.m_entries.erase(found);
    // Waiters of different keys share m_released, so waking just one could pick the wrong key.
    m_owner.m_released.notify_all();
}

std::unique_ptr<KeyedLocks::Guard> KeyedLocks::tryLock(std::string key)
{
    std::lock_guard lock(m_mutex);
    auto &entry = m_entries[key];
    if (entry.held)
        return nullptr;
    entry.held = true;
    return std::unique_ptr<Guard>(new Guard(*this, std::move(key), Guard::Held{}));
}
