// Output files and folders: a file written under a temporary name and committed, free names,
// and what a killed run left.

#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "calendar-engine/writers/output_folder.h"
#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::writers {

// Creates the folder and its missing parents (mode 0755); an existing folder is fine, anything else in the way fails.
std::expected<void, std::string> ensure_folder(const std::filesystem::path& folder);

// The first of name, "<name> (2)<ext>", "<name> (3)<ext>" … at which nothing exists in the folder (links included).
std::filesystem::path first_free_path(const std::filesystem::path& folder, std::string_view name);

// Whether anything, a link included, exists at the path.
bool exists_no_follow(const std::filesystem::path& path);

// Renames without replacing anything (renameat2 RENAME_NOREPLACE, else link + unlink); -1 with errno on failure.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// The same, from one name of the folder to another.
int rename_no_replace(const OutputFolder& folder, const std::string& from, const std::string& to);

// True when a regular file (not a link) at the name in the folder holds exactly the bytes.
bool holds_exactly(const OutputFolder& folder, const std::string& name, std::string_view bytes);

// Removes the temporary files ".<name>.<8 hex>.part" that killed runs left in the folder: those of `final_name`, or
// of any name when it is empty (then in the folder's direct subfolders too, which are entered only when they are
// folders and not links). Only regular files are removed; `keep` is spared.
void remove_stale_parts(const OutputFolder& folder, std::string_view final_name, const std::filesystem::path& keep);
// The same in the output folder at the path, which is not made when missing.
void remove_stale_parts(const std::filesystem::path& folder, std::string_view final_name,
                        const std::filesystem::path& keep);
// The same, for any name, in the subfolder `name` of the output folder and in its direct subfolders; a link at the
// name is no folder of the output, and nothing it leads to is removed.
void remove_stale_parts_below(const std::filesystem::path& output_folder, std::string_view name);

// An output being written under a hidden temporary name, ".<final name>.<8 hex>.part", in its final folder, so that
// a final name never holds a half-written file. The temporary file is created exclusively without following links.
class PendingOutput {
  public:
    // Creates the temporary file for an output that will be called `final_name` in `folder`.
    static std::expected<PendingOutput, std::string> create(const OutputFolder& folder, std::string_view final_name);
    // The same in the output folder at the path (made when missing; links on its path are followed).
    static std::expected<PendingOutput, std::string> create(const std::filesystem::path& folder,
                                                            std::string_view final_name);
    // Reopens a temporary file left by an earlier run, cut to its first `bytes` bytes, to append to it. Fails when it
    // is missing, a link, or shorter than `bytes`.
    static std::expected<PendingOutput, std::string> reopen(const std::filesystem::path& temp_path,
                                                            std::string_view final_name, std::uint64_t bytes);

    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&& other) noexcept;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    // An output neither committed nor kept is removed: a failed write leaves nothing behind.
    ~PendingOutput();

    // Writes through a 64 KiB buffer: many small pieces cost few system calls.
    std::expected<void, std::string> write(std::string_view bytes);
    // Writes the bytes at an offset (at or before the end), for a file whose first pages are filled in last; the next
    // write() still appends at the end.
    std::expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes);
    // Flushes the data to the disk, so that a recorded length survives a crash.
    std::expected<void, std::string> sync();
    // Writes out the buffer without waiting for the disk and answers the descriptor, for a caller that flushes the
    // data to the disk on another thread (fdatasync) while this output goes on growing.
    std::expected<int, std::string> write_buffer_out();
    std::uint64_t size() const { return size_; }
    const std::filesystem::path& temp_path() const { return temp_path_; }
    const std::string& temp_name() const { return temp_name_; }
    const std::string& final_name() const { return final_name_; }

    // Syncs, then renames the file to the first free numbered form of its final name without replacing anything.
    // Answers the final path.
    std::expected<std::filesystem::path, std::string> commit();
    // Syncs, then renames the file to exactly `name` in its folder; fails when something exists there (errno
    // EEXIST).
    std::expected<std::filesystem::path, std::string> commit_as(const std::string& name);
    // Leaves the temporary file in place (a resumable partial output) and closes it.
    void keep();
    // Writes out the buffer and closes the file without syncing or naming it, for a batch that syncs many files at
    // once (FileBatch). Answers the temporary path, which the caller then owns.
    std::expected<std::filesystem::path, std::string> close_unsynced();

  private:
    std::expected<void, std::string> write_out(std::string_view bytes);
    std::expected<void, std::string> flush_buffer();

    PendingOutput(platform::UniqueFd fd, OutputFolder folder, std::string temp_name, std::string final_name,
                  std::uint64_t size)
        : fd_(std::move(fd)),
          folder_(std::move(folder)),
          temp_name_(std::move(temp_name)),
          temp_path_(folder_ / temp_name_),
          final_name_(std::move(final_name)),
          size_(size) {}
    void remove_temporary() const;

    platform::UniqueFd fd_;
    OutputFolder folder_;
    std::string temp_name_;
    std::filesystem::path temp_path_;
    std::string final_name_;
    std::uint64_t size_ = 0;  // including what is still in the buffer
    std::string buffer_;
    // What is already on the disk: a second sync of unchanged data costs a disk flush for nothing.
    std::uint64_t synced_size_ = UINT64_MAX;
    bool done_ = false;
};

// Writes a whole small file (a separately saved attachment, an index page) under a temporary name and renames it to
// the first free form of `name` in `folder`. Answers the final path.
std::expected<std::filesystem::path, std::string> write_new_file(const OutputFolder& folder, std::string_view name,
                                                                 std::string_view bytes);

// As write_new_file, except that a numbered name already holding exactly these bytes is taken as it is: a resumed run
// finds there what the interrupted one renamed into place, and writes it no second time.
std::expected<std::filesystem::path, std::string> write_or_reuse_file(const OutputFolder& folder, std::string_view name,
                                                                      std::string_view bytes);

}  // namespace calyvex::calendar_engine::writers
