#pragma once

// For the modules' tests: the real application on the headless window system, called as from the page.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "framework/app_core.h"
#include "framework/call_access.h"
#include "framework/headless_harness.h"
#include "framework/window_system/native_dialogs.h"
#include "platform/folders.h"

namespace calyvex::framework::modules {

// What a page call answered: resolved with a value, or rejected with an error text.
struct Answer {
    bool ok = false;
    Json value;
    std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// The real application on the headless window system with the access check installed; calls arrive as from the page
// of our own origin in the window they name.
class ModuleHarness {
  public:
    explicit ModuleHarness(std::vector<std::shared_ptr<Module>> modules, UrlLauncher launcher = nullptr)
        : harness_(builder(modules, std::move(launcher)), context()) {
        // The log names a window before the registry holds it: wait for the registry.
        for (int i = 0; i < 1000 && !harness_.app().get_window("main"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    Answer call(const std::string& name, const Json& args, const std::string& label = "main",
                const std::string& page_url = "calyvex://localhost/") {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        Responder responder([promise](bool ok, Json value) { promise->set_value(Answer{ok, std::move(value)}); });
        std::optional<WindowHandle> window = harness_.app().get_window(label);
        if (!window)
            return Answer{false, Json("no window " + label)};
        harness_.app().core()->route_call(CommandCall{name, args, *window, responder}, page_url);
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return Answer{false, Json("no answer")};
        return future.get();
    }

    HeadlessHarness& harness() { return harness_; }
    HeadlessWindowSystem& window_system() { return harness_.window_system(); }
    AppHandle app() { return harness_.app(); }

  private:
    static config::AppContext context() { return config::build_app_context(); }
    static AppBuilder builder(const std::vector<std::shared_ptr<Module>>& modules, UrlLauncher launcher) {
        AppBuilder b;
        if (launcher)
            b.url_launcher(std::move(launcher));
        for (const auto& m : modules)
            b.add_module(m);
        b.access_check(command_access_check());
        return b;
    }

    HeadlessHarness harness_;
};

// Native dialogs that answer from a script: each pick answers the next scripted paths (nothing = cancelled), each
// message the next scripted choice; every request is kept for the test to read.
class ScriptedDialogs : public NativeDialogs {
  public:
    std::vector<Result<std::optional<std::vector<std::string>>>> picks;
    std::vector<Result<bool>> choices;
    std::vector<FileDialogRequest> file_requests;
    std::vector<MessageDialogRequest> message_requests;

    void pick(const FileDialogRequest& request, PickAnswer answer) override {
        file_requests.push_back(request);
        if (picks.empty())
            return answer(std::optional<std::vector<std::string>>());
        auto next = picks.front();
        picks.erase(picks.begin());
        answer(next);
    }
    void show_message(const MessageDialogRequest& request, MessageAnswer answer) override {
        message_requests.push_back(request);
        if (choices.empty())
            return answer(true);
        auto next = choices.front();
        choices.erase(choices.begin());
        answer(next);
    }
};

// A private home folder with Desktop, Documents and Downloads named in its user-dirs.dirs; gone with the object.
class TemporaryHome {
  public:
    TemporaryHome() {
        char pattern[] = "/tmp/calyvex-home.XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/.config");
        std::ofstream(root_ + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                         << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                                         << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
        for (const char* folder : {"Desktop", "Documents", "Downloads"})
            std::filesystem::create_directories(root_ + "/" + folder);
    }
    ~TemporaryHome() { std::filesystem::remove_all(root_); }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& root() const { return root_; }
    platform::EnvLookup env() const {
        std::string home = root_;
        return [home](const std::string& name) -> std::optional<std::string> {
            if (name == "HOME")
                return home;
            return std::nullopt;
        };
    }
    // Writes `bytes` bytes into the file at `path` below the home folder, creating its folders.
    std::string file(const std::string& path, std::size_t bytes = 3) const {
        std::string full = root_ + "/" + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full) << std::string(bytes, 'x');
        return full;
    }

  private:
    std::string root_;
};

}  // namespace calyvex::framework::modules
