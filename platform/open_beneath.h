#pragma once

#include <sys/types.h>

#include <expected>
#include <string_view>

#include "platform/unique_fd.h"

namespace calyvex::platform {

// Opening a path beneath a folder that was already opened, so that what was decided about that folder holds for what
// is opened: no symbolic link is followed on the way or at the end, and nothing leads out of the folder. A link
// anywhere fails the opening with ELOOP (or, for the last component, ENOTDIR where a folder is asked for), so a folder
// swapped for a link between a check and its use is refused rather than followed. Errors are errno values.

// Opens `relative` (components separated by "/", none of them "." or ".."; "" or "." is the folder itself) beneath
// `folder` with the open(2) `flags` and `mode`: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or, where the
// kernel has no openat2, open_beneath_by_walk. With O_PATH | O_NOFOLLOW a link as the last component is opened as
// itself.
std::expected<UniqueFd, int> open_beneath(int folder, std::string_view relative, int flags, mode_t mode = 0);

// The same by one O_NOFOLLOW opening per component.
std::expected<UniqueFd, int> open_beneath_by_walk(int folder, std::string_view relative, int flags, mode_t mode = 0);

// Opens the folder `relative` beneath `folder` as open_beneath does, first making each missing component with `mode`
// when `create` is set. The descriptor is an O_PATH one, good for the *at calls.
std::expected<UniqueFd, int> open_folder_beneath(int folder, std::string_view relative, bool create, mode_t mode);

// Opens an absolute path with no symbolic link followed anywhere in it, beneath "/".
std::expected<UniqueFd, int> open_without_links(std::string_view absolute, int flags, mode_t mode = 0);

}  // namespace calyvex::platform
