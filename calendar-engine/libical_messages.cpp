/*
 * Redirects the C stream stderr, where libical prints its complaints. silence_libical_output
 * points it at /dev/null. A LibicalMessages swaps in a memory stream while it lives and then
 * restores the stream it found. first() returns the first caught line without libical's source
 * position or trailing whitespace.
 */
#include "calendar-engine/libical_messages.h"

#include <cstdlib>
#include <string_view>

namespace calyvex::calendar_engine {
namespace {

// "icalparser_add_line(), icalparser.c:786: Encountered END before BEGIN" gives "Encountered END before BEGIN".
std::string without_source_position(std::string_view line) {
    if (const std::size_t position = line.find(".c:"); position != std::string_view::npos) {
        if (const std::size_t text = line.find(": ", position + 3); text != std::string_view::npos) {
            line.remove_prefix(text + 2);
        }
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

}  // namespace

void silence_libical_output() {
    // The "e" in the mode opens the file close-on-exec. If the open fails, stderr stays as it was.
    if (std::FILE* nothing = std::fopen("/dev/null", "we")) {
        stderr = nothing;
    }
}

LibicalMessages::LibicalMessages() : previous_(stderr), stream_(open_memstream(&buffer_, &size_)) {
    if (stream_ != nullptr) {
        stderr = stream_;
    }
}

LibicalMessages::~LibicalMessages() {
    if (stream_ != nullptr) {
        stderr = previous_;
        std::fclose(stream_);
    }
    std::free(buffer_);
}

std::string LibicalMessages::first() {
    // A memory stream updates buffer_ and size_ only on fflush or fclose, so the flush comes
    // first.
    if (stream_ == nullptr || std::fflush(stream_) != 0 || buffer_ == nullptr || size_ == 0) {
        return {};
    }
    const std::string_view caught(buffer_, size_);
    return without_source_position(caught.substr(0, caught.find('\n')));
}

}  // namespace calyvex::calendar_engine
