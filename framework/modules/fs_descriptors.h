#pragma once

// The fs module's work on a path, through descriptors opened beneath the folder that the scope admitted.

#include <expected>

#include "framework/command.h"
#include "framework/result.h"
#include "framework/scope/fs_scope.h"
#include "platform/unique_fd.h"

namespace calyvex::framework::modules {

// What the fs module does to a path the scope admitted, each through one descriptor opened beneath the admitted
// folder without following a link, so the place that was checked is the place that is touched.

// The located path opened with open(2) `flags`; an errno value when it cannot be.
std::expected<platform::UniqueFd, int> open_located(const FsScope::Located& at, int flags);

// The entries of the folder, in the order the folder gives them: name, isDirectory, isFile, isSymlink. Fails with
// "failed to read folder {path}: {reason}".
Result<Json> list_folder(const FsScope::Located& at);

// Makes the folder, with its missing parents when `recursive`. Fails with "failed to create folder {path}: {reason}";
// without `recursive` an existing folder is such a failure.
Result<> make_folder(const FsScope::Located& at, bool recursive);

}  // namespace calyvex::framework::modules
