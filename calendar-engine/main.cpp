#include <csignal>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "calendar-engine/command_line/dispatch.h"
#include "calendar-engine/reader/libical_messages.h"
#include "platform/clock.h"
#include "platform/core_files.h"
#include "platform/folders.h"
#include "platform/lifeline.h"

namespace {

// A request given on the command line may hold secrets: once copied, its argv element is zeroed, so that the process
// list shows it no longer than it must.
void hide_request_argument(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--json") == 0 && std::strcmp(argv[2], "-") != 0) {
        std::memset(argv[2], 0, std::strlen(argv[2]));
    }
}

int run(int argc, char** argv) {
    using namespace calyvex;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    hide_request_argument(argc, argv);
    const calendar_engine::EngineLog log(platform::logs_folder(), calendar_engine::command_line::run_name(arguments),
                                         platform::unix_time_millis);
    log.prune();
    // Started by the shell: the run ends with it, a paused run and the service included, and writes no checkpoint or
    // answer for an owner that is gone, whatever step it is in.
    if (const auto lifeline = platform::inherited_lifeline()) {
        platform::exit_when_owner_goes(*lifeline,
                                       [log] { log.warn("The shell that started this run is gone; run ended"); });
    }
    const calendar_engine::pipeline::RunContext context{log, 1, 2};
    try {
        return calendar_engine::command_line::dispatch(arguments, context);
    } catch (const std::exception& error) {
        // Nothing escapes a run unanswered: the shell reads the failure object rather than a crash.
        log.error(std::string("Internal error: ") + error.what());
        return calendar_engine::pipeline::answer(
            context, calendar_engine::failure_object(std::string("Internal error: ") + error.what()), 1,
            "Internal error");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A request carries passwords and tokens from the first instruction on: in argv, on stdin, then in memory.
    if (argc >= 2 && std::strcmp(argv[1], "--json") == 0) {
        calyvex::platform::forbid_core_files_and_memory_reads();
    }
    // A reader that went away must not kill the run mid-write; the write fails and the run ends with exit 1.
    std::signal(SIGPIPE, SIG_IGN);
    calyvex::calendar_engine::silence_libical_output();
    return run(argc, argv);
}
