/*
 * Builds the JSON status object the page reads from a descriptor the caller has already opened.
 * Because nothing is looked up by name again, the answer describes exactly the file that was
 * opened.
 */
#include "framework/modules/fs_file_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace calyvex::framework::modules {
namespace {

// Whole milliseconds, with the nanoseconds truncated. For example, tv_sec 5 and tv_nsec 1999999
// give 5000 + 1 = 5001.
long long milliseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

Result<Json> file_info(int fd, const std::string& path) {
    struct stat s {};
    // An empty path with AT_EMPTY_PATH makes fstatat describe fd itself. This also accepts a
    // descriptor opened with O_PATH.
    if (::fstatat(fd, "", &s, AT_EMPTY_PATH) != 0)
        return fail("failed to get information of " + path + ": " + std::strerror(errno));
    // readonly looks only at the owner's write bit; it says nothing about whether the calling
    // process may write. birthtime is always null.
    return Json{
        {"isFile", S_ISREG(s.st_mode)},
        {"isDirectory", S_ISDIR(s.st_mode)},
        {"isSymlink", S_ISLNK(s.st_mode)},
        {"size", static_cast<long long>(s.st_size)},
        {"mtime", milliseconds(s.st_mtim)},
        {"atime", milliseconds(s.st_atim)},
        {"birthtime", nullptr},
        {"readonly", (s.st_mode & S_IWUSR) == 0},
        {"dev", static_cast<unsigned long long>(s.st_dev)},
        {"ino", static_cast<unsigned long long>(s.st_ino)},
        {"mode", static_cast<unsigned long long>(s.st_mode)},
        {"nlink", static_cast<unsigned long long>(s.st_nlink)},
        {"uid", static_cast<unsigned long long>(s.st_uid)},
        {"gid", static_cast<unsigned long long>(s.st_gid)},
        {"rdev", static_cast<unsigned long long>(s.st_rdev)},
        {"blksize", static_cast<long long>(s.st_blksize)},
        {"blocks", static_cast<long long>(s.st_blocks)},
    };
}

}  // namespace calyvex::framework::modules
