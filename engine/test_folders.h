#pragma once

// Private folders for the tests of engine runs.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::engine {

// A fresh folder for one test, removed with everything in it when the test ends, and an environment that points the
// private temporary folder and the application-data root into it.
class TestFolders {
  public:
    TestFolders() {
        vars_["XDG_RUNTIME_DIR"] = root().string();
        vars_["APPDATA"] = app_data().string();
    }

    const std::filesystem::path& root() const { return scratch_.path(); }
    std::filesystem::path temp() const { return root() / "calyvex"; }
    std::filesystem::path app_data() const { return root() / "appdata"; }

    void set(const std::string& name, std::optional<std::string> value) {
        if (value) {
            vars_[name] = *value;
        } else {
            vars_.erase(name);
        }
    }
    platform::EnvLookup env() const {
        return [vars = vars_](const std::string& name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) {
                return std::nullopt;
            }
            return it->second;
        };
    }

  private:
    fake_engine::ScratchFolder scratch_;
    std::map<std::string, std::string> vars_;
};

}  // namespace calyvex::engine
