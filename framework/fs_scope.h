#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_table.h"
#include "framework/fs_scope_folders.h"
#include "framework/result.h"

namespace calyvex::framework {

// The form in which scoped paths are compared: absolute, repeated separators folded, no trailing separator. A
// relative path, an empty one, a NUL byte or a "." or ".." component gives nothing: such a path is refused rather
// than resolved, so that no spelling can step outside an admitted folder.
std::optional<std::string> scoped_path_form(std::string_view path);

// Paths that the user picked in the open dialog during this run: a picked file is admitted itself, a picked folder
// with its direct entries. Shared by the dialog module (which adds) and the fs module (which asks); its own lock.
class PickedPaths {
  public:
    void admit_file(std::string_view path);
    void admit_folder(std::string_view path);
    // `path` is in scoped form.
    bool admits(const std::string& path) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string> files_;
    std::set<std::string> folders_;
};

// The fs module's scope: the table's allow and deny entries with their folder variables ("$HOME", "$DESKTOP",
// "$DOCUMENT", "$DOWNLOAD") replaced, plus the picked paths. In an entry "*" stands for any text within one path
// component. Matching counts letter case.
class FsScope {
  public:
    FsScope(const config::AccessScope& scope, const UserFolders& folders, std::shared_ptr<const PickedPaths> picked);

    // The path in scoped form when the scope admits it, else "forbidden path: {}" with the path as given.
    Result<std::string> check(std::string_view path) const;

  private:
    // One entry: literal leading components (the folder a variable names), then components with wildcards.
    struct Entry {
        std::vector<std::string> literal;
        std::vector<std::string> pattern;
    };
    static std::optional<Entry> parse_entry(const std::string& entry, const UserFolders& folders);
    static bool matches(const Entry& entry, const std::vector<std::string_view>& components);

    std::vector<Entry> allow_;
    std::vector<Entry> deny_;
    std::shared_ptr<const PickedPaths> picked_;
};

}  // namespace calyvex::framework
