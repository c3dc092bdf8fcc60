// Where the bytes of a personal-folders file go, written at any offset.

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers::pst {

// Where a file's bytes go. The writer appends blocks in order and, when it finishes, goes back to fill in the map
// pages and the header, so a sink writes at any offset.
class PstSink {
  public:
    virtual ~PstSink() = default;
    // Writes the bytes at the offset, growing the file as needed; answers a failure text.
    virtual std::expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes) = 0;
};

// A sink over an open file descriptor it does not own, writing with pwrite.
class FdSink final : public PstSink {
  public:
    explicit FdSink(int fd) : fd_(fd) {}
    std::expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes) override;

  private:
    int fd_;
};

// A sink that keeps the file in memory, for tests and small files.
class MemorySink final : public PstSink {
  public:
    std::expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes) override;
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

}  // namespace calyvex::calendar_engine::writers::pst
