/*
 * Writes output files so that the final name appears only after the content is written and synced.
 * PendingOutput creates a hidden ".<name>.<8 hex>.part" file in an open OutputFolder, buffers
 * small writes, and on commit fsyncs it and renames it, without replacing anything, to the first
 * free numbered name. An unfinished PendingOutput removes its temporary when dropped, while keep
 * and close_unsynced leave it on disk for reopen, which cuts it back to a recorded length.
 * remove_stale_parts clears leftover part files, and write_or_reuse_file returns an existing
 * numbered file that already holds the same bytes instead of writing a copy.
 */
#include "calendar-engine/writers/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "calendar-engine/writers/text/naming.h"

namespace calyvex::calendar_engine::writers {
namespace {

namespace fs = std::filesystem;

// Reads errno, so it must run right after the failing call, before anything else can change errno.
std::string system_reason() {
    return std::strerror(errno);
}

// Each thread seeds its own generator once. A clash between two random names is handled by the
// O_EXCL retries in create, not here.
std::string random_hex8() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(generator()));
    return text;
}

// write gathers small writes into a buffer of this size before they reach the file.
constexpr std::size_t WRITE_BUFFER = 64 * 1024;

// ".<name>.<8 hex>.part", with any name when `final_name` is empty.
bool is_part_name(std::string_view name, std::string_view final_name) {
    constexpr std::size_t TAIL = 1 + 8 + 5;  // ".xxxxxxxx.part"
    // The shortest match is 16 bytes, for example ".a.0123abcd.part": the leading dot, a one-byte
    // name and the 14-byte tail.
    if (name.size() < 1 + TAIL + 1 || name[0] != '.' || !name.ends_with(".part")) {
        return false;
    }
    // For ".a.0123abcd.part", middle is "a", hex starts at 16 - 14 + 1 = 3, and name[2] must be
    // the dot. Only lowercase hex is accepted, matching random_hex8.
    std::string_view middle = name.substr(1, name.size() - 1 - TAIL);
    std::string_view hex = name.substr(name.size() - TAIL + 1, 8);
    if (name[name.size() - TAIL] != '.' || hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return false;
    }
    // An empty final_name accepts any non-empty name, which the subfolder sweep relies on.
    return final_name.empty() ? !middle.empty() : middle == final_name;
}

}  // namespace

// Uses lstat, so a dangling symlink counts as existing and is never handed out as a free path.
bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Renames without replacing: renameat2 where the file system has it, else link + unlink, which also fails on an
// existing target.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    // RENAME_NOREPLACE fails with EEXIST on an existing target, and that errno is kept for the
    // caller. Only EINVAL or ENOSYS, meaning the call or flag is unsupported, lead to the
    // fallback.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // link also refuses an existing target with EEXIST. The old name is dropped only once the new
    // one exists.
    if (link(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    unlink(from.c_str());
    return 0;
}

// Same fallback as the path version, but both names are resolved against the folder's descriptor
// rather than a path.
int rename_no_replace(const OutputFolder& folder, const std::string& from, const std::string& to) {
    if (renameat2(folder.fd(), from.c_str(), folder.fd(), to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    if (linkat(folder.fd(), from.c_str(), folder.fd(), to.c_str(), 0) != 0) {
        return -1;
    }
    unlinkat(folder.fd(), from.c_str(), 0);
    return 0;
}

namespace {

// The stale parts in the open folder `fd` (at `path`), and with `into_subfolders` in its direct subfolders. Every
// entry is looked at without following links, and a subfolder is entered through a descriptor opened without
// following one, so nothing outside the folder is ever removed.
void remove_parts_in(int fd, const fs::path& path, std::string_view final_name, const fs::path& keep,
                     bool into_subfolders) {
    // "." is reopened as a second descriptor because fdopendir takes over the one it is given and
    // closedir closes it; the caller's fd stays open.
    const int listed = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (entries == nullptr) {
        // When fdopendir fails, the reopened descriptor is still ours to close.
        if (listed >= 0) {
            close(listed);
        }
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW means a symlink with a part name is neither removed (it is not
        // S_ISREG) nor entered.
        if (name == "." || name == ".." || fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (is_part_name(name, final_name)) {
            // `keep` spares a temporary still in use. The comparison is on the path built as path
            // / name, so `keep` must be spelled the same way.
            if (S_ISREG(info.st_mode) && path / name != keep) {
                unlinkat(fd, name.c_str(), 0);
            }
        } else if (into_subfolders && S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry has become a symlink since fstatat. The
            // recursive call goes only one level deeper and passes an empty name, so any part file
            // there is removed.
            platform::UniqueFd inner(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.valid()) {
                remove_parts_in(inner.get(), path / name, "", keep, false);
            }
        }
    }
    closedir(entries);
}

}  // namespace

void remove_stale_parts(const OutputFolder& folder, std::string_view final_name, const fs::path& keep) {
    // Subfolders are swept only when final_name is empty, that is, when every part is cleared
    // rather than those of one file.
    remove_parts_in(folder.fd(), folder.path(), final_name, keep, final_name.empty());
}

void remove_stale_parts(const fs::path& folder, std::string_view final_name, const fs::path& keep) {
    platform::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        remove_parts_in(fd.get(), folder, final_name, keep, final_name.empty());
    }
}

// Clears every part file in the subfolder `name` and in its direct subfolders, keeping none. If
// `name` is a symlink or not a folder, the openat fails and nothing is removed.
void remove_stale_parts_below(const fs::path& output_folder, std::string_view name) {
    platform::UniqueFd fd(open(output_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return;
    }
    const std::string own(name);
    platform::UniqueFd inner(openat(fd.get(), own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inner.valid()) {
        remove_parts_in(inner.get(), output_folder / own, "", {}, true);
    }
}

// Creates each ancestor in turn: for "/out/a/b" it skips "/" and then makes "/out", "/out/a" and
// "/out/a/b". EEXIST is accepted at each step, even for a file, so the final stat is what rejects
// a path that exists but is not a folder. Because stat follows links, a symlink to a folder
// passes.
std::expected<void, std::string> ensure_folder(const fs::path& folder) {
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // An empty part comes from a trailing separator, as in "/out/a/"; the root itself cannot
        // be made.
        if (part.empty() || partial == partial.root_path()) {
            continue;
        }
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            return std::unexpected("Cannot create folder " + partial.string() + ": " + system_reason());
        }
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::unexpected("Cannot create folder " + folder.string() + ": not a folder");
    }
    return {};
}

// Tries numbered_name attempts 1, 2, 3 and so on, with no limit, until a path does not exist.
// Nothing is reserved, so the path may be taken before it is used.
fs::path first_free_path(const fs::path& folder, std::string_view name) {
    for (int attempt = 1;; ++attempt) {
        fs::path candidate = folder / numbered_name(name, attempt);
        if (!exists_no_follow(candidate)) {
            return candidate;
        }
    }
}

std::expected<PendingOutput, std::string> PendingOutput::create(const OutputFolder& folder,
                                                                std::string_view final_name) {
    // Only EEXIST is retried, meaning another temporary drew the same hex. O_EXCL and O_NOFOLLOW
    // never open an existing file or follow a symlink. After 16 clashes the call gives up.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = "." + std::string(final_name) + "." + random_hex8() + ".part";
        int fd = openat(folder.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            return PendingOutput(platform::UniqueFd(fd), folder, std::move(temp), std::string(final_name), 0);
        }
        if (errno != EEXIST) {
            return std::unexpected("Cannot create output file in " + folder.path().string() + ": " + system_reason());
        }
    }
    return std::unexpected("Cannot create output file in " + folder.path().string() + ": no free temporary name");
}

std::expected<PendingOutput, std::string> PendingOutput::create(const fs::path& folder, std::string_view final_name) {
    auto opened = OutputFolder::open(folder);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    return create(*opened, final_name);
}

// Resumes a temporary left by keep or close_unsynced, where `bytes` is the length recorded as
// good. A shorter file is refused. A longer one is cut back: a file of 4500 bytes with 4096
// recorded becomes 4096, and writing continues at the end.
std::expected<PendingOutput, std::string> PendingOutput::reopen(const fs::path& temp_path, std::string_view final_name,
                                                                std::uint64_t bytes) {
    auto folder = OutputFolder::open(temp_path.parent_path());
    if (!folder) {
        return std::unexpected("Cannot reopen partial output: " + folder.error());
    }
    const std::string temp_name = temp_path.filename().string();
    // There is no O_CREAT, so the temporary must still exist.
    int fd = openat(folder->fd(), temp_name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected("Cannot reopen partial output: " + system_reason());
    }
    platform::UniqueFd owned(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) < bytes) {
        return std::unexpected("Partial output is shorter than recorded");
    }
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0 || lseek(fd, 0, SEEK_END) < 0) {
        return std::unexpected("Cannot reopen partial output: " + system_reason());
    }
    return PendingOutput(std::move(owned), std::move(*folder), temp_name, std::string(final_name), bytes);
}

// Unlinks by name relative to the folder descriptor; a failure is ignored.
void PendingOutput::remove_temporary() const {
    unlinkat(folder_.fd(), temp_name_.c_str(), 0);
}

// The source is marked done, so its destructor removes nothing and only this object owns the
// temporary.
PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : fd_(std::move(other.fd_)),
      folder_(std::move(other.folder_)),
      temp_name_(std::move(other.temp_name_)),
      temp_path_(std::move(other.temp_path_)),
      final_name_(std::move(other.final_name_)),
      size_(other.size_),
      buffer_(std::move(other.buffer_)),
      synced_size_(other.synced_size_),
      done_(std::exchange(other.done_, true)) {}

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
    if (this != &other) {
        // This object's own unfinished temporary is removed before it takes over another, as its
        // destructor would do.
        if (!done_) {
            remove_temporary();
        }
        fd_ = std::move(other.fd_);
        folder_ = std::move(other.folder_);
        temp_name_ = std::move(other.temp_name_);
        temp_path_ = std::move(other.temp_path_);
        final_name_ = std::move(other.final_name_);
        size_ = other.size_;
        buffer_ = std::move(other.buffer_);
        synced_size_ = other.synced_size_;
        done_ = std::exchange(other.done_, true);
    }
    return *this;
}

PendingOutput::~PendingOutput() {
    if (!done_) {
        fd_.reset();
        remove_temporary();
    }
}

// If the buffer holds 60 KiB and a 10 KiB write arrives, 70 KiB exceeds 64 KiB, so the buffer is
// written out first and the 10 KiB is buffered. A write of 64 KiB or more goes straight to the
// file after that flush, which keeps the bytes in order. size_ counts buffered bytes too.
std::expected<void, std::string> PendingOutput::write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > WRITE_BUFFER) {
        if (auto flushed = flush_buffer(); !flushed) {
            return flushed;
        }
    }
    if (bytes.size() >= WRITE_BUFFER) {
        return write_out(bytes);
    }
    if (buffer_.capacity() < WRITE_BUFFER) {
        buffer_.reserve(WRITE_BUFFER);
    }
    buffer_.append(bytes);
    size_ += bytes.size();
    return {};
}

std::expected<void, std::string> PendingOutput::flush_buffer() {
    if (buffer_.empty()) {
        return {};
    }
    // size_ already counts the buffered bytes. Subtracting them lets write_out add each byte as it
    // reaches the file, so after a failure size_ covers only what was written, and on success it
    // ends where it began.
    const std::uint64_t before = size_;
    size_ -= buffer_.size();
    auto written = write_out(buffer_);
    if (!written) {
        return written;
    }
    size_ = before;
    buffer_.clear();
    return {};
}

std::expected<void, std::string> PendingOutput::write_out(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than given, so the loop continues with the rest. EINTR is
        // retried.
        ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected("Cannot write " + final_name_ + ": " + system_reason());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::uint64_t>(written);
    }
    return {};
}

// Overwrites bytes at `offset`, for example to patch something written earlier. The buffer is
// flushed first so the pending bytes land before the patch. pwrite leaves the file position alone,
// so later writes still append, and size_ grows only if the patch runs past the end.
std::expected<void, std::string> PendingOutput::write_at(std::uint64_t offset, std::string_view bytes) {
    if (auto flushed = flush_buffer(); !flushed) {
        return flushed;
    }
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected("Cannot write " + final_name_ + ": " + system_reason());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    size_ = std::max(size_, offset);
    // A patch can change content without changing the length, so this forces the next sync to
    // fsync.
    synced_size_ = UINT64_MAX;
    return {};
}

std::expected<void, std::string> PendingOutput::sync() {
    if (auto flushed = flush_buffer(); !flushed) {
        return flushed;
    }
    // fsync is skipped when the length has not changed since the last sync and no patch was made.
    if (synced_size_ == size_) {
        return {};
    }
    if (fsync(fd_.get()) != 0) {
        return std::unexpected("Cannot write " + final_name_ + ": " + system_reason());
    }
    synced_size_ = size_;
    return {};
}

// The descriptor stays owned by this object. Bytes written through it directly are not counted in
// size_.
std::expected<int, std::string> PendingOutput::write_buffer_out() {
    if (auto flushed = flush_buffer(); !flushed) {
        return std::unexpected(flushed.error());
    }
    return fd_.get();
}

// If another writer takes the free name between the check and the rename, EEXIST leads to asking
// for a name again, up to 1000 times. Success or any other error ends the loop at once.
std::expected<fs::path, std::string> PendingOutput::commit() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        auto committed = commit_as(folder_.first_free_name(final_name_));
        if (committed || errno != EEXIST) {
            return committed;
        }
    }
    return std::unexpected("Cannot name " + final_name_ + ": every name is taken");
}

std::expected<fs::path, std::string> PendingOutput::commit_as(const std::string& name) {
    if (auto synced = sync(); !synced) {
        return std::unexpected(synced.error());
    }
    if (rename_no_replace(folder_, temp_name_, name) != 0) {
        // errno is saved around strerror and the string building, which may change it. commit and
        // write_or_reuse_file test it for EEXIST afterwards.
        int saved = errno;
        std::string reason = "Cannot name " + name + ": " + std::strerror(saved);
        errno = saved;
        return std::unexpected(reason);
    }
    // After the rename the temporary name is gone, so done_ stops the destructor from unlinking
    // the committed file.
    fd_.reset();
    done_ = true;
    return folder_ / name;
}

// Leaves the temporary on disk for reopen. A failed flush is ignored here.
void PendingOutput::keep() {
    // What is in the buffer lies past the recorded length; a resume cuts it off anyway.
    flush_buffer();
    fd_.reset();
    done_ = true;
}

// Like keep, but reports a failed flush and returns the temporary's path. Nothing is fsynced.
std::expected<fs::path, std::string> PendingOutput::close_unsynced() {
    if (auto flushed = flush_buffer(); !flushed) {
        return std::unexpected(flushed.error());
    }
    fd_.reset();
    done_ = true;
    return temp_path_;
}

// Writes a whole file in one step; it is created, written, and committed under the first free
// numbered name.
std::expected<fs::path, std::string> write_new_file(const OutputFolder& folder, std::string_view name,
                                                    std::string_view bytes) {
    auto pending = PendingOutput::create(folder, name);
    if (!pending) {
        return std::unexpected(pending.error());
    }
    if (auto written = pending->write(bytes); !written) {
        return std::unexpected(written.error());
    }
    return pending->commit();
}

// A different size, a non-regular file, a symlink, or a read that ends early all count as not
// equal. Only a byte-for-byte match returns true.
bool holds_exactly(const OutputFolder& folder, const std::string& name, std::string_view bytes) {
    platform::UniqueFd fd(openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) != bytes.size()) {
        return false;
    }
    std::string content(bytes.size(), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        ssize_t chunk = read(fd.get(), content.data() + got, content.size() - got);
        if (chunk <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(chunk);
    }
    return content == bytes;
}

// Walks the numbered forms of `name`. The first free one gets a new file with `bytes`, and a taken
// one that already holds exactly `bytes` is returned as it is, so a rerun writes no duplicate. The
// callback returns true once result is settled and false to try the next name.
std::expected<fs::path, std::string> write_or_reuse_file(const OutputFolder& folder, std::string_view name,
                                                         std::string_view bytes) {
    std::expected<fs::path, std::string> result =
        std::unexpected("Cannot name " + std::string(name) + ": every name is taken");
    int attempts = 0;
    folder.for_each_numbered_name(name, [&](const std::string& candidate) {
        // Capped at 100000 names. Hitting the cap returns whatever result holds, either the
        // initial message or the last EEXIST error.
        if (++attempts >= 100000) {
            return true;
        }
        if (!folder.holds(candidate)) {
            // The temporary is named after `name` and then renamed to `candidate`. If another
            // writer took `candidate` meanwhile (EEXIST), the walk goes on, and the unfinished
            // PendingOutput removes its temporary when it goes out of scope.
            auto pending = PendingOutput::create(folder, name);
            if (!pending) {
                result = std::unexpected(pending.error());
                return true;
            }
            if (auto written = pending->write(bytes); !written) {
                result = std::unexpected(written.error());
                return true;
            }
            result = pending->commit_as(candidate);
            return result.has_value() || errno != EEXIST;
        }
        // This check runs only for names that are taken, so only existing files are read.
        if (holds_exactly(folder, candidate, bytes)) {
            result = folder / candidate;
            return true;
        }
        return false;
    });
    return result;
}

}  // namespace calyvex::calendar_engine::writers
