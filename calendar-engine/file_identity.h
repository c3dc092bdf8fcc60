// A file's identity (device, inode, size and times), which tells whether a later opening finds the
// same bytes without reading them.

#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// What tells one state of a file from another without reading it: which file it is (device and inode) and what was
// last done to it (size, modification and change times). The change time moves with every write and cannot be set
// back, so a file that kept its identity from one opening to the next holds the same bytes.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;

    static FileIdentity of(const struct stat& info);
    bool operator==(const FileIdentity&) const = default;
};

// The failure of a run whose input is another file, or changed, at a later reading than at its first.
inline constexpr std::string_view FILE_CHANGED_ERROR = "The calendar file changed during the conversion";

// A digest of a file's bytes, fed in pieces of any size: the same bytes give the same value however they are cut.
// It takes eight bytes a step (an FNV-style mix of 64-bit words), so a whole large calendar costs a small part of its
// scan.
class ContentDigest {
  public:
    void add(const char* bytes, std::size_t size);
    // The value of everything added, the last partial word included.
    std::uint64_t value() const;

  private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
    std::uint64_t tail_ = 0;
    std::size_t tail_bytes_ = 0;
    std::uint64_t length_ = 0;
};

// A digest's value as 16 lowercase hex digits, as checkpoints store it.
std::string digest_hex(std::uint64_t value);

}  // namespace calyvex::calendar_engine
