/*
 * Runs pst_convert against a scripted fake engine. It checks the arguments passed, the events
 * emitted, that progress arrives before the answer, and how non-UTF-8 lines, failed runs and a
 * missing engine are handled. It also checks how pause, resume and cancel act on a running
 * conversion. RunFixture provides the app, its main window, the folders and the fake-engine script
 * and recording helpers.
 */
#include "jobs/convert.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/pause_file.h"
#include "jobs/cancel.h"
#include "jobs/run_test_support.h"
#include "state/active_processes.h"

namespace calyvex::jobs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// A fixed clock reading in milliseconds that every ConvertRun run reads, unless a test replaces
// now_millis.
constexpr std::int64_t MILLIS = 1714637730123;

// The input name has two dots, which shows that the checkpoint name keeps "team.calendar" and
// drops only the last extension.
ConvertRequest request_with(json options) {
    return {"/data/team.calendar.ics", "ICS", "/out/ics-export", "all", std::move(options)};
}

class ConvertRun : public RunFixture, public ::testing::Test {
  protected:
    ConvertRun() {
        surroundings.now_millis = [] { return MILLIS; };
    }

    // Runs the conversion on another thread, so the test can pause or cancel it while it is still
    // running.
    std::future<std::expected<json, std::string>> start(ConvertRequest request) {
        return std::async(std::launch::async,
                          [this, request] { return pst_convert(request, main_window(), surroundings); });
    }
    // Waits for the first event and returns its conversion id if that event is "convert-started";
    // otherwise it returns an empty string, which callers assert against.
    std::string started_id(EventLog& events) {
        const auto seen = events.wait_for(1);
        if (seen.empty() || seen[0].first != "convert-started") {
            return {};
        }
        return seen[0].second["conversionId"];
    }
};

TEST_F(ConvertRun, hands_the_engine_every_default_option_of_the_screen_in_name_order) {
    // The engine records its arguments under the name "run", and recorded_args reads them back.
    script("record " + recording("run") + "\nout {\"Success\":true}");
    ASSERT_TRUE(pst_convert(request_with(default_screen_options()), main_window(), surroundings));

    const Args args = recorded_args("run");
    // Seven positional arguments plus 14 option flags, each followed by its value: 7 + 28 = 35.
    ASSERT_EQ(args.size(), 7u + 28u);
    // The pause file's name contains the run id, so the test reads it back instead of predicting
    // it.
    const std::string pause_file = args[6];
    // Flags come out sorted by name. Each value is its JSON text, with text written without
    // quotes, so null stays "null" and an empty string stays empty.
    EXPECT_EQ(args, (Args{"convert",  "/data/team.calendar.ics",
                          "ICS",      "/out/ics-export",
                          "all",      "--pause-file",
                          pause_file, "--create-single-pdf-per-folder",
                          "false",    "--date-filter-enabled",
                          "false",    "--end-date",
                          "null",     "--folder-filter-enabled",
                          "false",    "--folder-name",
                          "",         "--include-attachments",
                          "true",     "--max-pst-size",
                          "",         "--migrate-without-attachments",
                          "false",    "--remove-duplicate-messages",
                          "false",    "--resume",
                          "false",    "--save-attachments-separately",
                          "false",    "--split-by-folder",
                          "false",    "--split-resultant-pst",
                          "false",    "--start-date",
                          "null"}));
    // The pause file lives in the temporary folder, named "pst_pause_" followed by the run id.
    EXPECT_EQ(fs::path(pause_file).parent_path(), folders.temp());
    EXPECT_TRUE(fs::path(pause_file).filename().string().starts_with("pst_pause_conv_"));
}

TEST_F(ConvertRun, a_text_option_keeps_its_json_escapes) {
    script("record " + recording("run") + "\nout {}");
    ASSERT_TRUE(pst_convert(request_with(json{{"folderName", "Team \"A\"\\B \"x\""}}), main_window(), surroundings));
    const Args args = recorded_args("run");
    // Seven positional arguments plus one flag and its value make 9. The expected value is the
    // option's JSON text without its first and last character, so the inner escapes remain and it
    // ends in a lone backslash.
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[7], "--folder-name");
    EXPECT_EQ(args[8], R"(Team \"A\"\\B \"x\)");
}

// Only a JSON object with entries adds flags. Null, an array, an empty object and a boolean all
// leave just the 7 positional arguments.
TEST_F(ConvertRun, options_that_are_no_object_add_no_flag) {
    for (const json& options : {json(nullptr), json::array({"x"}), json::object(), json(true)}) {
        script("record " + recording("run") + "\nout {}");
        ASSERT_TRUE(pst_convert(request_with(options), main_window(), surroundings));
        EXPECT_EQ(recorded_args("run").size(), 7u) << options.dump();
    }
}

TEST_F(ConvertRun, announces_the_run_then_reports_each_progress_line_and_answers_the_engine_json) {
    EventLog events;
    events.listen_to(app(), {"convert-started", "convert-progress"});
    // The script mixes well-formed PROGRESS lines with a log line and a bare "PROGRESS:3"; only
    // the well-formed lines become events.
    script(
        "err PROGRESS:0:3:Starting\n"
        "err a log line\n"
        "err PROGRESS:1:3:Item: Weekly\n"
        "err PROGRESS:2:3:Next\\r\n"  // CR LF ends the line like LF
        "err PROGRESS:3\n"
        "err PROGRESS:3:3:Finishing\n"
        "out {\"Success\":true,\"TotalConverted\":3}\n");
    // The real clock is used here, so the id's millisecond part can be bounded by readings taken
    // before and after the run.
    surroundings.now_millis = platform::unix_time_millis;
    const std::int64_t before = platform::unix_time_millis();
    const auto result = pst_convert(request_with(json::object()), main_window(), surroundings);
    const std::int64_t after = platform::unix_time_millis();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, json::parse(R"({"Success":true,"TotalConverted":3})"));

    // One "convert-started" plus four "convert-progress" events; the log line and "PROGRESS:3"
    // produce none.
    const auto seen = events.wait_for(5);
    ASSERT_EQ(seen.size(), 5u);
    const std::string id = seen[0].second["conversionId"];
    ASSERT_TRUE(id.starts_with("conv_")) << id;
    // The id is "conv_" followed by a millisecond reading, which must fall between the two clock
    // readings.
    EXPECT_GE(std::stoll(id.substr(5)), before);
    EXPECT_LE(std::stoll(id.substr(5)), after);
    EXPECT_EQ(seen[0].first, "convert-started");
    // The checkpoint lies under the app data folder in Fennoway/checkpoints, named after the input
    // file without its last extension.
    EXPECT_EQ(seen[0].second,
              (json{{"conversionId", id},
                    {"filePath", "/data/team.calendar.ics"},
                    {"format", "ICS"},
                    {"pauseFile", (folders.temp() / ("pst_pause_" + id)).string()},
                    {"checkpointPath",
                     (folders.app_data() / "Fennoway" / "checkpoints" / "team.calendar_checkpoint.json").string()}}));
    // "Item: Weekly" is reported as "Item", so the message ends at the next colon. The CR after
    // "Next" is not part of its message.
    const std::vector<json> progress = {
        {{"conversionId", id}, {"current", 0}, {"total", 3}, {"message", "Starting"}},
        {{"conversionId", id}, {"current", 1}, {"total", 3}, {"message", "Item"}},
        {{"conversionId", id}, {"current", 2}, {"total", 3}, {"message", "Next"}},
        {{"conversionId", id}, {"current", 3}, {"total", 3}, {"message", "Finishing"}},
    };
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(seen[i + 1].first, "convert-progress");
        EXPECT_EQ(seen[i + 1].second, progress[i]);
    }
    // Once the run has answered, it is no longer recorded as active, so it cannot be cancelled.
    EXPECT_FALSE(state::active_processes_ref().contains(id));
}

TEST_F(ConvertRun, delivers_every_progress_line_before_it_answers) {
    EventLog events;
    events.listen_to(app(), {"convert-started", "convert-progress"});
    // 5000 progress lines come before the answer, and all their events must already be queued on
    // the main thread when the call returns.
    script("repeat 5000 err PROGRESS:{i}:5000:Item {i}\nout {\"Success\":true}\n");
    ASSERT_EQ(pst_convert(request_with(json::object()), main_window(), surroundings), (json{{"Success", true}}));
    // The answer would reach the page through the same main-thread queue: count what is ahead of it.
    std::promise<std::size_t> ahead;
    // A task queued behind those events reads the count received so far: 1 started plus 5000
    // progress events gives 5001.
    app().run_on_main_thread([&] { ahead.set_value(events.wait_for(0).size()); });
    EXPECT_EQ(ahead.get_future().get(), 5001u);
}

TEST_F(ConvertRun, a_line_that_is_not_utf8_ends_the_progress_but_not_the_run) {
    EventLog events;
    events.listen_to(app(), {"convert-progress"});
    // The byte 0xff makes the second line invalid UTF-8, so the reader stops there and the third,
    // valid line is never reported.
    script(
        "err PROGRESS:1:2:one\n"
        "err PROGRESS:\\xff:2:bad\n"
        "err PROGRESS:2:2:two\n"
        "out {\"Success\":true}\n");
    EXPECT_EQ(pst_convert(request_with(json::object()), main_window(), surroundings), (json{{"Success", true}}));
    // Waits up to 300 ms for a second event, yet only the first arrives, while the run itself
    // still answers success.
    EXPECT_EQ(events.wait_for(2, 300ms).size(), 1u);
}

// Exit code 1 with no JSON output still yields a value: the failure object, whose text does not
// include the engine's error output.
TEST_F(ConvertRun, an_engine_that_fails_without_json_answers_the_bare_failure_object) {
    script("err something broke\nexit 1");
    EXPECT_EQ(pst_convert(request_with(json::object()), main_window(), surroundings),
              (json{{"error", "Backend command failed: "}}));
}

TEST_F(ConvertRun, a_missing_engine_rejects_the_call_before_anything_starts) {
    EventLog events;
    events.listen_to(app(), {"convert-started"});
    // The engine is looked for in a scratch folder that holds none, so the call fails before any
    // event is emitted.
    surroundings.engine_path = [this] { return engine::backend_path_in(scratch.path()); };
    const auto result = pst_convert(request_with(json::object()), main_window(), surroundings);
    ASSERT_FALSE(result);
    // The message names the full path searched: the folder plus "calyvexEngine".
    EXPECT_EQ(result.error(), "CalyvexEngine not found at " + (scratch.path() / "calyvexEngine").string());
    EXPECT_TRUE(events.wait_for(1, 200ms).empty());
}

TEST_F(ConvertRun, a_path_without_a_file_name_and_no_application_data_root_still_run) {
    EventLog events;
    events.listen_to(app(), {"convert-started"});
    script("record " + recording("run") + "\nout {}");
    ConvertRequest request = request_with(json::object());
    // An empty input path is passed to the engine unchanged, and the checkpoint name falls back to
    // "unknown_checkpoint.json".
    request.pst_file_path = "";
    ASSERT_TRUE(pst_convert(request, main_window(), surroundings));
    EXPECT_EQ(recorded_args("run")[1], "");
    EXPECT_EQ(fs::path(std::string(events.wait_for(1)[0].second["checkpointPath"])).filename(),
              "unknown_checkpoint.json");
}

// With the clock fixed at MILLIS, both runs read the same millisecond, yet their ids and pause
// files must still differ.
TEST_F(ConvertRun, two_runs_in_one_millisecond_get_two_identifiers_and_two_pause_files) {
    EventLog events;
    events.listen_to(app(), {"convert-started"});
    script("out {}");
    ASSERT_TRUE(pst_convert(request_with(json::object()), main_window(), surroundings));
    ASSERT_TRUE(pst_convert(request_with(json::object()), main_window(), surroundings));
    const auto seen = events.wait_for(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].second["conversionId"], seen[1].second["conversionId"]);
    EXPECT_NE(seen[0].second["pauseFile"], seen[1].second["pauseFile"]);
}

// The "hang" script keeps the fake engine running, so pause, resume and cancel have a live run to
// act on.
TEST_F(ConvertRun, pause_resume_and_cancel_act_on_a_running_engine) {
    EventLog events;
    events.listen_to(app(), {"convert-started"});
    script("hang");
    auto run = start(request_with(json::object()));
    const std::string id = started_id(events);
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(state::active_processes_ref().contains(id));
    const fs::path pause_file = std::string(events.wait_for(1)[0].second["pauseFile"]);

    // Pausing creates the pause file and resuming removes it; the second pause leaves it in place
    // before the cancel.
    EXPECT_EQ(engine::pst_pause(id, folders.env()), "Conversion paused");
    EXPECT_TRUE(fs::exists(pause_file));
    EXPECT_EQ(engine::pst_resume(id, folders.env()), "Conversion resumed");
    EXPECT_FALSE(fs::exists(pause_file));
    EXPECT_EQ(engine::pst_pause(id, folders.env()), "Conversion paused");

    EXPECT_EQ(pst_cancel(id), "Operation cancelled");
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    // A killed engine answers like any failed run, with the bare failure object.
    EXPECT_EQ(run.get(), (json{{"error", "Backend command failed: "}}));
    // Cancelling leaves a paused run's pause file where it is.
    EXPECT_TRUE(fs::exists(pause_file));
    // The first cancel took the entry out, so a second cancel finds nothing.
    EXPECT_EQ(pst_cancel(id).error(), "No active operation found for the given ID");
}

TEST_F(ConvertRun, a_finished_or_unknown_run_cannot_be_cancelled) {
    EventLog events;
    events.listen_to(app(), {"convert-started"});
    script("out {}");
    ASSERT_TRUE(pst_convert(request_with(json::object()), main_window(), surroundings));
    const std::string id = started_id(events);
    // A run that has answered is no longer recorded, so cancelling it gives the same error as an
    // id never used.
    EXPECT_EQ(pst_cancel(id).error(), "No active operation found for the given ID");
    EXPECT_EQ(pst_cancel("conv_never").error(), "No active operation found for the given ID");
}

}  // namespace
}  // namespace calyvex::jobs
