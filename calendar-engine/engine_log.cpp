/*
 * Appends timestamped one-line records to a per-day log file inside a private folder and removes
 * old log files. write builds each line from the clock, the process id, the command and a cleaned
 * message, then picks the day's file through file_for, moving to numbered siblings once a file
 * reaches 1 MiB. It opens that file for appending without following a link at the final name.
 * prune keeps at most the ten newest engine log files and also deletes any older than fourteen
 * days. An empty folder makes both return without touching the disk.
 */
#include "calendar-engine/engine_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "calendar-engine/text.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine {
namespace {

// Once a day's file reaches this size, file_for moves on to the next numbered file.
constexpr std::uintmax_t MAX_FILE_BYTES = 1 << 20;
constexpr std::size_t FILES_KEPT = 10;
constexpr auto MAX_AGE = std::chrono::hours(24 * 14);

std::tm utc_parts(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

// Log lines are single lines of valid UTF-8, whatever a path or message holds.
std::string one_line(std::string_view message) {
    // Only LF and tab become spaces here, after clean_text.
    std::string text = clean_text(message);
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

bool is_engine_log(const std::string& name) {
    return name.starts_with("engine-") && name.ends_with(".log");
}

}  // namespace

// The fraction comes from millis % 1000, so 123 milliseconds past a second prints as ".123".
std::string utc_timestamp(std::int64_t millis) {
    const std::tm parts = utc_parts(millis);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis % 1000));
    return text;
}

EngineLog::EngineLog(std::filesystem::path folder, std::string command, Clock clock)
    : folder_(std::move(folder)), command_(one_line(command)), clock_(std::move(clock)) {}

void EngineLog::prune() const {
    if (folder_.empty()) {
        return;
    }
    std::error_code error;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        if (entry.is_regular_file(error) && is_engine_log(entry.path().filename().string())) {
            files.emplace_back(entry.last_write_time(error), entry.path());
        }
    }
    // Sorted newest first, so index i counts the files newer than this one. Every file from the
    // eleventh on is removed, and so is any younger-ranked file last written more than fourteen
    // days ago.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto oldest_kept = std::filesystem::file_time_type::clock::now() - MAX_AGE;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i >= FILES_KEPT || files[i].first < oldest_kept) {
            std::filesystem::remove(files[i].second, error);
        }
    }
}

std::filesystem::path EngineLog::file_for(std::int64_t now_millis) const {
    const std::tm parts = utc_parts(now_millis);
    char day[48];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    const std::string stem = std::string("engine-") + day;
    std::error_code error;
    std::filesystem::path file = folder_ / (stem + ".log");
    // Tries engine-<day>.log, then engine-<day>.1.log, .2.log and so on. A file that does not
    // exist sets error, which ends the loop and keeps that name for the new file.
    for (int n = 1; std::filesystem::file_size(file, error) >= MAX_FILE_BYTES && !error; ++n) {
        file = folder_ / (stem + "." + std::to_string(n) + ".log");
    }
    return file;
}

void EngineLog::write(std::string_view level, std::string_view message) const {
    // The private folder is ensured before every write, so a folder removed between runs is made
    // again. If it cannot be made, nothing is logged.
    if (folder_.empty() || !platform::create_private_folders(folder_)) {
        return;
    }
    const std::int64_t now = clock_();
    const std::string line = utc_timestamp(now) + " pid=" + std::to_string(getpid()) + " " + command_ + " " +
                             std::string(level) + " " + one_line(message) + "\n";
    const std::filesystem::path file = file_for(now);
    // O_NOFOLLOW refuses a symlink planted at the log name, O_APPEND puts each one-call write at
    // the current end of the file, and new files get mode 0600.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace calyvex::calendar_engine
