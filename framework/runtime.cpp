/*
 * Runs tasks on detached threads or on the caller's thread, writing any escaping exception to
 * standard error after a label.
 */
#include "framework/runtime.h"

#include <cstdio>
#include <exception>
#include <thread>

namespace calyvex::framework::runtime {

void spawn(std::function<void()> task) {
    // The task is moved into the thread's lambda, which keeps it alive after spawn returns.
    std::thread([task = std::move(task)] { run_reporting_failure(task, "task failed"); }).detach();
}

void run_reporting_failure(const std::function<void()>& task, const char* what) {
    try {
        task();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s\n", what);
    }
}

void sleep_for(std::chrono::nanoseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace calyvex::framework::runtime
