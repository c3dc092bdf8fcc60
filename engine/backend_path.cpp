/*
 * Locates the engine file beside the running program, found through the /proc/self/exe link on
 * Linux.
 */
#include "engine/backend_path.h"

#include <sys/stat.h>

namespace calyvex::engine {

std::expected<std::string, std::string> backend_path_in(const std::filesystem::path& folder) {
    const std::string path = (folder / ENGINE_FILE_NAME).string();
    struct stat attributes {};
    // Only existence is checked, with links followed; whatever kind of file lies there counts.
    if (::stat(path.c_str(), &attributes) != 0) {
        return std::unexpected("CalyvexEngine not found at " + path);
    }
    return path;
}

std::expected<std::string, std::string> backend_path() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty result is treated like a failed read.
    if (error || exe.empty()) {
        return std::unexpected(std::string("failed to get current exe path"));
    }
    if (!exe.has_parent_path()) {
        return std::unexpected(std::string("failed to get exe directory"));
    }
    return backend_path_in(exe.parent_path());
}

}  // namespace calyvex::engine
