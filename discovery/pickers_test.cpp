/*
 * Tests both pickers against scripted dialogs: the answer to a choice, a cancel and a failure, the
 * answer without dialogs, and the requests the dialogs were given. Every case must resolve with ok
 * true.
 */
#include "discovery/pickers.h"

#include <gtest/gtest.h>

#include "framework/modules/module_test_harness.h"

namespace calyvex::discovery {
namespace {

using nlohmann::json;
using Picked = framework::Result<std::optional<std::vector<std::string>>>;
using Picker = void (*)(framework::NativeDialogs*, framework::Responder);

struct Answer {
    bool ok = false;
    json value;
    bool operator==(const Answer&) const = default;
};

// The answer starts as a failed "no answer", so a picker that never answers shows up. The answer
// is compared right after the call returns.
Answer ask(Picker picker, framework::NativeDialogs* dialogs) {
    Answer answer{false, "no answer"};
    picker(dialogs, framework::Responder([&](bool ok, json value) { answer = {ok, std::move(value)}; }));
    return answer;
}

TEST(Pickers, answer_the_choice_and_never_fail) {
    // The "\xff" byte in the second path must come back as U+FFFD, showing the lossy decoding.
    const std::vector<std::string> two = {"/home/u/a.ics", "/home/u/B \xff.ICS"};
    const std::vector<std::tuple<Picker, Picked, Answer>> cases = {
        {select_pst_files, two, {true, json{"/home/u/a.ics", "/home/u/B \ufffd.ICS"}}},
        {select_pst_files, std::nullopt, {true, json::array()}},
        {select_pst_files, std::unexpected(std::string("no portal")), {true, json::array()}},
        {select_pst_folder, std::vector<std::string>{"/home/u/Cals"}, {true, "/home/u/Cals"}},
        {select_pst_folder, std::nullopt, {true, ""}},
        {select_pst_folder, std::unexpected(std::string("no portal")), {true, ""}},
    };
    for (const auto& [picker, outcome, expected] : cases) {
        framework::modules::ScriptedDialogs dialogs;
        // Each fresh dialog gets exactly one scripted outcome, for its single pick.
        dialogs.picks = {outcome};
        EXPECT_EQ(ask(picker, &dialogs), expected) << expected.value;
    }
    // Null dialogs are answered at once with the empty array or the empty text.
    EXPECT_EQ(ask(select_pst_files, nullptr), (Answer{true, json::array()}));
    EXPECT_EQ(ask(select_pst_folder, nullptr), (Answer{true, ""}));
}

TEST(Pickers, show_the_titled_dialogs_with_the_ics_filter_for_files_only) {
    framework::modules::ScriptedDialogs dialogs;
    ask(select_pst_files, &dialogs);
    ask(select_pst_folder, &dialogs);
    // Both requests are recorded in call order: files first, then folder.
    ASSERT_EQ(dialogs.file_requests.size(), 2u);

    const framework::FileDialogRequest& files = dialogs.file_requests[0];
    EXPECT_EQ(files.title, "Select ICS Files");
    EXPECT_TRUE(files.multiple);
    EXPECT_FALSE(files.directory || files.save);
    ASSERT_EQ(files.filters.size(), 1u);
    EXPECT_EQ(files.filters[0].name, "ICS Files");
    EXPECT_EQ(files.filters[0].extensions, std::vector<std::string>{"ics"});

    const framework::FileDialogRequest& folder = dialogs.file_requests[1];
    EXPECT_EQ(folder.title, "Select ICS Folder");
    EXPECT_TRUE(folder.directory);
    EXPECT_FALSE(folder.multiple || folder.save);
    // The folder request carries no filter and is a single, non-save pick.
    EXPECT_TRUE(folder.filters.empty());
}

}  // namespace
}  // namespace calyvex::discovery
