#include "calendar-engine/commands/finished_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/folders.h"

namespace calyvex::calendar_engine::commands {
namespace {

namespace fs = std::filesystem;

std::string line_of(const std::string& path) {
    // A path that is not valid UTF-8 is recorded with U+FFFD, as the answer shows it.
    return nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Calls `visit` with each whole line of the first `limit` bytes of the open record.
bool read_lines(int fd, std::uint64_t limit, const std::function<void(std::string_view)>& visit) {
    std::string pending;
    char buffer[65536];
    std::uint64_t seen = 0;
    while (seen < limit) {
        ssize_t got = pread(fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - seen)),
                            static_cast<off_t>(seen));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        seen += static_cast<std::uint64_t>(got);
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            visit(std::string_view(pending).substr(start, end - start));
            start = end + 1;
        }
        pending.erase(0, start);
    }
    return true;
}

std::string path_of_line(std::string_view line) {
    auto json = nlohmann::json::parse(line, nullptr, false);
    return json.is_string() ? json.get<std::string>() : std::string();
}

}  // namespace

fs::path finished_files_path(const fs::path& checkpoint_path) {
    fs::path path = checkpoint_path;
    return path.replace_extension(".files");
}

FinishedFiles FinishedFiles::start(fs::path path) {
    // A user's first run finds no checkpoint folder yet; without it the record would stay in memory, and a kill
    // would leave a checkpoint whose record is missing, so its resume would start again from the first item.
    (void)platform::create_private_folders(path.parent_path());
    platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    FinishedFiles files(std::move(path), std::move(fd), 0, 0);
    if (!files.fd_.valid()) {
        files.fall_back();
    }
    return files;
}

std::optional<FinishedFiles> FinishedFiles::resume(fs::path path, std::uint64_t bytes) {
    platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) < bytes) {
        return std::nullopt;
    }
    // Lines after the recorded length belong to files the checkpoint never counted; the resumed run finds those
    // files again by their bytes.
    if (ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0 || lseek(fd.get(), 0, SEEK_END) < 0) {
        return std::nullopt;
    }
    std::int64_t count = 0;
    if (!read_lines(fd.get(), bytes, [&](std::string_view) { ++count; })) {
        return std::nullopt;
    }
    return FinishedFiles(std::move(path), std::move(fd), bytes, count);
}

void FinishedFiles::add(const std::string& path) {
    if (in_memory_) {
        in_memory_->push_back(path);
        return;
    }
    unflushed_ += line_of(path);
    ++unflushed_count_;
}

std::expected<void, std::string> FinishedFiles::flush() {
    if (in_memory_ || unflushed_.empty()) {
        return {};
    }
    if (!write_all(fd_.get(), unflushed_) || fdatasync(fd_.get()) != 0) {
        std::string reason = std::strerror(errno);
        fall_back();
        return std::unexpected("Cannot write the list of finished files: " + reason);
    }
    bytes_ += unflushed_.size();
    count_ += static_cast<std::int64_t>(unflushed_count_);
    unflushed_.clear();
    unflushed_count_ = 0;
    return {};
}

void FinishedFiles::fall_back() {
    std::vector<std::string> paths;
    if (fd_.valid()) {
        read_lines(fd_.get(), bytes_, [&](std::string_view line) { paths.push_back(path_of_line(line)); });
    }
    std::size_t start = 0;
    for (std::size_t end = unflushed_.find('\n'); end != std::string::npos; end = unflushed_.find('\n', start)) {
        paths.push_back(path_of_line(std::string_view(unflushed_).substr(start, end - start)));
        start = end + 1;
    }
    unflushed_.clear();
    unflushed_count_ = 0;
    count_ = 0;
    fd_.reset();
    in_memory_ = std::move(paths);
}

void FinishedFiles::for_each(const std::function<void(const std::string& path)>& visit) {
    if (auto flushed = flush(); !flushed) {
        // fall_back has moved every path to memory.
    }
    if (in_memory_) {
        for (const auto& path : *in_memory_) {
            visit(path);
        }
        return;
    }
    read_lines(fd_.get(), bytes_, [&](std::string_view line) { visit(path_of_line(line)); });
}

void FinishedFiles::remove() {
    unlink(path_.c_str());
}

}  // namespace calyvex::calendar_engine::commands
