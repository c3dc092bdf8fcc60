#pragma once

// For the engine service's tests: a clock moved by hand, a console that keeps its lines, and a spawner that counts.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend_service.h"
#include "engine/service_clock.h"

namespace calyvex::engine::testing {

using namespace std::chrono_literals;

// How long a wait for what another thread or the engine does may take before the test fails: it only keeps a
// failing test from hanging, and a loaded machine may take seconds to schedule a thread.
inline constexpr std::chrono::seconds WAIT_BOUND{30};

// Time stands still until a test moves it; sleepers wake when it reaches their deadline.
class FakeServiceClock final : public ServiceClock {
  public:
    MonotonicTime now() override {
        std::lock_guard lock(mutex_);
        ++reads_;
        changed_.notify_all();
        return now_;
    }
    std::int64_t unix_nanos() override { return 1'700'000'000'000'000'000 + (now() - MonotonicTime()).count(); }
    bool sleep_until(MonotonicTime deadline, StopSignal& stop) override {
        std::unique_lock lock(mutex_);
        const auto sleeping = deadlines_.insert(deadline);
        changed_.notify_all();
        bool woke = false;
        for (;;) {
            if (stop.raised())
                break;
            if (now_ >= deadline) {
                woke = true;
                break;
            }
            changed_.wait_for(lock, 1ms);
        }
        deadlines_.erase(sleeping);
        changed_.notify_all();
        return woke;
    }
    void advance(std::chrono::nanoseconds step) {
        std::lock_guard lock(mutex_);
        now_ += step;
        changed_.notify_all();
    }
    // How many sleepers wait for a deadline still ahead.
    std::size_t sleepers_ahead() {
        std::lock_guard lock(mutex_);
        return ahead();
    }
    // Blocks (for at most WAIT_BOUND) until `count` sleepers wait for a deadline still ahead.
    bool wait_for_sleepers(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, WAIT_BOUND, [&] { return ahead() >= count; });
    }
    // Blocks (for at most WAIT_BOUND) until the clock has been read `count` more times: a task that only reads
    // the time, such as a wait against a deadline, has then taken its deadline from the time as it stands.
    bool wait_for_reads(std::size_t count) {
        std::unique_lock lock(mutex_);
        const std::size_t until = reads_ + count;
        return changed_.wait_for(lock, WAIT_BOUND, [&] { return reads_ >= until; });
    }

  private:
    std::size_t ahead() const {
        return static_cast<std::size_t>(
            std::count_if(deadlines_.begin(), deadlines_.end(), [&](MonotonicTime d) { return d > now_; }));
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    MonotonicTime now_{std::chrono::hours(1000)};
    std::size_t reads_ = 0;
    std::multiset<MonotonicTime> deadlines_;
};

// The console lines of a service, kept for the test; shared, because the service's tasks may outlive the test.
class ConsoleLines {
  public:
    void add(const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t count(const std::string& needle) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
            return line.find(needle) != std::string::npos;
        }));
    }
    // Blocks (for at most WAIT_BOUND) until a line holding `needle` has come.
    bool wait_for(const std::string& needle) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, WAIT_BOUND, [&] {
            return std::any_of(lines_.begin(), lines_.end(),
                               [&](const std::string& line) { return line.find(needle) != std::string::npos; });
        });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace calyvex::engine::testing
