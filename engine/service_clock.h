#pragma once

// The clock and the stop signal of the engine service, which tests replace.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace calyvex::engine {

using MonotonicTime = std::chrono::steady_clock::time_point;

// Tells the tasks of one engine service that it has been stopped; raised once, never lowered.
class StopSignal {
  public:
    void raise();
    bool raised() const;
    // Blocks until the real monotonic clock reads `deadline` or the signal is raised; answers whether it was raised.
    bool wait_until(MonotonicTime deadline);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// The time of the engine service: what its timers, its heartbeat ages and its stop deadline read. Tests pass a clock
// they move by hand, so that no test waits through the real intervals.
class ServiceClock {
  public:
    virtual ~ServiceClock() = default;
    // The present monotonic time.
    virtual MonotonicTime now() = 0;
    // Nanoseconds since 1970 by the system clock (the id of a ping).
    virtual std::int64_t unix_nanos() = 0;
    // Blocks until the clock reads `deadline`; answers false as soon as `stop` is raised first.
    virtual bool sleep_until(MonotonicTime deadline, StopSignal& stop) = 0;
};

// The real clocks.
std::shared_ptr<ServiceClock> system_service_clock();

}  // namespace calyvex::engine
