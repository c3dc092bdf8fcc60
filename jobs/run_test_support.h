#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/backend_path.h"
#include "engine/surroundings.h"
#include "engine/test_folders.h"
#include "framework/headless_harness.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::jobs {

// The options that the Conversion screen sends with the store's first settings.
inline nlohmann::json default_screen_options() {
    return nlohmann::json::parse(R"({"includeAttachments":true,"removeDuplicateMessages":false,
        "migrateWithoutAttachments":false,"splitResultantPst":false,"maxPstSize":"","splitByFolder":false,
        "saveAttachmentsSeparately":false,"createSinglePdfPerFolder":false,"dateFilterEnabled":false,
        "startDate":null,"endDate":null,"folderFilterEnabled":false,"folderName":"","resume":false})");
}

// The events that an application emitted, in the order its main thread delivered them. The listeners stay
// registered as long as the application runs, and its main thread may still deliver an event after the log has gone:
// they share what they record with the log instead of pointing into it.
class EventLog {
  public:
    void listen_to(const framework::AppHandle& app, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            app.listen(name, [heard = heard_, name](const nlohmann::json& payload) {
                std::lock_guard lock(heard->mutex);
                heard->events.emplace_back(name, payload);
                heard->changed.notify_all();
            });
        }
    }
    // Waits until `count` events have arrived; answers what has arrived by then.
    std::vector<std::pair<std::string, nlohmann::json>> wait_for(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(heard_->mutex);
        heard_->changed.wait_for(lock, timeout, [&] { return heard_->events.size() >= count; });
        return heard_->events;
    }

  private:
    struct Heard {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::pair<std::string, nlohmann::json>> events;
    };
    std::shared_ptr<Heard> heard_ = std::make_shared<Heard>();
};

// A headless application with its main window, an environment inside a scratch folder and the fake engine.
class RunFixture {
  public:
    explicit RunFixture(framework::AppBuilder builder = {})
        : harness_(std::move(builder), config::build_app_context()) {
        // The window system logs the window before the application has recorded it; the bound only keeps a broken
        // start from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!harness_.app().get_window("main") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        surroundings.engine_path = [] { return engine::backend_path_in(CALYVEX_TEST_BIN_DIR); };
        surroundings.env = folders.env();
    }

    framework::AppHandle app() { return harness_.app(); }
    framework::WindowHandle main_window() { return harness_.app().get_window("main").value(); }
    // Points the fake engine at this script.
    void script(const std::string& text) { fake_engine::use_script(scratch, text); }
    // The arguments the fake engine was started with, once a script line "record <recording(name)>" has run.
    std::string recording(const std::string& name) const { return scratch.file(name); }
    std::vector<std::string> recorded_args(const std::string& name) const {
        const std::string bytes = fake_engine::read_bytes(recording(name) + ".argv");
        std::vector<std::string> args;
        std::size_t begin = 0;
        for (std::size_t end; (end = bytes.find('\0', begin)) != std::string::npos; begin = end + 1) {
            args.push_back(bytes.substr(begin, end - begin));
        }
        return args;
    }

    engine::TestFolders folders;
    fake_engine::ScratchFolder scratch;
    engine::Surroundings surroundings;

  private:
    framework::HeadlessHarness harness_;
};

}  // namespace calyvex::jobs
