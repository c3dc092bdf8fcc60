#pragma once

// The fs scope: the paths that the fs module may touch, and the checks of a path against them.

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_table.h"
#include "framework/result.h"
#include "framework/scope/fs_scope_folders.h"

namespace calyvex::framework {

// The form in which scoped paths are compared: absolute, repeated separators folded, no trailing separator. A
// relative path, an empty one, a NUL byte or a "." or ".." component gives nothing: such a path is refused rather
// than resolved, so that no spelling can step outside an admitted folder.
std::optional<std::string> scoped_path_form(std::string_view path);

// The scoped form of `path` with every symbolic link in it resolved (the last component only when `follow_last`),
// or nothing when the resolution fails. A path that does not exist yet keeps its missing tail as written.
std::optional<std::string> resolved_path_form(const std::string& form, bool follow_last);

// Paths that the user picked in the open dialog during this run: a picked file is admitted itself, a picked folder
// with its direct entries, each as picked and with its links resolved. Shared by the dialog module (which adds) and
// the fs module (which asks); its own lock.
class PickedPaths {
  public:
    void admit_file(std::string_view path);
    void admit_folder(std::string_view path);
    // `path` is in scoped form.
    bool admits(const std::string& path) const { return admitting_folder(path).has_value(); }
    // The picked folder that `path` is or lies directly in, or the folder of a picked file; nothing when no pick
    // admits it.
    std::optional<std::string> admitting_folder(const std::string& path) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string> files_;
    std::set<std::string> folders_;
};

// The fs module's scope: the table's allow and deny entries with their folder variables ("$HOME", "$DESKTOP",
// "$DOCUMENT", "$DOWNLOAD") replaced, plus the picked paths. In an entry "*" stands for any text within one path
// component. Matching counts letter case. A path is admitted only when both its spelling and the place its links
// lead to are admitted, so that a link inside an admitted folder cannot open the rest of the disk.
class FsScope {
  public:
    FsScope(const config::AccessScope& scope, const UserFolders& folders, std::shared_ptr<const PickedPaths> picked);

    // The path in scoped form with its links resolved when the scope admits it, else "forbidden path: {}" with the
    // path as given. With `follow_last` false a link as the last component is checked, and answered, as itself.
    Result<std::string> check(std::string_view path, bool follow_last = true) const;

    // A checked path split at the admitted folder it lies in: `folder` is the folder an entry or a pick names (with
    // its own links resolved), `beneath` the components below it ("" for the folder itself). A command opens
    // `folder` and then `beneath` without following links, and acts on that descriptor alone, so that a link put in
    // between the check and the use is refused rather than followed.
    struct Located {
        std::string path;
        std::string folder;
        std::string beneath;
    };
    Result<Located> locate(std::string_view path, bool follow_last = true) const;

  private:
    // One entry: literal leading components (the folder a variable names), then components with wildcards.
    struct Entry {
        std::vector<std::string> literal;
        std::vector<std::string> pattern;
    };
    // An entry once with its folder as named and, when that folder's own path holds links, once more resolved.
    static std::vector<Entry> parse_entry(const std::string& entry, const UserFolders& folders);
    static bool matches(const Entry& entry, const std::vector<std::string_view>& components);
    // The admitted folder that `form` lies in (or is), or nothing when the scope does not admit it.
    std::optional<std::string> admitting_folder(const std::string& form) const;
    bool admits(const std::string& form) const { return admitting_folder(form).has_value(); }

    std::vector<Entry> allow_;
    std::vector<Entry> deny_;
    std::shared_ptr<const PickedPaths> picked_;
};

}  // namespace calyvex::framework
