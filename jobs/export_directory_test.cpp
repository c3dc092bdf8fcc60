/*
 * Tests select_export_directory with a dialog that answers inside pick itself, so the responder
 * has answered before ask returns. Each case checks both the answer and the request the dialog was
 * shown.
 */
#include "jobs/export_directory.h"

#include <gtest/gtest.h>

namespace calyvex::jobs {
namespace {

using nlohmann::json;
using Picked = framework::Result<std::optional<std::vector<std::string>>>;

// Answers every folder dialog with one scripted outcome and keeps the request it was shown.
class ScriptedDialogs : public framework::NativeDialogs {
  public:
    explicit ScriptedDialogs(Picked outcome) : outcome_(std::move(outcome)) {}
    // Records the request, then answers at once with the scripted outcome.
    void pick(const framework::FileDialogRequest& request, framework::PickAnswer answer) override {
        shown = request;
        answer(outcome_);
    }
    void show_message(const framework::MessageDialogRequest&, framework::MessageAnswer answer) override {
        answer(false);
    }
    framework::FileDialogRequest shown;

  private:
    Picked outcome_;
};

struct Answer {
    bool ok = false;
    json value;
};

// The responder writes into the local by reference, which relies on the dialog answering before
// select_export_directory returns.
Answer ask(framework::NativeDialogs* dialogs) {
    Answer answer;
    select_export_directory(dialogs, "main", framework::Responder([&](bool ok, json value) {
                                answer = {ok, std::move(value)};
                            }));
    return answer;
}

TEST(SelectExportDirectory, opens_a_folder_dialog_and_answers_the_choice_or_null) {
    // A single path is answered as that path, no choice as null, and a dialog failure as a
    // rejection carrying its text.
    const std::vector<std::pair<Picked, Answer>> cases = {
        {std::vector<std::string>{"/home/u/Desktop/ics-export"}, {true, "/home/u/Desktop/ics-export"}},
        {std::nullopt, {true, nullptr}},
        {std::unexpected(std::string("the dialog broke")), {false, "the dialog broke"}},
    };
    for (const auto& [outcome, expected] : cases) {
        ScriptedDialogs dialogs(outcome);
        const Answer answer = ask(&dialogs);
        EXPECT_EQ(answer.ok, expected.ok);
        EXPECT_EQ(answer.value, expected.value);
        EXPECT_TRUE(dialogs.shown.directory);
        // select_export_directory never sets multiple or save, so these two lines check the
        // request's defaults.
        EXPECT_FALSE(dialogs.shown.multiple);
        EXPECT_FALSE(dialogs.shown.save);
        EXPECT_EQ(dialogs.shown.title, "Select Export Directory");
        EXPECT_EQ(dialogs.shown.parent_label, "main");
    }
}

TEST(SelectExportDirectory, without_native_dialogs_the_call_is_rejected) {
    // A null dialog provider is rejected before any request is built.
    const Answer answer = ask(nullptr);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "dialogs are not available here");
}

}  // namespace
}  // namespace calyvex::jobs
