// A pool of worker threads whose results come back in the order their tasks went in, with
// bounded memory.

#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace calyvex::calendar_engine::pipeline {

// Runs work on a pool of threads and hands each finished task back on the calling thread, in the order the tasks were
// submitted. At most `window` tasks, and about `window_bytes` of their declared size, are in flight, so memory stays
// bounded however long the input is. `work` runs on a worker with that worker's own state (made by `make_state` on
// the worker's thread), and must touch nothing else that is shared without a lock. What the work throws is thrown
// again by the submit or drain that finishes its task.
template <typename Task, typename State>
class OrderedPool {
  public:
    using Work = std::function<void(Task& task, State& state)>;
    using MakeState = std::function<std::unique_ptr<State>()>;
    using Finish = std::function<bool(Task& task)>;

    // With no workers, each task is worked on the calling thread as it is submitted.
    OrderedPool(unsigned workers, std::size_t window, std::size_t window_bytes, MakeState make_state, Work work)
        : window_(window < 1 ? 1 : window), window_bytes_(window_bytes), work_(std::move(work)) {
        for (unsigned i = 0; i < workers; ++i) {
            try {
                threads_.emplace_back([this, make_state] { serve(make_state); });
            } catch (const std::system_error&) {
                break;  // no thread to spare: those started do the work
            }
        }
        if (threads_.empty()) {
            inline_state_ = make_state();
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
            try {
                work_(*task, *inline_state_);
            } catch (...) {
                stopped_ = true;
                throw;
            }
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
        // What the work threw, thrown again on the calling thread, where the run answers it as its failure.
        std::exception_ptr failure;
    };

    // Nothing escapes a worker's thread: what its state or its work throws goes with the task to the calling thread.
    void serve(const MakeState& make_state) {
        std::unique_ptr<State> state;
        std::exception_ptr unusable;
        try {
            state = make_state();
        } catch (...) {
            unusable = std::current_exception();
        }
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
            std::exception_ptr failure = unusable;
            if (!failure) {
                try {
                    work_(*slot->task, *state);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            {
                std::lock_guard lock(mutex_);
                slot->failure = failure;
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
        if (slot->failure) {
            stopped_ = true;
            std::rethrow_exception(slot->failure);
        }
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
