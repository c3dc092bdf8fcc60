#include "calendar-engine/engine_modules.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "calendar-engine/command_line/dispatch.h"
#include "calendar-engine/commands/convert_test_support.h"

// This program holds the engine's code as the engine does, and nothing else: what it maps after a run is what the
// run made the engine load.
namespace calyvex::calendar_engine {
namespace {

using testing::ScratchFolder;

// The shared objects this process maps, by file name.
std::set<std::string> mapped_files() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> names;
    for (std::string line; std::getline(maps, line);) {
        if (const auto slash = line.rfind('/'); slash != std::string::npos) {
            names.insert(line.substr(slash + 1));
        }
    }
    return names;
}

// The libraries among `prefixes` ("libpango") that the process maps.
std::set<std::string> mapped_of(const std::vector<std::string>& prefixes) {
    std::set<std::string> found;
    for (const auto& name : mapped_files()) {
        for (const auto& prefix : prefixes) {
            if (name.starts_with(prefix)) {
                found.insert(prefix);
            }
        }
    }
    return found;
}

const std::vector<std::string> MODULE_LIBRARIES = {"libpango", "libcairo", "libfontconfig", "libcurl", "libssl"};

// Runs one engine command in this process and gives its exit code; its answer and log lines go nowhere.
int run_here(const std::vector<std::string>& arguments) {
    const int out = memfd_create("answer", MFD_CLOEXEC);
    const int err = memfd_create("progress", MFD_CLOEXEC);
    const EngineLog log("", arguments.front(), [] { return std::int64_t{0}; });
    const int code = command_line::dispatch(arguments, pipeline::RunContext{log, out, err});
    close(out);
    close(err);
    return code;
}

std::string one_item_calendar(const ScratchFolder& scratch) {
    return scratch.write("one.ics",
                         testing::crlf({"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//test//EN", "BEGIN:VEVENT",
                                        "UID:one@example.com", "DTSTAMP:20240101T000000Z", "DTSTART:20240102T090000Z",
                                        "SUMMARY:Planning", "END:VEVENT", "END:VCALENDAR"}));
}

TEST(EngineModules, a_run_maps_only_the_libraries_of_what_it_writes) {
    const ScratchFolder scratch;
    setenv("APPDATA", (scratch.path() / "appdata").c_str(), 1);
    setenv("TZ", "UTC", 1);
    const std::string input = one_item_calendar(scratch);
    const auto convert = [&](const std::string& format) {
        return testing::convert_arguments(input, format, (scratch.path() / format).string());
    };
    // In this order, so that each row sees what the rows before it loaded.
    const struct {
        std::string run;
        std::vector<std::string> arguments;
        std::set<std::string> mapped_after;
    } runs[] = {
        {"explore", {"explore", input}, {}},
        {"extract", {"extract", input, "0"}, {}},
        {"CSV", convert("CSV"), {}},
        {"ICS", convert("ICS"), {}},
        {"EML", convert("EML"), {}},
        {"PDF", convert("PDF"), {"libpango", "libcairo", "libfontconfig"}},
        {"MSG", convert("MSG"), {"libpango", "libcairo", "libfontconfig"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.run);
        EXPECT_EQ(run_here(run.arguments), 0);
        EXPECT_EQ(mapped_of(MODULE_LIBRARIES), run.mapped_after);
    }
}

TEST(EngineModules, a_missing_module_fails_only_the_runs_that_need_it) {
    const ScratchFolder scratch;
    const std::string input = one_item_calendar(scratch);
    // A copy of the engine with no module folder beside it.
    std::filesystem::create_directories(scratch.path() / "bin");
    const auto engine = scratch.path() / "bin" / "calyvexEngine";
    std::filesystem::copy_file(testing::engine_path(), engine);
    const auto run = [&](const std::vector<std::string>& arguments) {
        return testing::run_program(engine.string(), arguments,
                                    {.extra_env = testing::engine_env(scratch.path() / "appdata")});
    };

    const auto pages = run(testing::convert_arguments(input, "PNG", (scratch.path() / "png").string()));
    EXPECT_EQ(pages.exit_code, 1) << pages.err;
    const auto answer = testing::answer_of(pages);
    EXPECT_EQ(answer.value("Success", true), false);
    EXPECT_TRUE(answer.value("Error", "").starts_with("Cannot load calyvex-pages.so: ")) << pages.out;

    const auto request =
        run({"--json", R"({"command":"refresh_oauth2_token","client_id":"c","client_secret":"s",)"
                       R"("refresh_token":"r","service":"s","token_endpoint":"http://127.0.0.1:9/"})"});
    EXPECT_NE(request.out.find("Cannot load calyvex-mail.so: "), std::string::npos) << request.out;

    EXPECT_EQ(run({"explore", input}).exit_code, 0);
    EXPECT_EQ(run(testing::convert_arguments(input, "CSV", (scratch.path() / "csv").string())).exit_code, 0);
}

}  // namespace
}  // namespace calyvex::calendar_engine
