// The whole text of components that a splitter pass located without keeping it, read back from the
// file on demand.

#pragma once

#include <expected>
#include <string>

#include "calendar-engine/reader/splitter.h"

namespace calyvex::calendar_engine {

// Reads the whole text of components that a splitter pass located without keeping it, through one descriptor that
// stays open for the pass and is opened at the first read.
class ComponentTexts {
  public:
    explicit ComponentTexts(std::string path) : path_(std::move(path)) {}
    ComponentTexts(const ComponentTexts&) = delete;
    ComponentTexts& operator=(const ComponentTexts&) = delete;
    ~ComponentTexts();

    // The block with its whole text in raw, as if the splitter had kept it: the raw_size bytes from its offset. An
    // oversize block stays without text. Fails with "Cannot open calendar file: <reason>" or "Cannot read calendar
    // file: <reason>", also when the file has become shorter since the pass.
    std::expected<ComponentBlock, std::string> whole(const ComponentBlock& block);

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace calyvex::calendar_engine
