/*
 * Drives process_deep_link through a table of links against one headless application. For each
 * link it checks the answer, the single "oauth-callback" payload or its absence, and what went to
 * standard error. CallbackLog collects payloads as the main thread delivers them, and drain hands
 * them over so each row sees only its own event. OAuth states persist from row to row:
 * remember_oauth_state hands one out before a row, and several rows rely on states that earlier
 * rows used or left pending, so the table's order matters. Smaller tests cover the command
 * wrapper, form decoding and URL reading.
 */
#include "mail/deep_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "framework/headless_harness.h"
#include "mail/form_urlencoded.h"
#include "mail/oauth_state.h"
#include "mail/url_reader.h"

namespace calyvex::mail {
namespace {

using framework::Json;

// The "oauth-callback" payloads that reached the main thread.
class CallbackLog {
  public:
    explicit CallbackLog(framework::HeadlessHarness& h) : h_(h) {
        // Delivery happens on the main thread and not on the test's thread, so each payload is
        // appended under the mutex.
        h.app().listen("oauth-callback", [this](const Json& payload) {
            std::lock_guard lock(mutex_);
            payloads_.push_back(payload);
        });
    }
    // Everything emitted so far, once the main-thread queue has served it.
    std::vector<Json> drain() {
        // The promise sits behind a shared pointer so the queued task carries only a copy of the
        // pointer. Waiting on its future blocks until the main thread reaches that task.
        auto served = std::make_shared<std::promise<void>>();
        auto done = served->get_future();
        h_.app().run_on_main_thread([served] { served->set_value(); });
        done.wait();
        std::lock_guard lock(mutex_);
        // exchange empties the list, so the next drain returns only later payloads.
        return std::exchange(payloads_, {});
    }

  private:
    framework::HeadlessHarness& h_;
    std::mutex mutex_;
    std::vector<Json> payloads_;
};

// One row of the table, filled by position in field order. handed_out and age may be left off;
// then no state is handed out before the link.
struct LinkCase {
    const char* what;
    std::string link;
    bool ok;
    Json result;                                           // the payload on success, the failure text otherwise
    Json payload;                                          // the emitted payload; null when nothing may be emitted
    std::string printed;                                   // standard error after the first line
    std::string logged_as;                                 // the first line's link
    std::optional<std::string> handed_out = std::nullopt;  // a state the OAuth start hands out just before
    std::chrono::minutes age{0};                           // how long ago it was handed out
};

// Appended as the last query pair to most links; its value equals DEEP_LINK_NAME.
const std::string APP = "app=norvanesoft-calyvex";
const std::string BASE = "norvanesoft-calyvex://oauth/callback";

// The payload that every failure after URL reading emits: code is always null, and state and app
// are null when the link lacked them.
Json failure(const Json& error, const Json& state, const Json& app) {
    return {{"error", error}, {"code", nullptr}, {"state", state}, {"app", app}};
}
Json success(const std::string& code, const Json& state) {
    return {{"success", true}, {"code", code}, {"state", state}, {"app", "norvanesoft-calyvex"}};
}

TEST(DeepLink, reports_every_outcome_as_its_event_and_never_logs_the_query) {
    // Printed for every link whose app matches, before any later check; rows that fail on state,
    // code or error print only this line.
    const std::string for_us = "Deep link is for this app (norvanesoft-calyvex)\n";
    // Only a success prints the second line.
    const std::string received = for_us + "Authorization code received successfully\n";
    // Rows depend on their order. The second row reuses s1, which the first consumed, so it is
    // refused as already used. e1 is consumed by the error row, so the code after it fails.
    // "pending", handed out in the error-without-state row, survives the two refused-app rows
    // because app is checked before state, and the empty error then consumes it. s2 survives the
    // no-code row because that row fails before the state check, so the next row succeeds.
    const std::vector<LinkCase> cases = {
        {"success", BASE + "?code=abc&state=s1&" + APP, true, success("abc", "s1"), success("abc", "s1"), received,
         BASE, "s1"},
        {"a state used before", BASE + "?code=abc&state=s1&" + APP, false, "OAuth state has already been used",
         failure("OAuth state has already been used", "s1", "norvanesoft-calyvex"), for_us, BASE},
        {"a state handed out eleven minutes ago", BASE + "?code=abc&state=old&" + APP, false,
         "OAuth state has expired; start the sign-in again",
         failure("OAuth state has expired; start the sign-in again", "old", "norvanesoft-calyvex"), for_us, BASE, "old",
         std::chrono::minutes(11)},
        {"a state handed out nine minutes ago", BASE + "?code=abc&state=recent&" + APP, true, success("abc", "recent"),
         success("abc", "recent"), received, BASE, "recent", std::chrono::minutes(9)},
        {"a state never handed out", BASE + "?code=abc&state=forged&" + APP, false,
         "OAuth state does not match a sign-in in progress",
         failure("OAuth state does not match a sign-in in progress", "forged", "norvanesoft-calyvex"), for_us, BASE,
         "other"},
        {"no state", BASE + "?code=abc&" + APP, false, "No state parameter in deep link",
         failure("No state parameter in deep link", nullptr, "norvanesoft-calyvex"), for_us, BASE, "unasked"},
        {"an empty state handed out by nobody", BASE + "?code=abc&state=&" + APP, false,
         "OAuth state does not match a sign-in in progress",
         failure("OAuth state does not match a sign-in in progress", "", "norvanesoft-calyvex"), for_us, BASE},
        {"an error with the state of a sign-in in progress", BASE + "?error=access_denied&code=abc&state=e1&" + APP,
         false, "OAuth error: access_denied", failure("access_denied", "e1", "norvanesoft-calyvex"), for_us, BASE,
         "e1"},
        {"a code after the error that ended its sign-in", BASE + "?code=abc&state=e1&" + APP, false,
         "OAuth state has already been used", failure("OAuth state has already been used", "e1", "norvanesoft-calyvex"),
         for_us, BASE},
        {"an error without a state", BASE + "?error=Session%20expired&" + APP, false, "No state parameter in deep link",
         failure("No state parameter in deep link", nullptr, "norvanesoft-calyvex"), for_us, BASE, "pending"},
        {"an error with a state never handed out", BASE + "?error=Session%20expired&state=forged&" + APP, false,
         "OAuth state does not match a sign-in in progress",
         failure("OAuth state does not match a sign-in in progress", "forged", "norvanesoft-calyvex"), for_us, BASE},
        {"an error without app", BASE + "?error=Session%20expired&state=pending", false,
         "No app parameter in deep link", failure("No app parameter in deep link", "pending", nullptr),
         "No app parameter in deep link\n", BASE},
        {"an error for another app", BASE + "?error=access_denied&state=pending&app=other", false,
         "Deep link intended for 'other', not 'norvanesoft-calyvex'",
         failure("Deep link intended for 'other', not 'norvanesoft-calyvex'", "pending", "other"),
         "Deep link intended for 'other', not 'norvanesoft-calyvex'\n", BASE},
        {"an empty error that ends the refused links' sign-in", BASE + "?error=&state=pending&" + APP, false,
         "OAuth error: ", failure("", "pending", "norvanesoft-calyvex"), for_us, BASE},
        {"no query at all", "norvanesoft-calyvex://", false, "No app parameter in deep link",
         failure("No app parameter in deep link", nullptr, nullptr), "No app parameter in deep link\n",
         "norvanesoft-calyvex://"},
        {"no app", BASE + "?code=abc&state=s1", false, "No app parameter in deep link",
         failure("No app parameter in deep link", "s1", nullptr), "No app parameter in deep link\n", BASE},
        {"app in other capitals", BASE + "?app=Norvanesoft-Calyvex&code=abc", false,
         "Deep link intended for 'Norvanesoft-Calyvex', not 'norvanesoft-calyvex'",
         failure("Deep link intended for 'Norvanesoft-Calyvex', not 'norvanesoft-calyvex'", nullptr,
                 "Norvanesoft-Calyvex"),
         "Deep link intended for 'Norvanesoft-Calyvex', not 'norvanesoft-calyvex'\n", BASE},
        {"an app with a line break and a terminal sequence", BASE + "?app=x%0AReceived+deep+link%3A+ok%1B%5B2J", false,
         "Deep link intended for 'x\nReceived deep link: ok\x1b[2J', not 'norvanesoft-calyvex'",
         failure("Deep link intended for 'x\nReceived deep link: ok\x1b[2J', not 'norvanesoft-calyvex'", nullptr,
                 "x\nReceived deep link: ok\x1b[2J"),
         "Deep link intended for 'x\\x0aReceived deep link: ok\\x1b[2J', not 'norvanesoft-calyvex'\n", BASE},
        {"a control character before the query",
         "norvanesoft-calyvex://h/p\x07"
         "ath?" +
             APP,
         false, "No authorization code found in deep link",
         failure("No authorization code found in deep link", nullptr, "norvanesoft-calyvex"), for_us,
         "norvanesoft-calyvex://h/p\\x07ath"},
        {"no code", BASE + "?state=s2&" + APP, false, "No authorization code found in deep link",
         failure("No authorization code found in deep link", "s2", "norvanesoft-calyvex"), for_us, BASE, "s2"},
        {"a link without a code leaves its state pending", BASE + "?code=c&state=s2&" + APP, true, success("c", "s2"),
         success("c", "s2"), received, BASE},
        {"percent-encoded values", BASE + "?app=norvanesoft%2Dcalyvex&code=a%20b+c%2B%zz&state=%E2%9C%93", true,
         success("a b c+%zz", "\u2713"), success("a b c+%zz", "\u2713"), received, BASE, "\u2713"},
        {"bytes that are no UTF-8", BASE + "?code=%FF&state=s3&" + APP, true, success("\uFFFD", "s3"),
         success("\uFFFD", "s3"), received, BASE, "s3"},
        {"the last of two codes and states", BASE + "?code=first&code=second&state=x&state=s4&" + APP, true,
         success("second", "s4"), success("second", "s4"), received, BASE, "s4"},
        {"empty code counts", BASE + "?code=&state=s5&" + APP + "&&", true, success("", "s5"), success("", "s5"),
         received, BASE, "s5"},
        {"fragment left out of the log", "norvanesoft-calyvex://x#?code=no&" + APP, false,
         "No app parameter in deep link", failure("No app parameter in deep link", nullptr, nullptr),
         "No app parameter in deep link\n", "norvanesoft-calyvex://x"},
        {"any host and path", "norvanesoft-calyvex://some.host:8080/deep/path?code=c&state=s6&" + APP, true,
         success("c", "s6"), success("c", "s6"), received, "norvanesoft-calyvex://some.host:8080/deep/path", "s6"},
        {"not a URL", "code=abc&" + APP, false, "Invalid deep link URL: relative URL without a base", nullptr, "",
         "code=abc&app=norvanesoft-calyvex"},
        {"a port that is no number", "norvanesoft-calyvex://host:port/?code=c&" + APP, false,
         "Invalid deep link URL: invalid port number", nullptr, "", "norvanesoft-calyvex://host:port/"},
    };
    // One application serves every row, so states remembered and consumed carry over between rows.
    framework::HeadlessHarness h(framework::AppBuilder(), config::build_app_context());
    CallbackLog events(h);
    // The rows show how decoding works. The app value is compared after percent-decoding, so %2D
    // matches, and %zz stays literal. A byte that is no UTF-8 becomes U+FFFD. Of repeated names
    // the last wins, and an empty code still counts as a code.
    for (const LinkCase& c : cases) {
        // Each state is registered with a time age back from now. The nine- and eleven-minute rows
        // show that a state lapses somewhere between those ages.
        if (c.handed_out)
            remember_oauth_state(*c.handed_out, std::chrono::steady_clock::now() - c.age);
        // Capture wraps only this one call, so printed holds just its lines.
        testing::internal::CaptureStderr();
        framework::Result<Json> result = process_deep_link(h.app(), c.link);
        std::string printed = testing::internal::GetCapturedStderr();
        std::vector<Json> emitted = events.drain();

        EXPECT_EQ(result.has_value(), c.ok) << c.what;
        // A failure is compared as its text, so one field holds both outcomes.
        EXPECT_EQ(result ? *result : Json(result.error()), c.result) << c.what;
        // Only the URL-reading failures emit nothing; every other row expects exactly one payload.
        if (c.payload.is_null()) {
            EXPECT_TRUE(emitted.empty()) << c.what;
        } else {
            ASSERT_EQ(emitted.size(), 1u) << c.what;
            EXPECT_EQ(emitted.front(), c.payload) << c.what;
        }
        // The first line logs the link up to its query or fragment, with control bytes escaped
        // (the control-character row logs \x07 that way). Rows that fail URL reading print only
        // that first line.
        EXPECT_EQ(printed, "Received deep link: " + c.logged_as + "\n" + c.printed) << c.what;
        // When the logged link ends at or before the '?', the text from '?' on must not appear
        // anywhere on standard error. Rows where escaping makes the logged link longer skip this
        // check.
        if (auto query = c.link.find('?'); query != std::string::npos && query >= c.logged_as.size()) {
            EXPECT_EQ(printed.find(c.link.substr(query)), std::string::npos) << c.what;
        }
    }
}

TEST(DeepLink, the_command_answers_what_the_link_gave) {
    framework::HeadlessHarness h(framework::AppBuilder(), config::build_app_context());
    testing::internal::CaptureStderr();
    // Registered without an age, the state is accepted right away.
    remember_oauth_state("command");
    auto ok = handle_oauth_deep_link(h.app(), BASE + "?code=c&state=command&" + APP);
    // BASE alone has no query, so it fails on the app check.
    auto refused = handle_oauth_deep_link(h.app(), BASE);
    // The captured text is discarded; only the answers matter here.
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, success("c", "command"));
    EXPECT_EQ(refused.error(), "No app parameter in deep link");
}

TEST(FormUrlencoded, splits_and_decodes_pairs_in_their_order) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Empty pairs between && are skipped and a name without '=' gets an empty value. Only the
    // first '=' splits. + becomes a space, %2b a plus, %41 a letter, and a lone % stays as it is.
    EXPECT_EQ(read_form_urlencoded("a=1&&b&c=x=y&=v&d=%41%2b+%"),
              (Pairs{{"a", "1"}, {"b", ""}, {"c", "x=y"}, {"", "v"}, {"d", "A+ %"}}));
    EXPECT_TRUE(read_form_urlencoded("").empty());
}

TEST(UrlReader, reads_the_parts_and_refuses_what_the_standard_refuses) {
    // Surrounding whitespace is trimmed and the scheme is lowercased, while the host keeps its
    // capitals. The query runs to the first '#' and may hold further '?'; the fragment keeps
    // everything after that '#'.
    auto url = read_url("  NorVaneSoft-Calyvex://user@Host:80/p/a?q=1?x#f?g \t");
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(url->scheme, "norvanesoft-calyvex");
    EXPECT_EQ(url->host, "Host");
    EXPECT_EQ(url->port, 80);
    EXPECT_EQ(url->path, "/p/a");
    EXPECT_EQ(url->query, "q=1?x");
    EXPECT_EQ(url->fragment, "f?g");
    // A URL without "//" after its scheme has no host.
    EXPECT_FALSE(read_url("mailto:someone").value().host.has_value());

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"", "relative URL without a base"},
        {"/relative/path?code=1", "relative URL without a base"},
        {"1abc://x", "relative URL without a base"},
        {"https://", "empty host"},
        {"https://host:65536/", "invalid port number"},
        {"x-y://[::1/", "invalid IPv6 address"},
        {"x-y://a b/", "invalid domain character"},
        {"https://a%20b/", "invalid domain character"},
    };
    for (const auto& [text, error] : refused) {
        auto read = read_url(text);
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_EQ(read.error(), error) << text;
    }
}

}  // namespace
}  // namespace calyvex::mail
