#pragma once

#include <mutex>

namespace platform {

// A lock that the thread holding it may take again; every shared game object
// carries one. Satisfies the standard Lockable requirements, so
// std::lock_guard / std::unique_lock / std::scoped_lock work with it.
class RecursiveLock {
  public:
    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

  private:
    std::recursive_mutex mutex_;
};

using LockHolder = std::lock_guard<RecursiveLock>;

}  // namespace platform
