// The record of the files a per-item run has finished, kept beside the checkpoint so that a
// resume knows them without the checkpoint growing.

#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calendar-engine/file_identity.h"
#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::pipeline {

// The final paths a per-item run has finished, kept in an append-only record beside the checkpoint (one JSON value
// per line: the path, and the file's identity as it was named, so that a resume sees what changed since) so that
// neither the checkpoint nor the run's memory grows with the number of files. The checkpoint names the record's length
// after its last flush; a resumed run cuts the record there. When the record cannot be written, the paths are kept in
// memory instead, and the run goes on.
class FinishedFiles {
  public:
    // A new, empty record at `path`; an old one there is replaced.
    static FinishedFiles start(std::filesystem::path path);
    // The record at `path` cut to its first `bytes` bytes, to append to; nullopt when it is missing or shorter.
    static std::optional<FinishedFiles> resume(std::filesystem::path path, std::uint64_t bytes);

    // Adds a finished path, with the file's identity when it is known; it reaches the record with the next flush.
    void add(const std::string& path, const std::optional<FileIdentity>& identity = std::nullopt);
    // Appends what was added since the last flush and makes it durable.
    std::expected<void, std::string> flush();

    const std::filesystem::path& path() const { return path_; }
    // The record's length after the last flush, and the number of paths it holds then.
    std::uint64_t bytes() const { return bytes_; }
    std::int64_t count() const {
        return in_memory_ ? static_cast<std::int64_t>(in_memory_->size())
                          : count_ + static_cast<std::int64_t>(unflushed_count_);
    }

    // Every path, in the order added (flushes first).
    void for_each(const std::function<void(const std::string& path)>& visit);
    // The same, with each file's identity as recorded (nullopt for a path recorded without it).
    using EntryVisitor = std::function<void(const std::string& path, const std::optional<FileIdentity>& identity)>;
    void for_each_entry(const EntryVisitor& visit);
    // Every entry of the record at `path`, its lines past any checkpoint's length included.
    static void each_recorded(const std::filesystem::path& path, const EntryVisitor& visit);
    // Removes the record file; what it holds stays readable through for_each.
    void remove();

  private:
    FinishedFiles(std::filesystem::path path, platform::UniqueFd fd, std::uint64_t bytes, std::int64_t count)
        : path_(std::move(path)), fd_(std::move(fd)), bytes_(bytes), count_(count) {}
    // Keeps every path in memory from now on: the record could not be written.
    void fall_back();

    std::filesystem::path path_;
    platform::UniqueFd fd_;
    std::uint64_t bytes_ = 0;
    std::int64_t count_ = 0;
    std::string unflushed_;
    std::size_t unflushed_count_ = 0;
    // The lines themselves, once the record could not be written.
    std::optional<std::vector<std::string>> in_memory_;
};

// The record's path for a checkpoint path: "<stem>_checkpoint.json" gives "<stem>_checkpoint.files".
std::filesystem::path finished_files_path(const std::filesystem::path& checkpoint_path);

}  // namespace calyvex::calendar_engine::pipeline
