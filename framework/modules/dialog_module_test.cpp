/*
 * Tests the dialog module against scripted dialogs: each test queues the answers the fake gives,
 * makes calls through the harness, then checks the answers, the requests the module built, and
 * what PickedPaths admits.
 */
#include "framework/modules/dialog_module.h"

#include <gtest/gtest.h>

#include "framework/modules/module_test_harness.h"

namespace calyvex::framework::modules {
namespace {

class DialogModuleTest : public ::testing::Test {
  protected:
    std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    ModuleHarness h{{make_dialog_module(picked, dialogs)}};
};

TEST_F(DialogModuleTest, open_answers_a_path_a_list_or_null) {
    using Paths = std::vector<std::string>;
    // Five picks for five opens, used in order: two paths, one path, a cancel, a folder, and a
    // failure.
    dialogs->picks = {Paths{"/data/a.ics", "/data/b.ICS"}, Paths{"/data/a.ics"}, std::optional<Paths>(),
                      Paths{"/data/folder"}, fail("the portal is gone")};
    Json files = {{"options", {{"multiple", true}, {"filters", {{{"name", "ICS Files"}, {"extensions", {"ics"}}}}}}}};
    EXPECT_EQ(h.call("plugin:dialog|open", files).value, (Json{"/data/a.ics", "/data/b.ICS"}));
    // A single pick answers a string, not a list of one.
    EXPECT_EQ(h.call("plugin:dialog|open", {{"options", Json::object()}}).value, "/data/a.ics");
    // A cancel is a successful call with a null value, not an error.
    Answer cancelled = h.call("plugin:dialog|open", {{"options", {{"multiple", true}}}});
    EXPECT_TRUE(cancelled.ok);
    EXPECT_TRUE(cancelled.value.is_null());
    EXPECT_EQ(h.call("plugin:dialog|open", {{"options", {{"directory", true}}}}).value, "/data/folder");
    EXPECT_EQ(h.call("plugin:dialog|open", Json::object()).error(), "the portal is gone");

    // Every open reaches the dialog, the failing one included, so five requests are recorded.
    ASSERT_EQ(dialogs->file_requests.size(), 5u);
    const FileDialogRequest& first = dialogs->file_requests[0];
    EXPECT_TRUE(first.multiple);
    EXPECT_FALSE(first.directory);
    ASSERT_EQ(first.filters.size(), 1u);
    EXPECT_EQ(first.filters[0].name, "ICS Files");
    EXPECT_EQ(first.filters[0].extensions, (std::vector<std::string>{"ics"}));
    // Calls from the harness come from the main window by default.
    EXPECT_EQ(first.parent_label, "main");
    EXPECT_TRUE(dialogs->file_requests[3].directory);
    // b.ICS was admitted by the multiple pick, and the folder pick admits an entry directly
    // beneath the folder.
    EXPECT_TRUE(picked->admits("/data/b.ICS"));
    EXPECT_TRUE(picked->admits("/data/folder/x.ics"));
}

TEST_F(DialogModuleTest, save_answers_a_path_and_admits_nothing) {
    dialogs->picks = {std::vector<std::string>{"/data/out.ics"}};
    EXPECT_EQ(h.call("plugin:dialog|save", {{"options", {{"defaultPath", "/data/x.ics"}}}}).value, "/data/out.ics");
    EXPECT_TRUE(dialogs->file_requests[0].save);
    EXPECT_EQ(dialogs->file_requests[0].default_path, "/data/x.ics");
    EXPECT_FALSE(picked->admits("/data/out.ics"));
}

TEST_F(DialogModuleTest, message_ask_and_confirm_show_their_buttons_and_answer_the_choice) {
    // Four choices used in order; the first goes to message, which answers null although the
    // choice is true.
    dialogs->choices = {true, false, true, fail("no display")};
    Answer shown = h.call("plugin:dialog|message", {{"message", "Saved"}, {"title", "Calyvex"}, {"kind", "warning"}});
    EXPECT_TRUE(shown.ok);
    EXPECT_TRUE(shown.value.is_null());
    EXPECT_EQ(h.call("plugin:dialog|ask", {{"message", "Go on?"}}).value, false);
    // okButtonLabel is given flat, which works because options_of falls back to args.
    EXPECT_EQ(h.call("plugin:dialog|confirm", {{"message", "Sure?"}, {"okButtonLabel", "Yes, do"}}).value, true);
    EXPECT_EQ(h.call("plugin:dialog|confirm", {{"message", "Sure?"}}).error(), "no display");

    ASSERT_EQ(dialogs->message_requests.size(), 4u);
    EXPECT_EQ(dialogs->message_requests[0].message, "Saved");
    EXPECT_EQ(dialogs->message_requests[0].title, "Calyvex");
    EXPECT_EQ(dialogs->message_requests[0].kind, "warning");
    EXPECT_EQ(dialogs->message_requests[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(dialogs->message_requests[1].buttons, MessageButtons::YesNo);
    EXPECT_EQ(dialogs->message_requests[2].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(dialogs->message_requests[2].ok_label, "Yes, do");
}

// With no dialogs given and none from the harness's window system, the call is rejected instead of
// waiting.
TEST(DialogModule, without_native_dialogs_answers_an_error) {
    ModuleHarness h({make_dialog_module(std::make_shared<PickedPaths>())});
    EXPECT_EQ(h.call("plugin:dialog|open", Json::object()).error(), "dialogs are not available here");
}

}  // namespace
}  // namespace calyvex::framework::modules
