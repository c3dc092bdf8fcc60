/*
 * StopSignal pairs a flag with a condition variable under one mutex, and SystemServiceClock reads
 * the steady clock for timers and the system clock for ping ids, sleeping by waiting on a stop
 * signal.
 */
#include "engine/service_clock.h"

namespace calyvex::engine {

void StopSignal::raise() {
    std::lock_guard lock(mutex_);
    raised_ = true;
    changed_.notify_all();
}

bool StopSignal::raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
}

bool StopSignal::wait_until(MonotonicTime deadline) {
    std::unique_lock lock(mutex_);
    // The predicate rechecks raised_ after every wakeup, so spurious wakeups are ignored and the
    // answer is true exactly when the signal was raised by the deadline.
    return changed_.wait_until(lock, deadline, [this] { return raised_; });
}

namespace {

class SystemServiceClock final : public ServiceClock {
  public:
    MonotonicTime now() override { return std::chrono::steady_clock::now(); }
    std::int64_t unix_nanos() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Inverts wait_until: true means the deadline passed without a stop.
    bool sleep_until(MonotonicTime deadline, StopSignal& stop) override { return !stop.wait_until(deadline); }
};

}  // namespace

std::shared_ptr<ServiceClock> system_service_clock() {
    return std::make_shared<SystemServiceClock>();
}

}  // namespace calyvex::engine
