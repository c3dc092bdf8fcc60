// A spool for the records of an extraction until its answer is written, so that a large file
// does not hold them all in memory twice.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine::commands {

// Holds the item records of an extraction until the final answer, in an unnamed file of the private temporary folder
// (memory when that folder is unusable), so a large file does not keep every record in memory twice.
class MessageSpool {
  public:
    MessageSpool();
    MessageSpool(const MessageSpool&) = delete;
    MessageSpool& operator=(const MessageSpool&) = delete;
    ~MessageSpool();

    // Adds one compact record; false when the spool cannot be written.
    bool append(std::string_view record);

    // Writes the records, separated by commas, to the descriptor.
    bool write_to(int fd);

  private:
    int fd_ = -1;
    std::string memory_;
    std::uint64_t count_ = 0;
};

}  // namespace calyvex::calendar_engine::commands
