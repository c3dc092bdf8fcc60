#pragma once

// The status of a file as the fs module answers it.

#include <string>

#include "framework/command.h"
#include "framework/result.h"

namespace calyvex::framework::modules {

// The status of an opened file as the page reads it: isFile, isDirectory, isSymlink, size, mtime, atime and birthtime
// (milliseconds since 1970, birthtime null), readonly, dev, ino, mode, nlink, uid, gid, rdev, blksize, blocks. A
// descriptor opened with O_PATH | O_NOFOLLOW on a link describes the link itself. Fails with "failed to get
// information of {path}: {reason}".
Result<Json> file_info(int fd, const std::string& path);

}  // namespace calyvex::framework::modules
