/*
 * Tests pst_send against a scripted fake engine: what the engine receives on standard input, what
 * reaches the console, which events fire, what the progress log holds, how the resume offset is
 * chosen and how each kind of engine failure is reported. Each test scripts the engine's output
 * lines and exit code, runs one send through SendRun, and then reads the recorded stdin, the
 * captured stderr, the events or the temp folder. SendRun pins the clock, so the log's timestamp
 * and the send id's prefix are predictable.
 */
#include "mail/send.h"

#include <gtest/gtest.h>

#include "jobs/run_test_support.h"
#include "mail/send_log.h"
#include "state/active_processes.h"

namespace calyvex::mail {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The pinned clock value: it is the expected log timestamp, and its leading digits open every send
// id.
constexpr std::int64_t MILLIS = 1714637730123;

// Null options by default, so no resume is requested and the request carries resume_offset 0.
SendArguments arguments_with(std::string password, json options = nullptr) {
    AccountSettings account{"imap",
                            "ada@example.org",
                            std::move(password),
                            "mail.example.org",
                            "Calendar",
                            "tenant-1",
                            "client-1",
                            "client-secret-1",
                            "993",
                            true,
                            false,
                            "",
                            ""};
    return {"/data/team.ics", std::move(account), false, false, false, std::move(options)};
}

class SendRun : public jobs::RunFixture, public ::testing::Test {
  protected:
    SendRun() {
        // Every clock read in the run gets the same millisecond, so repeated runs rely on id
        // uniqueness rather than on time.
        surroundings.now_millis = [] { return MILLIS; };
    }
    std::expected<json, std::string> send(const SendArguments& arguments) {
        return pst_send(arguments, main_window(), surroundings);
    }
    // The same name that send_log_path builds, here inside the fixture's temporary folder.
    fs::path log_path(const std::string& id) const { return folders.temp() / ("pst_send_log_" + id + ".json"); }
};

// The password holds a quote, a backslash and a non-ASCII letter, to check JSON escaping on stdin
// and that none of it reaches the console.
TEST_F(SendRun, hands_the_request_on_standard_input_with_sorted_keys_and_keeps_secrets_off_the_console) {
    jobs::EventLog events;
    events.listen_to(app(), {"send-started"});
    script("record " + recording("run") + "\nout {\"Success\":true,\"Sent\":0}");
    SendArguments arguments = arguments_with("p\"a\\ss wörd");
    arguments.account.oauth_token = "token-ABCDEFGH";
    arguments.account.refresh_token = "refresh-XYZ";
    arguments.remove_duplicates = true;
    testing::internal::CaptureStderr();
    auto result = send(arguments);
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (json{{"Success", true}, {"Sent", 0}}));

    // "-" after "--json" makes the engine read its request from standard input rather than from
    // the command line.
    EXPECT_EQ(recorded_args("run"), (std::vector<std::string>{"--json", "-"}));
    const auto started = events.wait_for(1);
    ASSERT_EQ(started.size(), 1u);
    // The id is created inside the send, so the test learns it from the send-started event.
    const std::string id = started[0].second["sendId"];
    const std::string pause_file = (folders.temp() / ("pst_pause_" + id)).string();
    // Keys arrive sorted alphabetically, followed by a single trailing newline.
    EXPECT_EQ(fake_engine::read_bytes(recording("run") + ".stdin"),
              R"({"client_id":"client-1","client_secret":"client-secret-1","command":"send",)"
              R"("destination_folder":"Calendar","email_service":"imap","oauth_token":"token-ABCDEFGH",)"
              R"("password":"p\"a\\ss wörd","pause_file":")" +
                  pause_file +
                  R"(","port":"993","preserve_structure":false,"pst_file_path":"/data/team.ics",)"
                  R"("refresh_token":"refresh-XYZ","remove_duplicates":true,"resume_offset":0,)"
                  R"("send_without_attachments":false,"server":"mail.example.org","tenant_id":"tenant-1",)"
                  R"("use_oauth":false,"use_ssl":true,"username":"ada@example.org"})"
                  "\n");
    // The console reports only whether each token is present and the OAuth token's length (14 for
    // "token-ABCDEFGH"), never the values themselves.
    EXPECT_EQ(console, "🚀 Invoking backend for send operation\n  Send ID: " + id +
                           "\n  Email Service: imap\n  Use OAuth: false\n  OAuth Token Present: true\n"
                           "  OAuth Token Length: 14\n  Refresh Token Present: true\n  PST File: /data/team.ics\n"
                           "  Username: ada@example.org\n  Backend Path: " +
                           fake_engine::path() + "\n");
    // Searching for "wörd" catches a password printed whole or only in part.
    for (const char* secret : {"wörd", "client-secret-1", "token-ABCDEFGH", "refresh-XYZ"})
        EXPECT_EQ(console.find(secret), std::string::npos) << secret;
}

TEST_F(SendRun, announces_itself_reports_progress_and_keeps_the_last_line_in_its_send_log) {
    jobs::EventLog events;
    events.listen_to(app(), {"send-started", "send-progress"});
    // Neither "not a progress line" nor "PROGRESS:7", which lacks total and message, raises an
    // event, so exactly three events are expected.
    script(
        "err PROGRESS:0:10:Starting\n"
        "err not a progress line\n"
        "err PROGRESS:7\n"
        "err PROGRESS:3:10:Sending\n"
        "out {\"Success\":true}\n");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(send(arguments_with("pw")));
    testing::internal::GetCapturedStderr();

    const auto seen = events.wait_for(3);
    ASSERT_EQ(seen.size(), 3u);
    // Identifiers are unique within the process, so a second run in the same millisecond gets the next one.
    const std::string id = seen[0].second["sendId"];
    // Only the first eleven digits of MILLIS are checked, since the suffix can differ between runs
    // in the same millisecond.
    EXPECT_TRUE(id.starts_with("send_17146377301")) << id;
    EXPECT_EQ(seen[0].first, "send-started");
    EXPECT_EQ(seen[0].second, (json{{"emailService", "imap"},
                                    {"filePath", "/data/team.ics"},
                                    {"logFilePath", log_path(id).string()},
                                    {"pauseFile", (folders.temp() / ("pst_pause_" + id)).string()},
                                    {"sendId", id}}));
    EXPECT_EQ(seen[1].second, (json{{"current", 0}, {"message", "Starting"}, {"sendId", id}, {"total", 10}}));
    EXPECT_EQ(seen[2].second, (json{{"current", 3}, {"message", "Sending"}, {"sendId", id}, {"total", 10}}));
    // The log holds only the last valid progress line, stamped with the pinned clock.
    EXPECT_EQ(fake_engine::read_bytes(log_path(id).string()),
              R"({"current":3,"message":"Sending","sendId":")" + id + R"(","timestamp":1714637730123,"total":10})");
    // Only the log itself is left in the folder: the temporary file went by rename.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folders.temp()))
        names.push_back(entry.path().filename().string());
    // The single entry also shows that no pause file is left in the folder.
    EXPECT_EQ(names, (std::vector<std::string>{log_path(id).filename().string()}));
    // A finished send is removed from the registry of active processes.
    EXPECT_FALSE(state::active_processes_ref().contains(id));
}

TEST_F(SendRun, resumes_from_the_current_of_an_earlier_log_only_when_asked_exactly) {
    const std::string old_log = scratch.file("old.json");
    struct Case {
        std::string log;
        json options;
        std::int32_t offset;
    };
    const json resume = {{"resumeFromLog", true}, {"resumeLogPath", old_log}};
    // Cases that give 0: the string "true", a missing file, 17.5 and 4.0 (floats), "17" (a
    // string), a number too large even for uint64, trailing text, invalid UTF-8 and null options.
    const std::vector<Case> cases = {
        {R"({"current":17})", resume, 17},
        {R"( {"current":-3,"total":9} )", resume, -3},
        {R"({"current":4294967301})", resume, 5},
        {R"({"current":2147483648})", resume, INT32_MIN},
        {R"({"current":17})", {{"resumeFromLog", "true"}, {"resumeLogPath", old_log}}, 0},
        {R"({"current":17})", {{"resumeFromLog", true}, {"resumeLogPath", old_log + ".missing"}}, 0},
        {R"({"current":17.5})", resume, 0},
        {R"({"current":4.0})", resume, 0},
        {R"({"current":"17"})", resume, 0},
        {R"({"current":99999999999999999999})", resume, 0},
        {R"({"current":17} x)", resume, 0},
        {"{\"current\":17,\"m\":\"\xff\"}", resume, 0},
        {R"({"current":17})", nullptr, 0},
    };
    for (const Case& c : cases) {
        // The file is truncated each round, so a shorter log leaves no tail from the previous
        // case.
        std::ofstream(old_log, std::ios::binary | std::ios::trunc) << c.log;
        EXPECT_EQ(resume_offset(c.options), c.offset) << c.log << " " << c.options.dump();
    }
    std::ofstream(old_log, std::ios::binary | std::ios::trunc) << R"({"current":17})";
    script("record " + recording("run") + "\nout {}");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(send(arguments_with("pw", resume)));
    testing::internal::GetCapturedStderr();
    // End to end: options naming a log with current 17 reach the engine as resume_offset 17.
    EXPECT_NE(fake_engine::read_bytes(recording("run") + ".stdin").find(R"("resume_offset":17,)"), std::string::npos);
}

// Each failing run still resolves successfully, with an object carrying the message under both
// "Error" and "error".
TEST_F(SendRun, a_failing_engine_gives_the_send_failure_and_never_its_own_json) {
    struct Case {
        std::string script;
        std::string message;
        int exit_code;
        std::string stdout_text;
    };
    // A string "error" wins even when empty (the last case gives ""); a numeric "error" or plain
    // text falls back to a generic message holding the output.
    const std::vector<Case> cases = {
        {"out {\"Error\":\"The server refused item 4\",\"Success\":false}\nexit 2", "The server refused item 4", 2,
         "{\"Error\":\"The server refused item 4\",\"Success\":false}\n"},
        {"exit 1", "Backend command failed: ", 1, ""},
        {"out plain words\nexit 1", "Backend failed: plain words\n", 1, "plain words\n"},
        {"out {\"error\":3}\nexit 1", "Backend command failed: {\"error\":3}\n", 1, "{\"error\":3}\n"},
        {"out {\"error\":\"\",\"Error\":\"x\"}\nexit 1", "", 1, "{\"error\":\"\",\"Error\":\"x\"}\n"},
    };
    for (const Case& c : cases) {
        script(c.script);
        testing::internal::CaptureStderr();
        auto result = send(arguments_with("pw"));
        const std::string console = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, (json{{"Error", c.message},
                                 {"error", c.message},
                                 {"exit_code", c.exit_code},
                                 {"stderr", ""},
                                 {"stdout", c.stdout_text}}))
            << c.script;
        EXPECT_NE(console.find("❌ Backend command failed for send_id: send_"), std::string::npos) << console;
        // Exit codes are printed in the form "Some(n)".
        EXPECT_NE(console.find("\nExit code: Some(" + std::to_string(c.exit_code) +
                               ")\nStderr: \nStdout: " + c.stdout_text + "\n"),
                  std::string::npos)
            << console;
    }
}

// A zero exit with output that is not JSON resolves with a parse-failure object that keeps the raw
// output.
TEST_F(SendRun, an_answer_without_json_gives_the_parse_failure) {
    script("out no json here");
    testing::internal::CaptureStderr();
    auto result = send(arguments_with("pw"));
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result->contains("error"));
    EXPECT_TRUE((*result)["error"].get<std::string>().starts_with("Failed to parse backend response: ")) << *result;
    EXPECT_EQ((*result)["raw_output"], "no json here\n");
    EXPECT_NE(console.find("⚠ Failed to parse backend response: "), std::string::npos);
}

TEST_F(SendRun, a_missing_engine_rejects_the_call_and_announces_nothing) {
    jobs::EventLog events;
    events.listen_to(app(), {"send-started"});
    // With the engine missing, the send is rejected outright, and no send-started event appears
    // within 200 ms.
    surroundings.engine_path = [] { return engine::backend_path_in("/nonexistent"); };
    auto result = send(arguments_with("pw"));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("CalyvexEngine not found at ")) << result.error();
    EXPECT_TRUE(events.wait_for(1, 200ms).empty());
}

}  // namespace
}  // namespace calyvex::mail
