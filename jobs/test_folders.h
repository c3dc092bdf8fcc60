/*
 * Gives each test its own scratch folder made by mkdtemp. It also gives an environment lookup that
 * points XDG_RUNTIME_DIR at that folder and APPDATA at its appdata subfolder. The folder and
 * everything in it is removed on destruction, and copying is deleted so two objects never remove
 * the same folder.
 */
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/folders.h"

namespace calyvex::jobs {

// A fresh folder for one test, removed with everything in it when the test ends, and an environment that points the
// private temporary folder and the application-data root into it.
class TestFolders {
  public:
    TestFolders() {
        std::string pattern = (std::filesystem::temp_directory_path() / "calyvex-jobs-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so pattern then holds the created path.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        vars_["XDG_RUNTIME_DIR"] = root_.string();
        vars_["APPDATA"] = (root_ / "appdata").string();
    }
    ~TestFolders() {
        std::error_code ec;
        // Owner permissions are restored first so removal can enter the folder even if a test took
        // them away. The error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root_, ec);
    }
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path temp() const { return root_ / "calyvex"; }
    std::filesystem::path app_data() const { return root_ / "appdata"; }

    void set(const std::string& name, std::optional<std::string> value) {
        if (value) {
            vars_[name] = *value;
        } else {
            vars_.erase(name);
        }
    }
    platform::EnvLookup env() const {
        // The lambda copies the variables, so a set() after this call does not change a lookup
        // already handed out.
        return [vars = vars_](const std::string& name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) {
                return std::nullopt;
            }
            return it->second;
        };
    }

  private:
    std::filesystem::path root_;
    std::map<std::string, std::string> vars_;
};

}  // namespace calyvex::jobs
