#include "calendar-engine/writers/file_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "calendar-engine/writers/naming.h"
#include "calendar-engine/writers/output_file.h"
#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::writers {
namespace {

namespace fs = std::filesystem;

std::expected<void, std::string> sync_folder(const fs::path& folder) {
    platform::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || fsync(fd.get()) != 0) {
        return std::unexpected("Cannot write to " + folder.string() + ": " + std::strerror(errno));
    }
    return {};
}

}  // namespace

FileBatch::~FileBatch() {
    for (const auto& pending : pending_) {
        if (!pending.temp.empty()) {
            unlink(pending.temp.c_str());
        }
    }
}

fs::path FileBatch::claim_free(const fs::path& folder, std::string_view name) const {
    for (int attempt = 1;; ++attempt) {
        fs::path candidate = folder / numbered_name(name, attempt);
        if (!claimed_.contains(candidate) && !exists_no_follow(candidate)) {
            return candidate;
        }
    }
}

std::expected<fs::path, std::string> FileBatch::add(const fs::path& folder, std::string_view name,
                                                    std::string_view bytes, bool reuse) {
    fs::path target;
    if (reuse) {
        for (int attempt = 1; target.empty(); ++attempt) {
            fs::path candidate = folder / numbered_name(name, attempt);
            if (claimed_.contains(candidate)) {
                continue;
            }
            if (!exists_no_follow(candidate)) {
                target = candidate;
            } else if (holds_exactly(candidate, bytes)) {
                claimed_.insert(candidate);
                pending_.push_back({{}, candidate});
                return candidate;
            }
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
    auto temp = output->close_unsynced();
    if (!temp) {
        return std::unexpected(temp.error());
    }
    claimed_.insert(target);
    pending_.push_back({std::move(*temp), target});
    return target;
}

std::expected<std::vector<fs::path>, std::string> FileBatch::commit() {
    std::vector<fs::path> named;
    if (pending_.empty()) {
        return named;
    }
    // One flush of the file system holds every file of the batch; only then does any of them get its final name.
    std::set<fs::path> folders;
    for (const auto& pending : pending_) {
        if (!pending.temp.empty()) {
            folders.insert(pending.temp.parent_path());
        }
    }
    if (!folders.empty()) {
        platform::UniqueFd any(open(folders.begin()->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!any.valid() || syncfs(any.get()) != 0) {
            return std::unexpected("Cannot write to " + folders.begin()->string() + ": " + std::strerror(errno));
        }
    }
    std::expected<std::vector<fs::path>, std::string> failure;
    std::size_t done = 0;
    for (; done < pending_.size(); ++done) {
        Pending& pending = pending_[done];
        if (pending.temp.empty()) {
            named.push_back(pending.target);
            continue;
        }
        fs::path target = pending.target;
        int attempts = 0;
        while (rename_no_replace(pending.temp, target) != 0) {
            // Something appeared at the claimed name meanwhile: nothing is replaced, the file takes the next name.
            if (errno != EEXIST || ++attempts > 1000) {
                failure = std::unexpected("Cannot name " + target.filename().string() + ": " + std::strerror(errno));
                break;
            }
            claimed_.insert(target);
            target = claim_free(target.parent_path(), pending.target.filename().string());
        }
        if (!failure) {
            break;
        }
        pending.temp.clear();
        named.push_back(target);
    }
    for (const auto& folder : folders) {
        if (auto synced = sync_folder(folder); !synced && failure) {
            failure = std::unexpected(synced.error());
        }
    }
    // What could not be named stays for the destructor to remove; what was named is out of the batch.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
    claimed_.clear();
    for (const auto& pending : pending_) {
        claimed_.insert(pending.target);
    }
    if (!failure) {
        return failure;
    }
    return named;
}

}  // namespace calyvex::calendar_engine::writers
