#pragma once

// For tests: an application running on the headless window system.

#include <memory>
#include <stdexcept>
#include <thread>

#include "framework/app.h"
#include "framework/window_system/headless_window_system.h"

namespace calyvex::framework {

// Runs an application on the headless window system, its event loop on a thread of its own that stands in for the main
// thread, for tests. The loop ends when the harness goes.
class HeadlessHarness {
  public:
    HeadlessHarness(AppBuilder builder, config::AppContext context) {
        auto window_system = std::make_unique<HeadlessWindowSystem>();
        window_system_ = window_system.get();
        Result<App> app = builder.build(std::move(context), std::move(window_system));
        if (!app)
            throw std::runtime_error(app.error());
        app_ = std::make_unique<App>(std::move(*app));
        loop_ = std::thread([this] { exit_code_ = app_->run(); });
        // The queue is served only once the configured windows exist and set-up has run: wait for that, so that
        // a test can look its windows up at once.
        on_main([] {});
    }
    ~HeadlessHarness() {
        app_->handle().exit(0);
        loop_.join();
    }
    HeadlessHarness(const HeadlessHarness&) = delete;
    HeadlessHarness& operator=(const HeadlessHarness&) = delete;

    HeadlessWindowSystem& window_system() { return *window_system_; }
    AppHandle app() { return app_->handle(); }
    // Waits until the log holds `entry`.
    bool wait_for_entry(const std::string& entry, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return window_system_->wait_for(
            [&](const std::vector<std::string>& log) {
                for (const auto& e : log)
                    if (e == entry)
                        return true;
                return false;
            },
            timeout);
    }
    // Runs `task` on the loop's thread and waits for it.
    template <class F>
    auto on_main(F task) -> decltype(task()) {
        using T = decltype(task());
        // Shared, because set_value may still touch the promise after the waiting caller has woken.
        auto done = std::make_shared<std::promise<T>>();
        auto outcome = done->get_future();
        app().run_on_main_thread([&task, done] {
            if constexpr (std::is_void_v<T>) {
                task();
                done->set_value();
            } else {
                done->set_value(task());
            }
        });
        return outcome.get();
    }

  private:
    HeadlessWindowSystem* window_system_ = nullptr;
    std::unique_ptr<App> app_;
    std::thread loop_;
    int exit_code_ = 0;
};

}  // namespace calyvex::framework
