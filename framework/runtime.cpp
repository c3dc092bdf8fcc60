#include "framework/runtime.h"

#include <cstdio>
#include <exception>
#include <thread>

namespace calyvex::framework::runtime {

void spawn(std::function<void()> task) {
    std::thread([task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "task failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "task failed\n");
        }
    }).detach();
}

void sleep_for(std::chrono::nanoseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace calyvex::framework::runtime
