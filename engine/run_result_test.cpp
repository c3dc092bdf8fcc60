/*
 * Runs the fake engine through run_engine with scripted directives and checks run_result's answer,
 * along with what reading the output writes to the shell's own standard error. The expected bytes
 * show that the fake engine expands "\x" escapes in scripts, and that out and err end each line
 * with a newline while out-raw adds none. Standard error is captured with gtest's internal capture
 * functions around the call under check.
 */
#include "engine/run_result.h"

#include <gtest/gtest.h>

#include "engine/backend_output.h"
#include "engine/engine_run.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::engine {
namespace {

using nlohmann::json;

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct RunCase {
    const char* name;
    std::string script;           // fake engine directives
    json expected;                // the command's result
    std::string expected_stderr;  // what the shell itself writes on its standard error
};

// Checks the error text of a failure object whose reader description is the JSON library's own wording.
struct ParseFailure {
    std::string description_part;
    std::string output_start;
};

TEST(RunResult, follows_the_result_convention_for_every_kind_of_engine_output) {
    const std::string bad_line = "{not json}";
    // expected_stderr is only a prefix, because the JSON library's wording follows it. The loop
    // therefore checks the start and counts newlines: one reported line, or none when the prefix
    // is empty.
    const RunCase cases[] = {
        {"object with blanks before and CRLF after", "out-raw  \\t{\"Folders\":[]}\\r\\n",
         json{{"Folders", json::array()}}, ""},
        {"log line then object", "out starting up\nout {\"a\":1}", json{{"a", 1}}, ""},
        {"two object lines: the first wins", "out {\"a\":1}\nout {\"b\":2}", json{{"a", 1}}, ""},
        {"unreadable brace line before an object", "out " + bad_line + "\nout {\"a\":1}", json{{"a", 1}},
         "Failed to parse potential JSON line: {not json}. Error: "},
        {"whole output an array", "out [1,2]", json{1, 2}, ""},
        {"whole output a text", "out \"hi\"", json("hi"), ""},
        {"whole output a number", "out -2.5", json(-2.5), ""},
        {"whole output null", "out null", json(nullptr), ""},
        {"blanks around an object line", "out log\nout \\t {\"a\":1}  ", json{{"a", 1}}, ""},
        {"Unicode blanks around the whole text", "out \\xc2\\xa0{\"a\":1}\\xe3\\x80\\x80", json{{"a", 1}}, ""},
        {"exit 1 with an object: no error key added", "out {\"Error\":\"bad file\"}\nexit 1",
         json{{"Error", "bad file"}}, ""},
        {"exit 1, no JSON, stderr line", "out nothing here\nerr engine broke\nexit 1",
         json{{"error", "Backend command failed: engine broke\n"}}, ""},
        {"killed, no JSON", "err half\nsignal 9", json{{"error", "Backend command failed: half\n"}}, ""},
        {"invalid UTF-8 is replaced, never an error", "out {\"a\":\"x\\xffy\"}", json{{"a", "x\xEF\xBF\xBDy"}}, ""},
        {"invalid UTF-8 in the error output too", "err \\xfe\nexit 2",
         json{{"error", "Backend command failed: \xEF\xBF\xBD\n"}}, ""},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake_engine::ScratchFolder folder;
        fake_engine::use_script(folder, c.script + "\n");
        // Non-zero exits and signals still yield a FinishedRun, so the run itself must succeed in
        // every case; those outcomes appear only in run_result's answer.
        auto run = run_engine({{"explore", "x.ics"}});
        ASSERT_TRUE(run.has_value()) << run.error();

        testing::internal::CaptureStderr();
        const json result = run_result(*run);
        const std::string shell_stderr = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(shell_stderr.starts_with(c.expected_stderr)) << shell_stderr;
        // One newline means one reported line. For example, the unreadable brace line is reported
        // once before the object line after it is taken as the result.
        EXPECT_EQ(std::count(shell_stderr.begin(), shell_stderr.end(), '\n'), c.expected_stderr.empty() ? 0 : 1);
    }
}

TEST(RunResult, answers_the_reading_error_with_the_output_start_when_exit_code_0_has_no_json) {
    // Each case pairs a script with a phrase the reader's description must contain and the exact
    // output start quoted at the end. The empty script produces no output, so the reader meets end
    // of input.
    const std::pair<std::string, ParseFailure> cases[] = {
        {"", {"end of input", ""}},
        {"out text line\nout [1,2]", {"parse error", "text line\n[1,2]"}},
        // 200 characters, which are 400 bytes here.
        {"out " + repeated("\\xc3\\xa9", 300), {"parse error", repeated("\xC3\xA9", 200)}},
        // A byte-order mark is not white space: neither the whole text nor its only line reads.
        {"out \\xef\\xbb\\xbf{\"a\":1}", {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}"}},
        {"out {\"a\":1} trailing", {"parse error", "{\"a\":1} trailing"}},
        // Arrays a hundred thousand deep: read whole, the shell's recursive copies of the value would end it.
        {"repeat 10000 out-raw [[[[[[[[[[\nrepeat 10000 out-raw ]]]]]]]]]]",
         {"nesting deeper than 512 levels", std::string(200, '[')}},
    };
    // The quoted output start is cut by whole characters, not bytes: 300 two-byte characters are
    // quoted as their first 200, and the deep-nesting case quotes 200 opening brackets.
    for (const auto& [script, failure] : cases) {
        SCOPED_TRACE(script);
        fake_engine::ScratchFolder folder;
        fake_engine::use_script(folder, script + "\n");
        auto run = run_engine({{"explore", "x.ics"}});
        ASSERT_TRUE(run.has_value()) << run.error();

        const json result = run_result(*run);

        // A failure object has exactly one key, so size 1 also shows that nothing from the output
        // was merged into it.
        ASSERT_EQ(result.size(), 1u);
        const std::string error = result.at("error");
        EXPECT_TRUE(error.starts_with("Failed to parse backend output as JSON: ")) << error;
        EXPECT_NE(error.find(failure.description_part), std::string::npos) << error;
        EXPECT_TRUE(error.ends_with(". Output start: '" + failure.output_start + "'")) << error;
    }
}

TEST(RunResult, reports_each_unreadable_brace_line_and_stops_at_the_first_that_reads) {
    testing::internal::CaptureStderr();
    // "{oops}" and "{"x":}" are both tried and reported despite the CRLF and surrounding blanks.
    // "{"ok":true}" reads and ends the scan, so "{also bad}" after it is never reported.
    auto value = parse_backend_output("log\n{oops}\r\n  {\"x\":}  \n{\"ok\":true}\n{also bad}\n");
    const std::string shell_stderr = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, json({{"ok", true}}));
    EXPECT_EQ(std::count(shell_stderr.begin(), shell_stderr.end(), '\n'), 2);
    EXPECT_TRUE(shell_stderr.starts_with("Failed to parse potential JSON line: {oops}. Error: ")) << shell_stderr;
    EXPECT_NE(shell_stderr.find("\nFailed to parse potential JSON line: {\"x\":}. Error: "), std::string::npos);
    EXPECT_EQ(shell_stderr.find("also bad"), std::string::npos);
}

}  // namespace
}  // namespace calyvex::engine
