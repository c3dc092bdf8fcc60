/*
 * Reads the engine's newest log file as lines. pst_read_logs first requires an application-data
 * root and resolves the logs folder, then asks newest_regular_file for the most recently written
 * regular file. It reads that file whole with read_whole_file, refuses it unless it is valid
 * UTF-8, and splits it with split_lines. The helpers share no state and each reports failure
 * through std::expected, so listing or read errors surface as the system's message. A missing
 * folder, or one without regular files, yields an empty list instead.
 */
#include "jobs/engine_logs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/utf8.h"

namespace calyvex::jobs {
namespace {

namespace fs = std::filesystem;

// The best entry seen so far; its time is kept so that later entries are compared without asking
// the file system again.
struct Candidate {
    fs::path path;
    fs::file_time_type modified;
};

std::expected<std::optional<fs::path>, std::string> newest_regular_file(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    std::optional<Candidate> newest;
    // Incrementing with an error code reports failures instead of throwing; a failed increment
    // that ends the loop is still caught by the check after it.
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
        if (ec) {
            return std::unexpected(ec.message());
        }
        const fs::path& path = entries->path();
        std::error_code entry_ec;
        // fs::status follows links, so a link to a regular file counts and a link to a folder or a
        // dangling link is skipped; an error on one entry skips only that entry.
        if (!fs::is_regular_file(fs::status(path, entry_ec)) || entry_ec) {
            continue;
        }
        const auto modified = fs::last_write_time(path, entry_ec);
        if (entry_ec) {
            continue;
        }
        // Strict comparison keeps the earlier entry on a tie: two files both written at time T
        // leave the first one listed as newest.
        if (!newest || modified > newest->modified) {
            newest = Candidate{path, modified};
        }
    }
    if (ec) {
        return std::unexpected(ec.message());
    }
    if (!newest) {
        return std::optional<fs::path>{};
    }
    return std::optional<fs::path>{newest->path};
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(std::strerror(errno));
    }
    std::string content;
    // Fixed 64 KiB chunk; content grows by appending each chunk, so any file size is read into
    // memory whole.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // The message is copied before close, because close may overwrite errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return std::unexpected(reason);
        }
        // A read of zero bytes marks end of file.
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

// Splits only at '\n'; a '\r' right before a feed is dropped, a lone '\r' stays. A final feed
// opens no empty line: "a\n" gives {"a"}, "\n" gives {""}, and empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        const bool has_feed = end != std::string::npos;
        if (!has_feed) {
            end = text.size();
        }
        std::size_t line_end = end;
        // The line_end > begin guard keeps an empty line from reaching back into the previous one:
        // in "a\r\n\n" the second line starts and ends at index 3, so index 2 is not examined.
        if (has_feed && line_end > begin && text[line_end - 1] == '\r') {
            --line_end;
        }
        lines.push_back(text.substr(begin, line_end - begin));
        // Without a feed, begin becomes text.size(), which ends the loop.
        begin = has_feed ? end + 1 : end;
    }
    return lines;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> pst_read_logs(const platform::EnvLookup& env) {
    // Checked before any file-system access, so a missing root fails rather than producing an
    // empty list.
    if (platform::app_data_root(env).empty()) {
        return std::unexpected("APPDATA not set");
    }
    const fs::path folder = platform::logs_folder(env);
    std::error_code ec;
    const fs::file_status folder_status = fs::status(folder, ec);
    // A folder that cannot be examined or does not exist is treated like an empty one.
    if (ec || !fs::exists(folder_status)) {
        return std::vector<std::string>{};
    }
    auto newest = newest_regular_file(folder);
    // The outer expected carries listing failures; the inner optional, checked next, is empty when
    // no regular file was found.
    if (!newest) {
        return std::unexpected(newest.error());
    }
    if (!*newest) {
        return std::vector<std::string>{};
    }
    auto content = read_whole_file(**newest);
    if (!content) {
        return std::unexpected(content.error());
    }
    // The whole newest file must be valid UTF-8 before splitting; a bad newest file fails without
    // falling back to an older one.
    if (!platform::is_valid_utf8(*content)) {
        return std::unexpected("stream did not contain valid UTF-8");
    }
    return split_lines(*content);
}

}  // namespace calyvex::jobs
