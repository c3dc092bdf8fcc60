/*
 * Tests both explorer calls against the fake engine. The tests check the exact argv each call
 * hands over and that the engine's JSON is answered whatever the exit code. They also check the
 * fallback failure objects and what each call writes on standard error.
 */
#include "explorer/explore.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "tests/fake-engine/fake_engine.h"

namespace calyvex::explorer {
namespace {

using nlohmann::json;

// Builds the recorded argv form: each argument followed by a NUL, so {"a", "b"} gives "a\0b\0".
std::string argv_of(std::initializer_list<std::string> args) {
    std::string joined;
    for (const auto& arg : args)
        joined += arg + '\0';
    return joined;
}

TEST(PstExplore, hands_the_path_over_as_one_argument_and_answers_the_engines_json_with_its_console_lines) {
    fake_engine::ScratchFolder folder;
    // A plain log line on standard output ahead of the JSON still yields the engine's object as
    // the answer.
    fake_engine::use_script(folder,
                            "record " + folder.file("rec") +
                                "\nout log before the answer\nout {\"Folders\":[{\"Id\":\"0\"}],\"TotalItems\":3}\n");
    // Spaces, quotes and non-ASCII characters in the path must reach the engine unchanged, as one
    // argument.
    const std::string path = "/home/u/Team \"Q3\" calendars/ünïcødé plan.ics";

    testing::internal::CaptureStderr();
    auto result = pst_explore(path);
    const std::string console = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, json({{"Folders", {{{"Id", "0"}}}}, {"TotalItems", 3}}));
    EXPECT_EQ(fake_engine::read_bytes(folder.file("rec.argv")), argv_of({"explore", path}));
    const std::string starting = "🔍 Starting pst_explore for: " + path + "\n";
    ASSERT_TRUE(console.starts_with(starting)) << console;
    // The elapsed time varies, so only the line's shape is matched: digits, a point, then exactly
    // two decimals.
    EXPECT_TRUE(
        std::regex_match(console.substr(starting.size()),
                         std::regex("⏱️  pst_explore took: [0-9]+\\.[0-9]{2}s \\(spawned new process\\)\n")))
        << console;
}

TEST(PstExplore, answers_the_engines_error_object_or_the_failure_object_whatever_the_exit_code) {
    // Both scripts exit with 1. A JSON object on standard output is answered as it is, while
    // standard-error text alone becomes an error object prefixed "Backend command failed: ".
    const std::pair<std::string, json> cases[] = {
        {"out {\"Folders\":[],\"Error\":\"Not a calendar file\"}\nexit 1",
         {{"Folders", json::array()}, {"Error", "Not a calendar file"}}},
        {"err Not a calendar file\nexit 1", {{"error", "Backend command failed: Not a calendar file\n"}}},
    };
    for (const auto& [script, expected] : cases) {
        fake_engine::ScratchFolder folder;
        fake_engine::use_script(folder, script + "\n");
        testing::internal::CaptureStderr();
        auto result = pst_explore("/x.ics");
        const std::string console = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, expected);
        EXPECT_NE(console.find("pst_explore took: "), std::string::npos);
    }

    fake_engine::ScratchFolder folder;
    // An empty script produces no output, so the call still succeeds but answers a failure object
    // about unparsable JSON.
    fake_engine::use_script(folder, "");
    auto silent = pst_explore("/x.ics");
    ASSERT_TRUE(silent.has_value());
    EXPECT_TRUE(silent->at("error").get<std::string>().starts_with("Failed to parse backend output as JSON: "));
}

TEST(PstExtractAttachment, writes_the_index_as_a_signed_decimal_and_nothing_on_the_console) {
    // The int32 extremes check that the index is written in full with its sign, with no clamping.
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, "0"},
        {-1, "-1"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto& [index, text] : cases) {
        fake_engine::ScratchFolder folder;
        fake_engine::use_script(folder, "record " + folder.file("rec") +
                                            "\nout {\"Content\":\"aGk=\",\"MediaType\":\"text/plain\",\"Size\":2}\n");
        testing::internal::CaptureStderr();
        auto result = pst_extract_attachment("/my cal.ics", "00ab-1", index);
        const std::string console = testing::internal::GetCapturedStderr();

        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->at("Content"), "aGk=");
        EXPECT_EQ(fake_engine::read_bytes(folder.file("rec.argv")),
                  argv_of({"extract-attachment", "/my cal.ics", "00ab-1", text}));
        // Unlike exploring, attachment extraction writes nothing on standard error.
        EXPECT_EQ(console, "");
    }
}

}  // namespace
}  // namespace calyvex::explorer
