// The jobs commands as the page reaches them: through the dispatcher's argument reading, with the real engine
// lookup (which finds the fake engine beside this test program).
#include <gtest/gtest.h>

#include <future>

#include "app/dispatch.h"
#include "jobs/run_test_support.h"

namespace calyvex::app {
namespace {

using jobs::EventLog;
using jobs::RunFixture;

using nlohmann::json;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// A bare builder whose only hook sends every page call to the app's dispatcher, so the routes read
// their arguments exactly as in the program; RunFixture is constructed from it.
framework::AppBuilder with_dispatcher() {
    framework::AppBuilder builder;
    builder.invoke_handler([](framework::CommandCall& call) { return invoke_handler(call); });
    return builder;
}

class CommandRoutes : public RunFixture, public ::testing::Test {
  protected:
    CommandRoutes() : RunFixture(with_dispatcher()) {}

    // The answer of one page call, routed on the main thread: true and the value, or false and the error text.
    std::pair<bool, json> call(const std::string& name, json args) {
        // The promise is shared with the responder, so an answer that comes after a timeout still
        // has a live promise to fill.
        auto answered = std::make_shared<std::promise<std::pair<bool, json>>>();
        auto answer = answered->get_future();
        framework::AppHandle application = app();
        // The call is routed from the main thread, as page calls are; everything the task needs is
        // captured by value, so nothing in it refers to this stack frame.
        application.run_on_main_thread([application, name, args, window = main_window(), answered] {
            application.route_call({name, args, window, framework::Responder([answered](bool ok, json value) {
                                        answered->set_value({ok, std::move(value)});
                                    })});
        });
        // A route that never answers fails the test with "no answer" after ten seconds instead of
        // hanging it.
        if (answer.wait_for(10s) != std::future_status::ready) {
            return {false, "no answer"};
        }
        return answer.get();
    }
};

// The fake engine is scripted to record its arguments under "run" and print the success JSON,
// which must come back parsed as the call's value.
TEST_F(CommandRoutes, convert_reads_its_options_and_answers_the_engine_json) {
    EventLog events;
    events.listen_to(app(), {"convert-started"});
    script("record " + recording("run") + "\nout {\"Success\":true}");
    const auto [ok, value] = call("pst_convert", {{"pstFilePath", "/data/a.ics"},
                                                  {"format", "CSV"},
                                                  {"outputDirectory", "/out"},
                                                  {"messageId", "all"},
                                                  {"options", {{"resume", true}}}});
    ASSERT_TRUE(ok) << value;
    EXPECT_EQ(value, (json{{"Success", true}}));
    const Args args = recorded_args("run");
    // Nine arguments: seven from the other fields, then the options object's one entry as the flag
    // "--resume" and the text "true".
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(Args(args.begin() + 7, args.end()), (Args{"--resume", "true"}));
    // A convert call also emits one "convert-started" event.
    EXPECT_EQ(events.wait_for(1).size(), 1u);
}

// Options go between the output path and the "--" that ends the flags, and the key
// dateFilterEnabled becomes the flag "--date-filter-enabled"; the input files come after "--".
TEST_F(CommandRoutes, merge_takes_the_optional_options) {
    script("record " + recording("run") + "\nout {\"Success\":true}");
    auto [ok, value] = call("pst_merge", {{"inputFiles", {"/a.ics", "/b.ics"}},
                                          {"outputFilePath", "/out/m.mbox"},
                                          {"options", {{"dateFilterEnabled", true}}}});
    ASSERT_TRUE(ok) << value;
    EXPECT_EQ(recorded_args("run"),
              (Args{"merge", "/out/m.mbox", "--date-filter-enabled", "true", "--", "/a.ics", "/b.ics"}));

    // Without an options object nothing comes between the output path and "--".
    std::tie(ok, value) = call("pst_merge", {{"inputFiles", {"/a.ics"}}, {"outputFilePath", "/out/m.mbox"}});
    ASSERT_TRUE(ok) << value;
    EXPECT_EQ(recorded_args("run"), (Args{"merge", "/out/m.mbox", "--", "/a.ics"}));
}

// Each command fails with its own text: an id no run has, ids with a slash or a space, the path
// "/", and a dialog in this test program, which has none.
TEST_F(CommandRoutes, run_control_and_checks_answer_their_own_texts) {
    const std::vector<std::tuple<std::string, json, bool, json>> cases = {
        {"pst_cancel", {{"conversionId", "conv_none"}}, false, "No active operation found for the given ID"},
        {"pst_pause", {{"conversionId", "a/b"}}, false, "Invalid conversion ID: 'a/b'"},
        {"pst_resume", {{"conversionId", "a b"}}, false, "Invalid conversion ID: 'a b'"},
        {"pst_resume_available", {{"pstFilePath", "/"}}, false, "Invalid PST file path"},
        {"select_export_directory", json::object(), false, "dialogs are not available here"},
    };
    for (const auto& [name, args, ok, value] : cases) {
        // The command name is printed with a failure, so it is clear which case broke.
        EXPECT_EQ(call(name, args), std::make_pair(ok, value)) << name;
    }
}

}  // namespace
}  // namespace calyvex::app
