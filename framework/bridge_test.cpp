/*
 * Drives the bridge through a headless harness. Each test posts a message to the main window as if
 * it came from a given page URL, then parses the reply. The fixture's invoke handler records the
 * name of every call it receives, so tests can check which calls reached it and in what order. It
 * also offers commands that echo, that emit before answering, and that re-enter the bridge. The
 * page script's substitutions and base64 decoding are covered as well.
 */
#include "framework/bridge.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "framework/app_core.h"
#include "framework/bridge/bridge_script.h"
#include "framework/bridge/event_script.h"
#include "framework/bridge_message.h"
#include "framework/headless_harness.h"

namespace calyvex::framework {
namespace {

using namespace std::chrono_literals;

// A page URL that these tests treat as the program's own origin.
constexpr const char* OWN_PAGE = "calyvex://localhost/index.html";

std::string message(const std::string& name, const Json& args) {
    return Json{{"cmd", name}, {"args", args}}.dump();
}

// A dispatcher for the tests: "echo" answers its body, "emit_then_answer" emits "tick" first, on the main thread or
// from a task of its own.
class Fixture : public testing::Test {
  protected:
    // Polls every 5 ms until the app reports the main window, so no test posts before that window
    // exists.
    Fixture() : h_(builder(), config::build_app_context()) {
        while (!h_.app().get_window(config::MAIN_WINDOW_LABEL))
            std::this_thread::sleep_for(5ms);
    }

    AppBuilder builder() {
        AppBuilder b;
        b.invoke_handler([this](CommandCall& call) {
            {
                std::lock_guard lock(mutex_);
                // The name is recorded under the mutex before any answer, since calls may run on
                // other threads. A refused call never reaches this point, which one test relies
                // on.
                delivered_.push_back(call.name);
            }
            if (call.name == "echo") {
                // A bytes body comes back as {"bytes": [numbers]}, so "AAH/" answers [0, 1, 255].
                if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&call.body))
                    call.responder.resolve(Json{{"bytes", *bytes}});
                else
                    call.responder.resolve(std::get<Json>(call.body));
                return true;
            }
            if (call.name == "emit_then_answer") {
                AppHandle app = call.window.app();
                bool in_task = std::get<Json>(call.body).value("task", false);
                // The app handle and the responder are copied into the lambda, so the detached
                // thread can still emit and answer after the handler has returned.
                auto work = [app, responder = call.responder] {
                    app.emit("tick", Json{{"n", 1}});
                    responder.resolve("done");
                };
                if (in_task)
                    std::thread(work).detach();
                else
                    work();
                return true;
            }
            if (call.name == "outer") {
                // A nested loop of a dialog delivers the page's next message while this call still runs.
                AppCore& core = *call.window.app().core();
                // Hands the bridge a second message while this call is still running. The expected
                // order "outer", "outer ends", "echo" shows the inner call runs only after this
                // one returns; its reply arrives through inner_reply_.
                core.page_message_handler(call.window.app(), call.window, OWN_PAGE, message("echo", "inner"),
                                          [this](std::string reply) { inner_reply_.set_value(reply); });
                std::lock_guard lock(mutex_);
                delivered_.push_back("outer ends");
                call.responder.resolve(nullptr);
                return true;
            }
            // An unknown name returns false, which the bridge reports as "Command {name} not
            // found".
            return false;
        });
        return b;
    }

    Json post(const std::string& page_url, const std::string& body) {
        auto reply = h_.window_system().simulate_page_message(config::MAIN_WINDOW_LABEL, page_url, body);
        // A reply that never arrives becomes the JSON string "no reply", so the comparison fails
        // with a readable value instead of blocking.
        if (reply.wait_for(5s) != std::future_status::ready)
            return "no reply";
        return Json::parse(reply.get());
    }
    std::vector<std::string> delivered() {
        std::lock_guard lock(mutex_);
        return delivered_;
    }

    HeadlessHarness h_;
    std::mutex mutex_;
    std::vector<std::string> delivered_;
    std::promise<std::string> inner_reply_;
};

using Bridge = Fixture;

TEST_F(Bridge, resolves_with_the_value_and_rejects_with_the_plain_text) {
    EXPECT_EQ(post(OWN_PAGE, message("echo", {{"a", 1}})), (Json{{"ok", true}, {"value", {{"a", 1}}}}));
    EXPECT_EQ(post("calyvex://localhost", message("nope", Json::object())),
              (Json{{"ok", false}, {"error", "Command nope not found"}}));
    EXPECT_EQ(post(OWN_PAGE, R"({"cmd":"echo","bytes":"AAH/"})"),
              (Json{{"ok", true}, {"value", {{"bytes", {0, 1, 255}}}}}));
    EXPECT_EQ(post(OWN_PAGE, R"({"cmd":"echo"})"), (Json{{"ok", true}, {"value", Json::object()}}));
    EXPECT_EQ(post(OWN_PAGE, "not json"),
              (Json{{"ok", false}, {"error", "Invalid bridge message: the message is not a JSON object"}}));
    EXPECT_EQ(post(OWN_PAGE, R"({"cmd":"echo","bytes":"A*=="})"),
              (Json{{"ok", false}, {"error", "Invalid bridge message: the bytes body is not base64 text"}}));
}

// Each URL misses the own origin in one way: an empty URL, another host, a host that only begins
// with it, credentials placed before another host, a non-URL page, or another scheme.
TEST_F(Bridge, refuses_every_call_from_a_page_not_of_our_origin) {
    for (const char* page : {"", "https://example.org/", "calyvex://localhost.example/", "calyvex://localhost:1@x/",
                             "about:blank", "http://localhost/"}) {
        EXPECT_EQ(post(page, message("echo", Json::object())),
                  (Json{{"ok", false}, {"error", "Command echo not allowed by ACL"}}))
            << page;
    }
    // Nothing reached the handler, because the origin refusal comes before dispatch.
    EXPECT_TRUE(delivered().empty());
}

TEST_F(Bridge, an_event_emitted_before_the_answer_reaches_the_page_first) {
    for (bool in_task : {false, true}) {
        // Counting the window's scripts before the call isolates the one script this call adds.
        std::size_t before = h_.window_system().window(config::MAIN_WINDOW_LABEL)->scripts.size();
        EXPECT_EQ(post(OWN_PAGE, message("emit_then_answer", {{"task", in_task}})),
                  (Json{{"ok", true}, {"value", "done"}}));
        // The reply has arrived: the event's delivery ran in the page before it.
        std::vector<std::string> scripts = h_.window_system().window(config::MAIN_WINDOW_LABEL)->scripts;
        ASSERT_EQ(scripts.size(), before + 1) << in_task;
        // The only script added is the event's delivery, and it is already present when the reply
        // arrives, both on the main thread and from a thread.
        EXPECT_EQ(scripts.back(), event_delivery_script("tick", Json{{"n", 1}}));
    }
}

TEST_F(Bridge, a_call_that_arrives_during_a_synchronous_call_waits_for_it) {
    EXPECT_EQ(post(OWN_PAGE, message("outer", Json::object())), (Json{{"ok", true}, {"value", nullptr}}));
    auto inner = inner_reply_.get_future();
    ASSERT_EQ(inner.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(Json::parse(inner.get()), (Json{{"ok", true}, {"value", "inner"}}));
    // This order proves the inner message waited until the outer call had finished.
    EXPECT_EQ(delivered(), (std::vector<std::string>{"outer", "outer ends", "echo"}));
}

TEST_F(Bridge, listen_and_unlisten_pass_through_the_event_module) {
    // The default event module hands back the listen body's "handler" value as the listener id.
    EXPECT_EQ(post(OWN_PAGE, message("plugin:event|listen", {{"event", "tick"}, {"handler", 7}})),
              (Json{{"ok", true}, {"value", 7}}));
    EXPECT_EQ(post(OWN_PAGE, message("plugin:event|unlisten", {{"event", "tick"}, {"eventId", 7}})),
              (Json{{"ok", true}, {"value", nullptr}}));
}

TEST(BridgeScript, names_the_window_and_carries_the_token_as_javascript_strings) {
    std::string script = bridge_page_script("ma\"in", "0123abcd");
    // The label is embedded as a JSON string with its quote escaped, and no placeholder is left in
    // the script.
    EXPECT_NE(script.find(R"(const label = "ma\"in";)"), std::string::npos);
    EXPECT_NE(script.find(R"(const token = "0123abcd";)"), std::string::npos);
    EXPECT_EQ(script.find("__LABEL__"), std::string::npos);
}

TEST(BridgeMessage, decodes_base64_bodies_of_every_length) {
    // Covers the empty text, no padding, one and two padding characters, a length that is not a
    // multiple of four, and '=' inside the text.
    EXPECT_EQ(decode_base64(""), std::vector<std::uint8_t>{});
    EXPECT_EQ(decode_base64("/w=="), std::vector<std::uint8_t>{255});
    EXPECT_EQ(decode_base64("AAE="), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(decode_base64("aGVsbG8h"), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '!'}));
    EXPECT_FALSE(decode_base64("abc").has_value());
    EXPECT_FALSE(decode_base64("a=bc").has_value());
}

}  // namespace
}  // namespace calyvex::framework
