#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/file_entry.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::discovery {

// A fixture tree in a fresh temporary folder, removed when the test ends. Paths are relative to its root.
class TestTree {
  public:
    const std::filesystem::path& root() const { return scratch_.path(); }
    std::string at(const std::string& relative) const { return (root() / relative).string(); }

    // Writes a file of `size` bytes, making its folders.
    std::string file(const std::string& relative, std::size_t size = 3) const {
        const std::filesystem::path path = root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path.string();
    }
    std::string folder(const std::string& relative) const {
        std::filesystem::create_directories(root() / relative);
        return at(relative);
    }
    // A symbolic link at `relative` that points at `target` (as written).
    std::string link(const std::string& relative, const std::string& target) const {
        const std::filesystem::path path = root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::create_symlink(target, path);
        return path.string();
    }
    // Sets a file's last-write time to `seconds` and `nanos` after 1970 (before it for negative seconds).
    void set_mtime(const std::string& relative, long seconds, long nanos) const {
        const timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
        ::utimensat(AT_FDCWD, at(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

  private:
    fake_engine::ScratchFolder scratch_;
};

// The records' paths, sorted: the order within one listing is the file system's.
inline std::vector<std::string> sorted_paths(const std::vector<state::FileEntry>& entries) {
    std::vector<std::string> paths;
    for (const auto& entry : entries) {
        paths.push_back(entry.path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace calyvex::discovery
