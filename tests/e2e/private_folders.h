#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace calyvex::e2e {

// A private home for one run of the program, removed afterwards: its own runtime, data, state and config folders
// and a Desktop, so that runs never share a single-instance socket, stored settings or user folders.
class PrivateFolders {
  public:
    // Makes /tmp/calyvex-<purpose>-e2e.XXXXXX.
    explicit PrivateFolders(const std::string& purpose);
    ~PrivateFolders();
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // XDG_RUNTIME_DIR, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CONFIG_HOME and HOME, all inside root().
    std::map<std::string, std::string> environment() const;

  private:
    std::filesystem::path root_;
};

// The whole of a file, read as bytes; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);

}  // namespace calyvex::e2e
