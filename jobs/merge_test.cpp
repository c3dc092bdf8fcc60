/*
 * Tests pst_merge through RunFixture. Each test scripts the engine's behaviour with script(), then
 * checks the JSON answer or reads back the arguments it received with recorded_args.
 */
#include "jobs/merge.h"

#include <gtest/gtest.h>

#include "jobs/run_test_support.h"

namespace calyvex::jobs {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

class MergeRun : public RunFixture, public ::testing::Test {};

TEST_F(MergeRun, passes_the_conversion_flags_before_the_separator_and_the_inputs_in_order) {
    // The record line stores the engine's arguments under "run"; the out line is the JSON it
    // prints.
    script("record " + recording("run") + "\nout {\"Success\":true}");
    const json options = json::parse(R"({"startDate":"2024-01-01","dateFilterEnabled":true,"includeAttachments":false,
        "removeDuplicateMessages":true,"endDate":null})");
    // "--resume" comes after the separator and stays an input, and the input order b, --resume, a
    // is kept.
    const auto result =
        pst_merge({"/data/b.ics", "--resume", "/data/a.ics"}, "/out/merged.mbox", options, surroundings);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (json{{"Success", true}}));
    // Flags appear in byte order of their names, dateFilterEnabled through startDate, and the null
    // endDate is written as "null".
    EXPECT_EQ(recorded_args("run"),
              (Args{"merge", "/out/merged.mbox", "--date-filter-enabled", "true", "--end-date", "null",
                    "--include-attachments", "false", "--remove-duplicate-messages", "true", "--start-date",
                    "2024-01-01", "--", "/data/b.ics", "--resume", "/data/a.ics"}));
}

TEST_F(MergeRun, without_options_the_separator_still_opens_the_inputs) {
    // Both null and an empty object produce no flags, yet the separator still appears.
    for (const json& options : {json(nullptr), json::object()}) {
        script("record " + recording("run") + "\nout {}");
        ASSERT_TRUE(pst_merge({"/data/only.ics"}, "/out/m.mbox", options, surroundings));
        EXPECT_EQ(recorded_args("run"), (Args{"merge", "/out/m.mbox", "--", "/data/only.ics"}));
    }
}

TEST_F(MergeRun, a_failed_merge_carries_its_error_for_the_interface_too) {
    // In order: Error is copied to error; an existing error "b" wins over Error "a"; an empty
    // Error is not copied; a stderr failure answer from run_result has no Error and passes
    // unchanged.
    const std::vector<std::pair<std::string, json>> cases = {
        {"out {\"Success\":false,\"Error\":\"No input file could be read\"}\nexit 1",
         {{"Success", false}, {"Error", "No input file could be read"}, {"error", "No input file could be read"}}},
        {"out {\"Success\":false,\"Error\":\"a\",\"error\":\"b\"}\nexit 1",
         {{"Success", false}, {"Error", "a"}, {"error", "b"}}},
        {R"(out {"Success":true,"Error":""})", {{"Success", true}, {"Error", ""}}},
        {"err broken\nexit 1", {{"error", "Backend command failed: broken\n"}}},
    };
    for (const auto& [engine_script, answer] : cases) {
        script(engine_script);
        EXPECT_EQ(pst_merge({"/data/x.ics"}, "/out/m.mbox", json(nullptr), surroundings), answer) << engine_script;
    }
}

TEST_F(MergeRun, a_missing_engine_rejects_the_call) {
    // Points engine_path at a location in the scratch folder where the test expects no engine, so
    // run_engine rejects the call.
    surroundings.engine_path = [this] { return engine::backend_path_in(scratch.path()); };
    const auto result = pst_merge({}, "/out/m.mbox", json(nullptr), surroundings);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("CalyvexEngine not found at ")) << result.error();
}

}  // namespace
}  // namespace calyvex::jobs
