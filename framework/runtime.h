#pragma once

#include <chrono>
#include <functional>

// The asynchronous task runtime: a task is a thread of its own, a timer is a sleep. Kept this small so that it can
// become a pool later without touching its callers.
namespace calyvex::framework::runtime {

// Starts `task` on a new detached thread. An exception that escapes the task is written to standard error and
// ends only that task.
void spawn(std::function<void()> task);

// Runs `task` on the calling thread. An exception that escapes it is written to standard error after `what` ("task
// failed: ...") instead of ending the process: no thread's loop may take the program down with one failed task.
void run_reporting_failure(const std::function<void()>& task, const char* what);

// Blocks the calling thread for `duration`.
void sleep_for(std::chrono::nanoseconds duration);

}  // namespace calyvex::framework::runtime
