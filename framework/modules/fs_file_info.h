#pragma once

#include <string>

#include "framework/command.h"
#include "framework/result.h"

namespace calyvex::framework::modules {

// The status of a file as the page reads it: isFile, isDirectory, isSymlink, size, mtime, atime and birthtime
// (milliseconds since 1970, birthtime null), readonly, dev, ino, mode, nlink, uid, gid, rdev, blksize, blocks.
// `follow` false describes a link itself. Fails with "failed to get information of {path}: {reason}".
Result<Json> file_info(const std::string& path, bool follow);

}  // namespace calyvex::framework::modules
