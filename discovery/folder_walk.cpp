#include "discovery/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "discovery/walk_rules.h"
#include "platform/utf8.h"

namespace calyvex::discovery {
namespace {

// A folder as the file system knows it, whatever path led there.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

state::FileEntry file_entry(std::string_view name, const std::string& path, const struct stat& own) {
    // A time before 1970 counts as 1970; tv_sec is already truncated toward zero for later times.
    const auto seconds = own.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(own.st_mtim.tv_sec);
    return {platform::utf8_lossy(name), platform::utf8_lossy(path), static_cast<std::uint64_t>(own.st_size), seconds};
}

class Walk {
  public:
    Walk(std::vector<state::FileEntry>& list, const WalkRules& rules) : list_(list), rules_(rules) {}

    void folder(const std::string& path, int depth) {
        if (depth > rules_.max_depth || stopped()) {
            return;
        }
        std::unique_ptr<DIR, CloseDir> dir(::opendir(path.c_str()));
        if (!dir) {
            return;
        }
        const int fd = ::dirfd(dir.get());
        while (!stopped()) {
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                return;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            this->entry(fd, path, name, entry->d_type, depth);
        }
    }

    void enter_root(const std::string& path, int depth) {
        struct stat root {};
        const bool known = ::stat(path.c_str(), &root) == 0;
        if (known) {
            inside_.push_back({root.st_dev, root.st_ino});
        }
        folder(path, depth);
    }

  private:
    void entry(int fd, const std::string& folder_path, std::string_view name, unsigned char type, int depth) {
        // Most entries are plain files of other kinds: the listing's own type settles them without a query.
        if (type == DT_REG) {
            struct stat own {};
            if (has_ics_extension(name) && ::fstatat(fd, name.data(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(own.st_mode)) {
                list_.push_back(file_entry(name, child_path(folder_path, name), own));
            }
            return;
        }
        if (type == DT_DIR && depth + 1 > rules_.max_depth) {
            return;  // would be handed a level below the bound, which lists nothing
        }
        if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) {
            return;  // fifos, sockets, devices
        }
        struct stat target {};
        if (::fstatat(fd, name.data(), &target, 0) != 0) {
            return;  // a broken link or a refused test
        }
        if (S_ISREG(target.st_mode)) {
            struct stat own {};
            if (has_ics_extension(name) && ::fstatat(fd, name.data(), &own, AT_SYMLINK_NOFOLLOW) == 0) {
                list_.push_back(file_entry(name, child_path(folder_path, name), own));
            }
        } else if (S_ISDIR(target.st_mode) && !is_skipped_folder(name, rules_.skip_system_folders)) {
            const FolderId id{target.st_dev, target.st_ino};
            if (std::find(inside_.begin(), inside_.end(), id) != inside_.end()) {
                return;  // a link back into a folder on the way down
            }
            inside_.push_back(id);
            folder(child_path(folder_path, name), depth + 1);
            inside_.pop_back();
        }
    }

    bool stopped() const { return rules_.stop && rules_.stop(); }

    std::vector<state::FileEntry>& list_;
    const WalkRules& rules_;
    std::vector<FolderId> inside_;  // the folders from the named one down to the one being listed
};

}  // namespace

void walk_folder(const std::string& folder, std::vector<state::FileEntry>& list, int depth, const WalkRules& rules) {
    Walk(list, rules).enter_root(folder, depth);
}

}  // namespace calyvex::discovery
