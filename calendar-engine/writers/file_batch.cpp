#include "calendar-engine/writers/file_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

#include "calendar-engine/writers/output_file.h"
#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::writers {
namespace {

namespace fs = std::filesystem;

std::expected<void, std::string> sync_folder(const OutputFolder& folder) {
    if (fsync(folder.fd()) != 0) {
        return std::unexpected("Cannot write to " + folder.path().string() + ": " + std::strerror(errno));
    }
    return {};
}

// Runs `each` for every index below `count`, on up to eight threads at once (the calling one among them).
template <typename Each>
void in_parallel(std::size_t count, const Each& each) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            each(i);
        }
    };
    std::vector<std::jthread> helpers;
    try {
        for (std::size_t t = 1; t < std::min<std::size_t>(8, count); ++t) {
            helpers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // No thread to spare: those started and this one do the rest.
    }
    work();
}

// Makes the files' data durable, and nothing else on the file system (syncfs would also wait for other programs'
// writes). Write-back of every file starts first; then the fdatasync calls run several at a time, so the file system
// gathers them into a few journal commits, where one after another each would wait for a commit of its own.
std::expected<void, std::string> sync_files(
    const std::vector<std::pair<const OutputFolder*, const std::string*>>& files) {
    std::vector<platform::UniqueFd> opened(files.size());
    std::vector<int> errors(files.size(), 0);
    in_parallel(files.size(), [&](std::size_t i) {
        opened[i] = platform::UniqueFd(
            openat(files[i].first->fd(), files[i].second->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!opened[i].valid()) {
            errors[i] = errno;
        } else {
            sync_file_range(opened[i].get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    });
    in_parallel(files.size(), [&](std::size_t i) {
        if (errors[i] == 0 && fdatasync(opened[i].get()) != 0) {
            errors[i] = errno;
        }
    });
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (errors[i] != 0) {
            return std::unexpected("Cannot write to " + files[i].first->path().string() + ": " +
                                   std::strerror(errors[i]));
        }
    }
    return {};
}

}  // namespace

FileBatch::~FileBatch() {
    for (const auto& pending : pending_) {
        if (!pending.temp.empty()) {
            unlinkat(pending.folder.fd(), pending.temp.c_str(), 0);
        }
    }
}

std::string FileBatch::claim_free(const OutputFolder& folder, std::string_view name) const {
    return folder.first_free_name(name,
                                  [&](const std::string& candidate) { return claimed_.contains(folder / candidate); });
}

std::expected<fs::path, std::string> FileBatch::add(const OutputFolder& folder, std::string_view name,
                                                    std::string_view bytes, bool reuse) {
    std::string target;
    if (reuse) {
        bool reused = false;
        folder.for_each_numbered_name(name, [&](const std::string& candidate) {
            if (claimed_.contains(folder / candidate)) {
                return false;
            }
            if (!folder.holds(candidate)) {
                target = candidate;
                return true;
            }
            reused = holds_exactly(folder, candidate, bytes);
            if (reused) {
                target = candidate;
            }
            return reused;
        });
        if (reused) {
            claimed_.insert(folder / target);
            pending_.push_back({folder, {}, target});
            return folder / target;
        }
    } else {
        target = claim_free(folder, name);
    }
    auto output = PendingOutput::create(folder, name);
    if (!output) {
        return std::unexpected(output.error());
    }
    if (auto written = output->write(bytes); !written) {
        return std::unexpected(written.error());
    }
    std::string temp = output->temp_name();
    if (auto closed = output->close_unsynced(); !closed) {
        return std::unexpected(closed.error());
    }
    claimed_.insert(folder / target);
    pending_.push_back({folder, std::move(temp), target});
    return folder / target;
}

std::expected<std::vector<fs::path>, std::string> FileBatch::commit() {
    std::vector<fs::path> named;
    if (pending_.empty()) {
        return named;
    }
    // Every file of the batch is on the disk before any of them gets its final name.
    std::map<fs::path, const OutputFolder*> folders;
    std::vector<std::pair<const OutputFolder*, const std::string*>> written;
    for (const auto& pending : pending_) {
        if (!pending.temp.empty()) {
            folders.emplace(pending.folder.path(), &pending.folder);
            written.emplace_back(&pending.folder, &pending.temp);
        }
    }
    if (auto synced = sync_files(written); !synced) {
        return std::unexpected(synced.error());
    }
    std::expected<std::vector<fs::path>, std::string> failure;
    std::size_t done = 0;
    for (; done < pending_.size(); ++done) {
        Pending& pending = pending_[done];
        if (pending.temp.empty()) {
            named.push_back(pending.target_path());
            continue;
        }
        std::string target = pending.target;
        int attempts = 0;
        while (rename_no_replace(pending.folder, pending.temp, target) != 0) {
            // Something appeared at the claimed name meanwhile: nothing is replaced, the file takes the next name.
            if (errno != EEXIST || ++attempts > 1000) {
                failure = std::unexpected("Cannot name " + target + ": " + std::strerror(errno));
                break;
            }
            claimed_.insert(pending.folder / target);
            target = claim_free(pending.folder, pending.target);
        }
        if (!failure) {
            break;
        }
        pending.temp.clear();
        named.push_back(pending.folder / target);
    }
    for (const auto& [path, folder] : folders) {
        if (auto synced = sync_folder(*folder); !synced && failure) {
            failure = std::unexpected(synced.error());
        }
    }
    // What could not be named stays for the destructor to remove; what was named is out of the batch.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
    claimed_.clear();
    for (const auto& pending : pending_) {
        claimed_.insert(pending.target_path());
    }
    if (!failure) {
        return failure;
    }
    return named;
}

}  // namespace calyvex::calendar_engine::writers
