/*
 * Turns a page's suggested name into one safe file name and reserves it in a folder by creating an
 * empty file exclusively. reserve_download_file cleans the name once, then tries
 * numbered_download_name for n = 0, 1, 2, … until a create succeeds. release_download_file later
 * removes that file only while it is still empty.
 */
#include "framework/scope/download_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "framework/scope/fs_scope_folders.h"
#include "platform/utf8.h"

namespace calyvex::framework {
namespace {

constexpr std::size_t MAX_NAME_BYTES = 200;
// Tries run from 0 up to this bound, inclusive.
constexpr int MAX_NUMBERED_TRIES = 10000;

bool is_replaced(unsigned char c) {
    return c == '/' || c == '\\' || c < 0x20 || c == 0x7F;
}
bool is_trimmed(char c) {
    return c == '.' || c == ' ' || c == '\t';
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    std::string text = platform::utf8_lossy(suggested);
    for (char& c : text)
        if (is_replaced(static_cast<unsigned char>(c)))
            c = '_';
    std::string_view name(text);
    // Leading dots and blanks go before the 200-byte cut and trailing ones after it, so a cut that
    // ends on a dot or blank is trimmed again.
    while (!name.empty() && is_trimmed(name.front()))
        name.remove_prefix(1);
    name = platform::utf8_prefix_bytes(name, MAX_NAME_BYTES);
    while (!name.empty() && is_trimmed(name.back()))
        name.remove_suffix(1);
    return name.empty() ? std::string("download") : std::string(name);
}

std::string numbered_download_name(std::string_view name, int n) {
    if (n <= 0)
        return std::string(name);
    std::size_t dot = name.rfind('.');
    // A dot at index 0 is no extension: '.profile' with n = 1 gives '.profile (1)'.
    if (dot == std::string_view::npos || dot == 0)
        dot = name.size();
    std::string numbered(name.substr(0, dot));
    numbered += " (" + std::to_string(n) + ")";
    numbered += name.substr(dot);
    return numbered;
}

std::filesystem::path downloads_folder(const platform::EnvLookup& env) {
    auto named = named_user_folders(env);
    if (auto it = named.find("DOWNLOAD"); it != named.end())
        return it->second;
    return std::filesystem::path(platform::home_folder(env)) / "Downloads";
}

std::expected<std::filesystem::path, std::string> reserve_download_file(const std::filesystem::path& folder,
                                                                        std::string_view suggested) {
    if (folder.empty() || !folder.is_absolute())
        return std::unexpected("no Downloads folder: the home folder is unknown");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected("cannot create " + folder.string() + ": " + error.message());
    std::string name = safe_download_name(suggested);
    for (int n = 0; n <= MAX_NUMBERED_TRIES; ++n) {
        std::filesystem::path candidate = folder / numbered_download_name(name, n);
        // O_CREAT with O_EXCL fails with EEXIST on any existing entry, a dangling link included,
        // so each taken name moves on to the next number.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Any other error ends the search rather than trying more numbers.
        if (errno != EEXIST)
            return std::unexpected("cannot create " + candidate.string() + ": " + std::strerror(errno));
    }
    return std::unexpected("no free name for " + name + " in " + folder.string());
}

void release_download_file(const std::filesystem::path& path) {
    struct stat info {};
    // lstat keeps a link in the file's place from being judged by its target, and a file that
    // already holds bytes stays.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
        ::unlink(path.c_str());
}

}  // namespace calyvex::framework
