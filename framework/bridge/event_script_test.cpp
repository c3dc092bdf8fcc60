/*
 * Checks event_delivery_script end to end by running its output in Node.js. Each payload must
 * reach the page's `__event` unchanged, and text that is not valid UTF-8 must arrive with
 * replacement characters instead of breaking the script.
 */
#include "framework/bridge/event_script.h"

#include <gtest/gtest.h>

#include "platform/process.h"

namespace calyvex::framework {
namespace {

using Json = nlohmann::json;

// Runs the delivery script in Node.js beside a bridge that only writes down what reaches it.
Json delivered_in_a_script_engine(const std::string& event, const Json& payload) {
    // The page is a bare `window` object whose bridge prints the event and payload as one JSON
    // text, so the C++ side can parse and compare what the script actually delivered.
    const std::string page =
        "const window = { __CALYVEX_BRIDGE__: { __event: (event, payload) => "
        "process.stdout.write(JSON.stringify({ event, payload })) } };\n" +
        event_delivery_script(event, payload);
    // Node is started through /usr/bin/env. A launch failure or a nonzero exit becomes a
    // {"failure": ...} object, so the equality check fails and shows the reason.
    auto run = platform::run_blocking({"/usr/bin/env", {"node", "-e", page}, {}});
    if (!run)
        return Json{{"failure", run.error()}};
    if (run->exit_code != 0)
        return Json{{"failure", run->stderr_bytes}};
    return Json::parse(run->stdout_bytes);
}

TEST(EventDeliveryScript, hands_every_payload_to_the_page_as_it_was_emitted) {
    const std::vector<Json> payloads = {
        Json::object(),
        Json{{"n", 1}, {"ok", true}, {"none", nullptr}, {"ratio", 0.25}},
        // Texts that would end or break a string or a script around them.
        Json{{"text", "quote \" backslash \\ apostrophe ' slash / </script> ${x} `tick`"}},
        Json{{"text", std::string("controls \n\r\t\b\f and NUL ") + '\0' + " end"}},
        Json{{"text", "line and paragraph separators \u2028 \u2029, accents \u00e9, CJK \u65e5, emoji \U0001F600"}},
        Json{{"items",
              Json::array({Json{{"Id", "a"}, {"Subject", "One"}}, Json{{"Id", "b"}, {"Attachments", Json::array()}}})}},
    };
    for (const Json& payload : payloads) {
        EXPECT_EQ(delivered_in_a_script_engine("extract-items", payload),
                  (Json{{"event", "extract-items"}, {"payload", payload}}));
    }
}

TEST(EventDeliveryScript, a_text_that_is_not_utf8_arrives_with_replacement_characters) {
    // \xE2 opens a three-byte UTF-8 sequence, which is cut here after its second byte; the dump's
    // replace handler turns the cut sequence into one U+FFFD.
    const Json payload = {{"text", std::string("cut \xE2\x82 off")}};
    EXPECT_EQ(delivered_in_a_script_engine("tick", payload),
              (Json{{"event", "tick"}, {"payload", {{"text", "cut \uFFFD off"}}}}));
}

}  // namespace
}  // namespace calyvex::framework
