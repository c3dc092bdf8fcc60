#include "calendar-engine/reader/libical_messages.h"

#include <cstdio>
#include <mutex>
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

thread_local LibicalMessages* current_catcher = nullptr;

// Where text goes that no catcher wants: the program's own stderr stream until the engine silences it.
std::FILE* uncaught_destination = nullptr;
bool silenced = false;

ssize_t route(void*, const char* data, std::size_t size) {
    if (current_catcher != nullptr) {
        current_catcher->append(data, size);
    } else if (!silenced && uncaught_destination != nullptr) {
        std::fwrite(data, 1, size, uncaught_destination);
    }
    return static_cast<ssize_t>(size);
}

// Puts the routing stream in the place of stderr, once for the process. It is unbuffered, so each piece of text is
// routed while the thread that prints it is still inside its call.
void install_router() {
    static std::once_flag once;
    std::call_once(once, [] {
        cookie_io_functions_t functions{};
        functions.write = route;
        std::FILE* router = fopencookie(nullptr, "w", functions);
        if (router == nullptr) {
            return;
        }
        std::setvbuf(router, nullptr, _IONBF, 0);
        uncaught_destination = stderr;
        stderr = router;
    });
}

}  // namespace

void silence_libical_output() {
    install_router();
    // Called before any other thread starts.
    silenced = true;
}

LibicalMessages::LibicalMessages() : previous_(current_catcher) {
    install_router();
    current_catcher = this;
}

LibicalMessages::~LibicalMessages() {
    current_catcher = previous_;
}

void LibicalMessages::append(const char* data, std::size_t size) {
    caught_.append(data, size);
}

std::string LibicalMessages::first() const {
    const std::string_view caught(caught_);
    return without_source_position(caught.substr(0, caught.find('\n')));
}

}  // namespace calyvex::calendar_engine
