/*
 * Pauses and resumes an engine run by creating or deleting a file named "pst_pause_" plus the run
 * ID in the private temporary folder. Both entry points first check the ID against an alphabet of
 * ASCII letters, digits, '_' and '-', so no separator, dot or control byte can reach the file
 * name. Each then builds the path and inspects the path itself with lstat, never a link's target.
 */
#include "engine/pause_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace calyvex::engine {
namespace {

bool is_run_id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::unexpected<std::string> invalid_run_id(const std::string& run_id) {
    return std::unexpected("Invalid conversion ID: '" + run_id + "'");
}

bool something_exists_at(const std::filesystem::path& path) {
    // lstat describes a symbolic link itself, so a link whose target is missing still counts as
    // something at the path.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

bool is_valid_run_id(std::string_view run_id) {
    if (run_id.empty()) {
        return false;
    }
    for (char c : run_id) {
        if (!is_run_id_char(c)) {
            return false;
        }
    }
    return true;
}

std::expected<std::filesystem::path, std::string> pause_file_path(std::string_view run_id,
                                                                  const platform::EnvLookup& env) {
    auto folder = platform::private_temp_folder(env);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return *folder / ("pst_pause_" + std::string(run_id));
}

std::expected<std::string, std::string> pst_pause(const std::string& conversion_id, const platform::EnvLookup& env) {
    if (!is_valid_run_id(conversion_id)) {
        return invalid_run_id(conversion_id);
    }
    auto path = pause_file_path(conversion_id, env);
    if (!path) {
        return std::unexpected("Failed to create pause file: " + path.error());
    }
    // O_NOFOLLOW: a link planted under the pause file's name must not let us truncate whatever it points to.
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // errno is saved before lstat can overwrite it. When open fails yet something lies at the
        // path, such as a link refused by O_NOFOLLOW or a directory, the run counts as already
        // paused rather than failed.
        const std::string reason = std::strerror(errno);
        if (something_exists_at(*path)) {
            return "Conversion already paused";
        }
        return std::unexpected("Failed to create pause file: " + reason);
    }
    ::close(fd);
    return "Conversion paused";
}

std::expected<std::string, std::string> pst_resume(const std::string& conversion_id, const platform::EnvLookup& env) {
    if (!is_valid_run_id(conversion_id)) {
        return invalid_run_id(conversion_id);
    }
    auto path = pause_file_path(conversion_id, env);
    if (!path) {
        return std::unexpected("Failed to remove pause file: " + path.error());
    }
    // No file at the path is a normal answer. A link is unlinked itself, and a directory makes
    // unlink fail, which is reported with the system's reason.
    if (!something_exists_at(*path)) {
        return "Conversion was not paused";
    }
    if (::unlink(path->c_str()) != 0) {
        return std::unexpected("Failed to remove pause file: " + std::string(std::strerror(errno)));
    }
    return "Conversion resumed";
}

}  // namespace calyvex::engine
