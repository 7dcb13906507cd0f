#include "core/keyed_locks.h"

namespace fiscadesk::core {

KeyedLocks::Guard::Guard(KeyedLocks& owner, std::string key) : owner_(owner), key_(std::move(key)) {
    std::unique_lock lock(owner_.mutex_);
    auto& entry = owner_.entries_[key_];
    ++entry.waiting;
    owner_.released_.wait(lock, [&entry] { return !entry.held; });
    --entry.waiting;
    entry.held = true;
}

KeyedLocks::Guard::~Guard() {
    std::lock_guard lock(owner_.mutex_);
    auto found = owner_.entries_.find(key_);
    found->second.held = false;
    if (found->second.waiting == 0) owner_.entries_.erase(found);
    owner_.released_.notify_all();
}

}  // namespace fiscadesk::core
