/*
 * Makes one temporary private home per run and removes it with all its contents on destruction.
 * environment() points the XDG folders and HOME inside that home.
 */
#include "tests/e2e/private_folders.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace calyvex::e2e {

namespace fs = std::filesystem;

PrivateFolders::PrivateFolders(const std::string& purpose) {
    std::string pattern = "/tmp/calyvex-" + purpose + "-e2e.XXXXXX";
    // mkdtemp rewrites the six X in the string itself, so pattern then holds the made folder's
    // name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a private folder");
    root_ = pattern;
    // The runtime folder must be ours alone, as a session's is.
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    fs::create_directories(root_ / "Desktop");
}

PrivateFolders::~PrivateFolders() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a failed removal is left in
    // place silently.
    fs::remove_all(root_, ignored);
}

// Only runtime and Desktop exist beforehand; data, state and config are named here but not
// created.
std::map<std::string, std::string> PrivateFolders::environment() const {
    return {{"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_STATE_HOME", (root_ / "state").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"HOME", root_.string()}};
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace calyvex::e2e
