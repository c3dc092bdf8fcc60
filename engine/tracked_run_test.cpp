/*
 * Tests `run_tracked` against the fake engine, with a kind that notes each call the run makes on
 * it, in order and under a mutex. The tests check the order command, announce, then every
 * standard-error line. They check that the run is in the active-process map when announced and
 * gone after the answer, and that the exact command line and request bytes reach the engine. They
 * also check that a failure before the start leaves no entry and sends no event.
 */
#include "engine/tracked_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "state/active_processes.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::engine {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A kind of run that records what the tracked run did with it, in order.
class RecordingKind {
  public:
    // Defaults to an extract command line with no standard input; tests pass other arguments and
    // request bytes to check what reaches the engine.
    TrackedRunKind kind(std::vector<std::string> args = {"extract", "a.ics", "0"},
                        std::optional<std::string> stdin_bytes = {}) {
        return {.id_prefix = "test_",
                .command = [this, args, stdin_bytes](const std::string& run_id,
                                                     const std::string&) -> std::expected<EngineCommand, std::string> {
                    note("command " + run_id);
                    return EngineCommand{args, stdin_bytes};
                },
                .announce =
                    [this](const std::string& run_id) {
                        // Notes whether the run is already in the active-process map when it is
                        // announced, so a test can check that recording comes first.
                        note("announce, registered: " +
                             std::string(state::active_processes_ref().contains(run_id) ? "yes" : "no"));
                    },
                .reader = [this](const std::string&) -> platform::LineHandler {
                    return [this](std::string_view line) {
                        // A slow reader: the run's answer must still wait for its last line.
                        std::this_thread::sleep_for(1ms);
                        note("line " + std::string(line));
                        return true;
                    };
                }};
    }

    // Returns a copy taken under the lock, so it never interleaves with a note made from another
    // thread.
    std::vector<std::string> notes() {
        std::lock_guard lock(mutex_);
        return notes_;
    }

  private:
    void note(std::string text) {
        std::lock_guard lock(mutex_);
        notes_.push_back(std::move(text));
    }
    std::mutex mutex_;
    std::vector<std::string> notes_;
};

// A fixed positive clock value and the fake engine's path; every other part of Surroundings keeps
// its default.
Surroundings fake_surroundings() {
    Surroundings surroundings;
    surroundings.engine_path = [] { return std::expected<std::string, std::string>(fake_engine::path()); };
    surroundings.now_millis = [] { return std::int64_t{1714637730123}; };
    return surroundings;
}

// The script writes 300 standard-error lines, then one JSON object on standard output: 1 command
// note + 1 announce note + 300 line notes = 302.
TEST(TrackedRun, announces_after_registering_and_answers_only_once_its_reader_has_every_line) {
    fake_engine::ScratchFolder folder;
    fake_engine::use_script(folder, "repeat 300 err line {i}\nout {\"Done\":true}\n");
    RecordingKind recording;

    const auto answer = run_tracked(recording.kind(), fake_surroundings());

    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, json({{"Done", true}}));
    const std::vector<std::string> notes = recording.notes();
    ASSERT_EQ(notes.size(), 302u);
    EXPECT_TRUE(notes[0].starts_with("command test_")) << notes[0];
    EXPECT_EQ(notes[1], "announce, registered: yes");
    EXPECT_EQ(notes[2], "line line 0");
    EXPECT_EQ(notes[301], "line line 299");
    // notes[0] is "command " (8 characters) followed by the run id, so substr(8) is the id, which
    // must be out of the map after the answer.
    EXPECT_FALSE(state::active_processes_ref().contains(notes[0].substr(8)));
}

TEST(TrackedRun, hands_the_engine_its_command_line_and_request_bytes) {
    fake_engine::ScratchFolder folder;
    // The fake engine's record step writes its argv and standard input to files named from "rec",
    // read back below.
    fake_engine::use_script(folder, "record " + folder.file("rec") + "\nout {}\n");
    RecordingKind recording;
    ASSERT_TRUE(run_tracked(recording.kind({"--json", "-"}, "{\"command\":\"send\"}\n"), fake_surroundings()));
    // Every argument ends in a NUL: "--json" (6) + NUL + "-" (1) + NUL = 9 bytes.
    EXPECT_EQ(fake_engine::read_bytes(folder.file("rec.argv")), std::string("--json\0-\0", 9));
    EXPECT_EQ(fake_engine::read_bytes(folder.file("rec.stdin")), "{\"command\":\"send\"}\n");
}

TEST(TrackedRun, a_failure_before_the_start_records_nothing_and_announces_nothing) {
    // Each case breaks one stage before the engine runs; the expected text shows which stage
    // reported the failure.
    struct Case {
        const char* name;
        std::function<void(Surroundings&, TrackedRunKind&)> break_it;
        std::string error;
    };
    const Case cases[] = {
        {"no engine",
         [](Surroundings& s, TrackedRunKind&) {
             s.engine_path = [] { return std::expected<std::string, std::string>(std::unexpect, "not here"); };
         },
         "not here"},
        {"clock before 1970", [](Surroundings& s, TrackedRunKind&) { s.now_millis = [] { return std::int64_t{-5}; }; },
         "Failed to generate timestamp: the system clock is set before 1970"},
        {"no command line",
         [](Surroundings&, TrackedRunKind& k) {
             k.command = [](const std::string&, const std::string&) -> std::expected<EngineCommand, std::string> {
                 return std::unexpected(std::string("no pause folder"));
             };
         },
         "no pause folder"},
        {"engine cannot start",
         [](Surroundings& s, TrackedRunKind&) {
             s.spawn = [](const platform::RunRequest&) -> std::expected<platform::ChildProcess, std::string> {
                 return std::unexpected(std::string("Permission denied"));
             };
         },
         "Failed to execute backend: Permission denied"},
        {"argument with a NUL byte",
         [](Surroundings&, TrackedRunKind& k) {
             k.command = [](const std::string&, const std::string&) -> std::expected<EngineCommand, std::string> {
                 // The NUL sits in the second argument, counted from 1, which the expected text
                 // names as Argument 2.
                 return EngineCommand{{"extract", std::string("a\0b", 3)}, std::nullopt};
             };
         },
         "Failed to execute backend: Argument 2 holds a NUL byte"},
    };
    fake_engine::ScratchFolder folder;
    fake_engine::use_script(folder, "out {}\n");
    // Each case gets a fresh recording and fresh surroundings, so no case's notes or overrides
    // carry into the next.
    for (const Case& c : cases) {
        RecordingKind recording;
        TrackedRunKind kind = recording.kind();
        Surroundings surroundings = fake_surroundings();
        c.break_it(surroundings, kind);
        const auto answer = run_tracked(kind, surroundings);
        ASSERT_FALSE(answer.has_value()) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
        // A case may still have noted its command step, but never an announce or a line, and its
        // id must not be left in the map.
        for (const std::string& note : recording.notes()) {
            EXPECT_FALSE(note.starts_with("announce") || note.starts_with("line")) << c.name << ": " << note;
            if (note.starts_with("command ")) {
                EXPECT_FALSE(state::active_processes_ref().contains(note.substr(8))) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace calyvex::engine
