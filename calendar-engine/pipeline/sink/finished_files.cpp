#include "calendar-engine/pipeline/sink/finished_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "calendar-engine/pipeline/stored_path.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

namespace fs = std::filesystem;

std::string line_of(const std::string& path, const std::optional<FileIdentity>& identity) {
    nlohmann::ordered_json line = stored_path(path);
    if (identity) {
        line = nlohmann::ordered_json::array(
            {line, identity->device, identity->inode, identity->size, identity->mtime_ns, identity->ctime_ns});
    }
    return line.dump() + "\n";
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

// A line of either form: the path alone (as older runs wrote it), or the path and the file's identity.
void visit_line(std::string_view line, const FinishedFiles::EntryVisitor& visit) {
    auto json = nlohmann::json::parse(line, nullptr, false);
    std::optional<FileIdentity> identity;
    if (json.is_array() && json.size() == 6 && json[1].is_number_unsigned() && json[2].is_number_unsigned() &&
        json[3].is_number_unsigned() && json[4].is_number_integer() && json[5].is_number_integer()) {
        identity = FileIdentity{json[1].get<std::uint64_t>(), json[2].get<std::uint64_t>(),
                                json[3].get<std::uint64_t>(), json[4].get<std::int64_t>(), json[5].get<std::int64_t>()};
        json = json[0];
    }
    visit(path_of_stored(json).value_or(std::string()), identity);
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
    // A new file, not the old one cut: a run that ended just before may still remove the old one by its name, and
    // removes it only while the name is still its file's.
    unlink(path.c_str());
    platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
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

void FinishedFiles::add(const std::string& path, const std::optional<FileIdentity>& identity) {
    std::string line = line_of(path, identity);
    if (in_memory_) {
        line.pop_back();
        in_memory_->push_back(std::move(line));
        return;
    }
    unflushed_ += line;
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
    std::vector<std::string> lines;
    if (fd_.valid()) {
        read_lines(fd_.get(), bytes_, [&](std::string_view line) { lines.emplace_back(line); });
    }
    std::size_t start = 0;
    for (std::size_t end = unflushed_.find('\n'); end != std::string::npos; end = unflushed_.find('\n', start)) {
        lines.emplace_back(std::string_view(unflushed_).substr(start, end - start));
        start = end + 1;
    }
    unflushed_.clear();
    unflushed_count_ = 0;
    count_ = 0;
    fd_.reset();
    in_memory_ = std::move(lines);
}

void FinishedFiles::for_each(const std::function<void(const std::string& path)>& visit) {
    for_each_entry([&](const std::string& path, const std::optional<FileIdentity>&) { visit(path); });
}

void FinishedFiles::for_each_entry(const EntryVisitor& visit) {
    if (auto flushed = flush(); !flushed) {
        // fall_back has moved every path to memory.
    }
    if (in_memory_) {
        for (const auto& line : *in_memory_) {
            visit_line(line, visit);
        }
        return;
    }
    read_lines(fd_.get(), bytes_, [&](std::string_view line) { visit_line(line, visit); });
}

void FinishedFiles::each_recorded(const fs::path& path, const EntryVisitor& visit) {
    platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.valid() && fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        read_lines(fd.get(), static_cast<std::uint64_t>(info.st_size),
                   [&](std::string_view line) { visit_line(line, visit); });
    }
}

void FinishedFiles::remove() {
    struct stat held {};
    struct stat named {};
    if (!fd_.valid() || (fstat(fd_.get(), &held) == 0 && lstat(path_.c_str(), &named) == 0 &&
                         held.st_dev == named.st_dev && held.st_ino == named.st_ino)) {
        unlink(path_.c_str());
    }
}

}  // namespace calyvex::calendar_engine::pipeline
