#pragma once

#include <mutex>
#include <optional>

namespace calyvex::state {

// A value behind a mutex that is only ever try-locked: the value is reachable only through `try_lock`, so a busy
// object gives the caller's "busy" outcome and nobody waits.
template <class T>
class TryLocked {
  public:
    // The value while the lock is held; the lock goes with the guard.
    class Guard {
      public:
        T& value() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

      private:
        friend class TryLocked;
        Guard(TryLocked& owner, std::unique_lock<std::mutex> lock) : owner_(&owner), lock_(std::move(lock)) {}
        TryLocked* owner_;
        std::unique_lock<std::mutex> lock_;
    };

    // The value, or nothing at once when another holder has it.
    std::optional<Guard> try_lock() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return std::nullopt;
        return Guard(*this, std::move(lock));
    }

  private:
    std::mutex mutex_;
    T value_{};
};

}  // namespace calyvex::state
