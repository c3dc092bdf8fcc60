#pragma once

// What every fuzz target shares: the input as a file the engine's reader can open, and the checks that hold for any
// input.

#include <libical/ical.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/reader/libical_messages.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine::fuzz {

// The reader opens files by path; a memory file reached through /proc holds each input without touching the disk.
class InputFile {
  public:
    InputFile() : fd_(memfd_create("calyvex-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~InputFile() { close(fd_); }

    const std::string& hold(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(fd_, 0) != 0 || (size > 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size))) {
            std::abort();
        }
        return path_;
    }

  private:
    int fd_;
    std::string path_;
};

// The engine's promise on every text it hands on: valid UTF-8.
inline void require_utf8(std::string_view text) {
    if (!platform::is_valid_utf8(text)) {
        std::fprintf(stderr, "invalid UTF-8 in engine output\n");
        std::abort();
    }
}

// As the engine's main does: libical's complaints stay off stderr and no libical error ends the process.
inline void start_like_the_engine() {
    silence_libical_output();
    icalerror_set_errors_are_fatal(0);
}

// A log that writes nothing.
inline const EngineLog& quiet_log() {
    static const EngineLog log({}, "fuzz", [] { return std::int64_t{0}; });
    return log;
}

}  // namespace calyvex::calendar_engine::fuzz
