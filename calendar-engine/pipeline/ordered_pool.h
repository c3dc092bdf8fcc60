#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace calyvex::calendar_engine::pipeline {

// Runs work on a pool of threads and hands each finished task back on the calling thread, in the order the tasks were
// submitted. At most `window` tasks, and about `window_bytes` of their declared size, are in flight, so memory stays
// bounded however long the input is. `work` runs on a worker with that worker's own state (made by `make_state` on
// the worker's thread), and must touch nothing else that is shared without a lock.
template <typename Task, typename State>
class OrderedPool {
  public:
    using Work = std::function<void(Task& task, State& state)>;
    using MakeState = std::function<std::unique_ptr<State>()>;
    using Finish = std::function<bool(Task& task)>;

    // With no workers, each task is worked on the calling thread as it is submitted.
    OrderedPool(unsigned workers, std::size_t window, std::size_t window_bytes, MakeState make_state, Work work)
        : window_(window < 1 ? 1 : window), window_bytes_(window_bytes), work_(std::move(work)) {
        if (workers == 0) {
            inline_state_ = make_state();
        }
        for (unsigned i = 0; i < workers; ++i) {
            threads_.emplace_back([this, make_state] { serve(make_state()); });
        }
    }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;
    // Tasks still waiting are dropped; the workers finish what they hold and end.
    ~OrderedPool() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            waiting_.clear();
        }
        work_ready_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

    // Queues a task of about `bytes` bytes, first finishing the oldest tasks while the window is full. False once
    // `finish` has returned false; nothing more is then finished.
    bool submit(std::unique_ptr<Task> task, std::size_t bytes, const Finish& finish) {
        if (inline_state_) {
            if (stopped_) {
                return false;
            }
            work_(*task, *inline_state_);
            stopped_ = !finish(*task);
            return !stopped_;
        }
        while (!stopped_ && !order_.empty() && (order_.size() >= window_ || in_flight_bytes_ + bytes > window_bytes_)) {
            finish_oldest(finish);
        }
        if (stopped_) {
            return false;
        }
        auto slot = std::make_shared<Slot>();
        slot->task = std::move(task);
        slot->bytes = bytes;
        in_flight_bytes_ += bytes;
        order_.push_back(slot);
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(slot);
        }
        work_ready_.notify_one();
        return true;
    }

    // Finishes every task still in flight, in order. False when `finish` returned false.
    bool drain(const Finish& finish) {
        while (!stopped_ && !order_.empty()) {
            finish_oldest(finish);
        }
        return !stopped_;
    }

  private:
    struct Slot {
        std::unique_ptr<Task> task;
        std::size_t bytes = 0;
        bool done = false;
    };

    void serve(std::unique_ptr<State> state) {
        for (;;) {
            std::shared_ptr<Slot> slot;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
                if (closing_) {
                    return;
                }
                slot = std::move(waiting_.front());
                waiting_.pop_front();
            }
            work_(*slot->task, *state);
            {
                std::lock_guard lock(mutex_);
                slot->done = true;
            }
            task_done_.notify_all();
        }
    }

    void finish_oldest(const Finish& finish) {
        std::shared_ptr<Slot> slot = order_.front();
        {
            std::unique_lock lock(mutex_);
            task_done_.wait(lock, [&] { return slot->done; });
        }
        order_.pop_front();
        in_flight_bytes_ -= slot->bytes;
        if (!finish(*slot->task)) {
            stopped_ = true;
        }
    }

    const std::size_t window_;
    const std::size_t window_bytes_;
    Work work_;
    std::vector<std::thread> threads_;
    std::unique_ptr<State> inline_state_;

    // Shared with the workers, under the mutex.
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable task_done_;
    std::deque<std::shared_ptr<Slot>> waiting_;
    bool closing_ = false;

    // The calling thread's own.
    std::deque<std::shared_ptr<Slot>> order_;
    std::size_t in_flight_bytes_ = 0;
    bool stopped_ = false;
};

}  // namespace calyvex::calendar_engine::pipeline
