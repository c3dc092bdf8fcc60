/*
 * Tests the dispatcher on a headless harness whose only invoke handler is invoke_handler. Each
 * call is routed on the main thread from the main window's page, and its answer comes back through
 * a promise, waited for at most 5 s. A table of cases checks exact answers for name matching,
 * argument reading and argument order. Cases with ok=false and a null value only require that the
 * rejection is neither an argument error nor a name error, because the command itself ran and its
 * answer is not predicted. A second test checks that an asynchronous call is taken at once and
 * rejected later by its own task.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "framework/headless_harness.h"

namespace calyvex::app {
namespace {

using namespace std::chrono_literals;
using framework::CallBody;
using framework::CommandCall;
using framework::HeadlessHarness;
using framework::Responder;

// Holds what the responder was given: whether the call succeeded, and the answer value or the
// rejection text.
struct Answer {
    bool ok = false;
    Json value;
};

// The builder has nothing but the dispatcher, so the only commands are the table's rows.
framework::AppBuilder dispatcher_only() {
    framework::AppBuilder builder;
    builder.invoke_handler([](CommandCall& call) { return invoke_handler(call); });
    return builder;
}

// The main window once the core has registered it (the window system logs its creation a moment before).
framework::WindowHandle main_window(HeadlessHarness& h) {
    // 500 tries 10 ms apart give the core about 5 s to register the window before the test fails
    // with an exception.
    for (int i = 0; i < 500; ++i) {
        if (auto window = h.app().get_window(config::MAIN_WINDOW_LABEL))
            return *window;
        std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("no main window");
}

// Routes one call from the main window's page on the main thread, as the bridge does, and waits for its answer.
Answer call(HeadlessHarness& h, const std::string& name, CallBody body) {
    // Both the responder and this function hold the promise, so it is shared.
    auto answered = std::make_shared<std::promise<Answer>>();
    auto answer = answered->get_future();
    framework::WindowHandle window = main_window(h);
    framework::AppHandle app = h.app();
    // Everything by value: the main thread may still be on it when this function has returned.
    app.run_on_main_thread([app, name, body = std::move(body), window, answered]() mutable {
        app.route_call(CommandCall{name, std::move(body), window, Responder([answered](bool ok, Json value) {
                                       answered->set_value({ok, std::move(value)});
                                   })});
    });
    // An answer that never arrives becomes a rejection with the text "no answer".
    if (answer.wait_for(5s) != std::future_status::ready)
        return {false, "no answer"};
    return answer.get();
}

// All 13 account keys with valid types; port is the text "993" because the reader takes port as
// Text.
Json all_credentials() {
    return {{"emailService", "imap"}, {"username", "u"},          {"password", "p"},
            {"server", "s"},          {"destinationFolder", "d"}, {"tenantId", "t"},
            {"clientId", "c"},        {"clientSecret", "x"},      {"port", "993"},
            {"useSsl", true},         {"useOauth", false},        {"oauthToken", ""},
            {"refreshToken", ""}};
}

// Passing REMOVED (a discarded value) deletes the key; any other value replaces or adds it. Calls
// nest to change several keys at once.
Json with(Json object, const std::string& key, Json value) {
    if (value.is_discarded())
        object.erase(key);
    else
        object[key] = std::move(value);
    return object;
}

const Json REMOVED = Json(Json::value_t::discarded);

// Only attachmentIndex varies between the attachment cases.
Json attachment(Json index) {
    return {{"pstFilePath", "/f.ics"}, {"messageId", "m1"}, {"attachmentIndex", index}};
}

// Rejections that the argument reader or the name matching gave; a command's own answer is neither.
bool argument_or_name_error(const Answer& a) {
    // Name failures end in " not found" and argument failures start with "invalid args "; a
    // successful answer or a non-text answer is neither.
    if (a.ok || !a.value.is_string())
        return false;
    const std::string text = a.value.get<std::string>();
    return text.starts_with("invalid args ") || text.ends_with(" not found");
}

struct CallCase {
    const char* what;
    std::string name;
    CallBody body;
    bool ok;
    Json value;  // the exact answer; null with ok=false means "any answer that is no argument error"
};

TEST(Dispatch, answers_every_case_of_the_command_contract) {
    // Three arbitrary bytes make a bytes body, which has no keys at all.
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    // "length 4" falls into an empty length group, since no name has 4 characters. "length 26" is
    // one character longer than scan_folder_for_pst_files, the longest name at 25, so find_row
    // returns at its size check. "trailing blank" shows the name echoed as sent, with a double
    // space. The range cases sit one past each bound of i32.
    const std::vector<CallCase> cases = {
        {"greeting", "greet", Json{{"name", "Ada"}}, true, "Hello, Ada! You've been greeted from the shell!"},
        {"empty name", "greet", Json{{"name", ""}}, true, "Hello, ! You've been greeted from the shell!"},
        {"extra keys ignored", "greet", Json{{"name", "Ada"}, {"window", "splashscreen"}}, true,
         "Hello, Ada! You've been greeted from the shell!"},
        {"capital first letter", "Greet", Json{{"name", "Ada"}}, false, "Command Greet not found"},
        {"trailing blank", "greet ", Json{{"name", "Ada"}}, false, "Command greet  not found"},
        {"one letter more", "pst_exploree", Json{{"pstFilePath", "/f.ics"}}, false, "Command pst_exploree not found"},
        {"length 4", "gree", Json::object(), false, "Command gree not found"},
        {"length 26", "scan_folder_for_pst_filesx", Json::object(), false,
         "Command scan_folder_for_pst_filesx not found"},
        {"wrong key", "pst_explore", Json{{"pst_file_path", "/f.ics"}}, false,
         "invalid args `pstFilePath` for command `pst_explore`: command pst_explore missing required key pstFilePath"},
        {"string for a boolean", "validate_credentials", with(all_credentials(), "useOauth", "false"), false,
         "invalid args `useOauth` for command `validate_credentials`: invalid type: string \"false\", expected a "
         "boolean"},
        {"first missing key named", "validate_credentials",
         with(with(all_credentials(), "emailService", REMOVED), "useOauth", REMOVED), false,
         "invalid args `emailService` for command `validate_credentials`: command validate_credentials missing "
         "required key emailService"},
        {"null for a text", "greet", Json{{"name", nullptr}}, false,
         "invalid args `name` for command `greet`: invalid type: null, expected a string"},
        {"index 2", "pst_extract_attachment", attachment(2), false, nullptr},
        {"index 2.5", "pst_extract_attachment", attachment(2.5), false,
         "invalid args `attachmentIndex` for command `pst_extract_attachment`: invalid type: floating point `2.5`, "
         "expected i32"},
        {"index as text", "pst_extract_attachment", attachment("2"), false,
         "invalid args `attachmentIndex` for command `pst_extract_attachment`: invalid type: string \"2\", expected "
         "i32"},
        {"index 2^31", "pst_extract_attachment", attachment(2147483648u), false,
         "invalid args `attachmentIndex` for command `pst_extract_attachment`: invalid value: integer `2147483648`, "
         "expected i32"},
        {"index below -2^31", "pst_extract_attachment", attachment(-2147483649ll), false,
         "invalid args `attachmentIndex` for command `pst_extract_attachment`: invalid value: integer `-2147483649`, "
         "expected i32"},
        {"options null", "pst_convert",
         Json{{"pstFilePath", "/f.ics"},
              {"format", "PST"},
              {"outputDirectory", "/o"},
              {"messageId", "all"},
              {"options", nullptr}},
         false, nullptr},
        {"options absent", "pst_convert",
         Json{{"pstFilePath", "/f.ics"}, {"format", "PST"}, {"outputDirectory", "/o"}, {"messageId", "all"}}, false,
         nullptr},
        {"a send reads its file before the account", "pst_send", with(all_credentials(), "emailService", REMOVED),
         false, "invalid args `pstFilePath` for command `pst_send`: command pst_send missing required key pstFilePath"},
        {"a send reads the account before its switches", "pst_send",
         with(with(with(all_credentials(), "pstFilePath", "/f.ics"), "refreshToken", REMOVED), "removeDuplicates", 1),
         false,
         "invalid args `refreshToken` for command `pst_send`: command pst_send missing required key refreshToken"},
        {"optional boolean mistyped", "pst_send",
         with(with(all_credentials(), "pstFilePath", "/f.ics"), "removeDuplicates", 1), false,
         "invalid args `removeDuplicates` for command `pst_send`: invalid type: integer `1`, expected a boolean"},
        {"list element mistyped", "pst_merge", Json{{"inputFiles", {"a.ics", 1}}, {"outputFilePath", "/o.mbox"}}, false,
         "invalid args `inputFiles` for command `pst_merge`: invalid type: integer `1`, expected a string"},
        {"array body", "greet", Json::array({"Ada"}), false,
         "invalid args `name` for command `greet`: command greet missing required key name"},
        {"text body", "pst_explore", Json("/f.ics"), false,
         "invalid args `pstFilePath` for command `pst_explore`: command pst_explore missing required key pstFilePath"},
        {"bytes to a command that reads nothing", "cancel_close_app", bytes, true, nullptr},
        {"bytes to a command that reads a key", "pst_explore", bytes, false,
         "invalid args `pstFilePath` for command `pst_explore`: command pst_explore expected a value for key "
         "pstFilePath but the IPC call used a bytes payload"},
        {"asynchronous, missing key", "open_url", Json::object(), false,
         "invalid args `url` for command `open_url`: command open_url missing required key url"},
    };
    // One harness serves every case, and the cases run one after another in table order.
    HeadlessHarness h(dispatcher_only(), config::build_app_context());
    for (const CallCase& c : cases) {
        Answer a = call(h, c.name, c.body);
        // A null value with ok=false accepts any answer from the command itself, as long as it is
        // not an argument or name rejection.
        if (!c.ok && c.value.is_null()) {
            EXPECT_FALSE(argument_or_name_error(a)) << c.what << ": " << a.value;
            continue;
        }
        EXPECT_EQ(a.ok, c.ok) << c.what << ": " << a.value;
        EXPECT_EQ(a.value, c.value) << c.what;
    }
}

// invoke_handler is called directly on the main thread and its return value is recorded, to
// separate taking the call from answering it.
TEST(Dispatch, an_asynchronous_call_is_taken_at_once_and_rejected_by_its_task) {
    HeadlessHarness h(dispatcher_only(), config::build_app_context());
    framework::WindowHandle window = main_window(h);
    auto rejected = std::make_shared<std::promise<Json>>();
    auto answer = rejected->get_future();
    auto taken = std::make_shared<std::promise<bool>>();
    auto was_taken = taken->get_future();
    h.app().run_on_main_thread([window, rejected, taken] {
        CommandCall c{"pst_pause", Json::object(), window,
                      Responder([rejected](bool, Json value) { rejected->set_value(std::move(value)); })};
        taken->set_value(invoke_handler(c));
    });
    // true comes back before the arguments are read; the rejection for the missing conversionId
    // arrives later from the task.
    EXPECT_TRUE(was_taken.get());
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(answer.get(),
              "invalid args `conversionId` for command `pst_pause`: command pst_pause missing required "
              "key conversionId");
}

}  // namespace
}  // namespace calyvex::app
