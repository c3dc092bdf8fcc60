/*
 * Tests that each mail request reaches the engine as one compact JSON object on standard input
 * with the arguments "--json -", and how the answers are judged. The fake engine follows a script:
 * "out" and "err" lines print to stdout and stderr, "exit" sets its exit code, and "record" makes
 * it save its arguments and standard input so that recorded() can read them back. The OAuthStart
 * fixture builds a headless app whose URL launcher records every address it is given and refuses
 * any that contains "refuse". This lets the tests check what reaches the browser and the pending
 * state store.
 */
#include <gtest/gtest.h>

#include "jobs/run_test_support.h"
#include "mail/oauth_start.h"
#include "mail/oauth_state.h"
#include "mail/token_steps.h"
#include "mail/validate_credentials.h"

namespace calyvex::mail {
namespace {

using nlohmann::json;

// The fake engine's recording of one run: its arguments and what it read on standard input.
struct Recorded {
    std::vector<std::string> args;
    std::string stdin_text;
};

class EngineRequest : public jobs::RunFixture, public ::testing::Test {
  protected:
    // Reads the saved arguments and the ".stdin" file of the "run" recording afresh on each call,
    // so it always shows the latest recorded run.
    Recorded recorded() const { return {recorded_args("run"), fake_engine::read_bytes(recording("run") + ".stdin")}; }
    // Puts the record instruction in front of a script so the next run saves what it received.
    // Without it, recorded() would show an earlier run.
    std::string record_then(const std::string& rest) { return "record " + recording("run") + "\n" + rest; }
};

TEST_F(EngineRequest, a_credential_check_sends_all_fourteen_keys_on_standard_input_and_answers_the_engine) {
    // The non-JSON log line and the exit code 1 still leave the parsed JSON object as the answer.
    script(record_then("out log line\nout {\"Success\":false,\"Error\":\"Authentication failed: no\"}\nexit 1"));
    // Thirteen settings are given; together with "command" they make fourteen keys. The password
    // holds a quote, a backslash and a non-ASCII letter to test the escaping.
    auto answer = validate_credentials({"thunderbird", "", "p\"w\\ö", "", "", "", "", "", "", false, false, "", ""});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (json{{"Success", false}, {"Error", "Authentication failed: no"}}));
    const Recorded run = recorded();
    EXPECT_EQ(run.args, (std::vector<std::string>{"--json", "-"}));
    // The keys are in ascending byte order with no spaces. The quote and backslash are escaped,
    // the non-ASCII letter passes through unescaped, and one newline ends the request.
    EXPECT_EQ(run.stdin_text,
              R"({"client_id":"","client_secret":"","command":"validate-credentials","destination_folder":"",)"
              R"("email_service":"thunderbird","oauth_token":"","password":"p\"w\\ö","port":"","refresh_token":"",)"
              R"("server":"","tenant_id":"","use_oauth":false,"use_ssl":false,"username":""})"
              "\n");

    // With nothing on stdout, the check still answers a value: a failure object holding the stderr
    // text, trailing newline included.
    script("err no connection\nexit 1");
    EXPECT_EQ(validate_credentials({}).value(), (json{{"error", "Backend command failed: no connection\n"}}));
}

TEST_F(EngineRequest, the_token_steps_send_their_requests_on_standard_input) {
    script(record_then(R"(out {"access_token":"a","refresh_token":"r","expires_in":3600,"id_token":"i"})"));
    auto exchanged = exchange_oauth2_token("code-1", "verifier-1", "client", "secret", "app://cb", "https://t/x");
    ASSERT_TRUE(exchanged) << exchanged.error();
    EXPECT_EQ((*exchanged)["expires_in"], 3600);
    EXPECT_EQ(recorded().args, (std::vector<std::string>{"--json", "-"}));
    // Both token steps send the same "--json -" shape, with the command name among the sorted
    // keys.
    EXPECT_EQ(recorded().stdin_text,
              R"({"client_id":"client","client_secret":"secret","code":"code-1","code_verifier":"verifier-1",)"
              R"("command":"exchange_oauth2_token","redirect_uri":"app://cb","token_endpoint":"https://t/x"})"
              "\n");

    script(record_then(R"(out {"access_token":"new"})"));
    // An empty client secret is still sent, as an empty "client_secret" key.
    ASSERT_TRUE(refresh_oauth2_token("gmail", "refresh-1", "client", "", "https://t/x"));
    EXPECT_EQ(recorded().stdin_text, R"({"client_id":"client","client_secret":"","command":"refresh_oauth2_token",)"
                                     R"("refresh_token":"refresh-1","service":"gmail","token_endpoint":"https://t/x"})"
                                     "\n");

    // Although stdout holds a token, the non-zero exit makes the token step reject with the stderr
    // text. The credential check above answers a value in the same case.
    script("out {\"access_token\":\"x\"}\nerr Token request failed: timed out\nexit 1");
    EXPECT_EQ(exchange_oauth2_token("", "", "", "", "", "").error(),
              "Backend command failed: Token request failed: timed out\n");
    // With no exit line, unparseable stdout makes the refresh reject with a parse failure.
    script("out nothing");
    EXPECT_TRUE(refresh_oauth2_token("", "", "", "", "").error().starts_with("Failed to parse backend output"));
}

// The exchange fails whenever an "error" key is present, even when it is null or an access token
// is also there; its text adds ": " and any "error_description". The refresh succeeds whenever the
// access token is a non-empty string. Otherwise it fails with "message" if present, else "error",
// else "empty access token". Non-objects pass the exchange but fail the refresh.
TEST(TokenAnswer, is_judged_by_its_error_or_its_access_token) {
    struct Case {
        const char* answer;
        const char* exchange;  // the failure text, or nullptr for a success
        // Same convention as the exchange field above, for the refresh judge.
        const char* refresh;
    };
    const std::vector<Case> cases = {
        {R"({"access_token":"a","refresh_token":"r"})", nullptr, nullptr},
        {R"({"access_token":"a","error":null})", "Token exchange failed: Unknown error: ", nullptr},
        {R"({"error":"invalid_grant"})",
         "Token exchange failed: invalid_grant: ", "Token refresh failed: invalid_grant"},
        {R"({"error":"invalid_grant","error_description":"Bad code"})",
         "Token exchange failed: invalid_grant: Bad code", "Token refresh failed: invalid_grant"},
        {R"({"access_token":"","error":"e"})", "Token exchange failed: e: ", "Token refresh failed: e"},
        {R"({"message":"m","error":"e"})", "Token exchange failed: e: ", "Token refresh failed: m"},
        {R"({"access_token":"a","error":"e"})", "Token exchange failed: e: ", nullptr},
        {R"([1,2])", nullptr, "Token refresh failed: empty access token"},
        {R"(42)", nullptr, "Token refresh failed: empty access token"},
    };
    for (const Case& c : cases) {
        const json answer = json::parse(c.answer);
        auto exchanged = judge_exchange_answer(answer);
        auto refreshed = judge_refresh_answer(answer);
        // A success shows up as an empty string here, so a wrong verdict prints the judge's text;
        // the answer is streamed to name the failing case.
        EXPECT_EQ(exchanged ? std::string() : exchanged.error(), c.exchange ? c.exchange : "") << c.answer;
        EXPECT_EQ(refreshed ? std::string() : refreshed.error(), c.refresh ? c.refresh : "") << c.answer;
        // A judge that passes hands back the answer unchanged.
        if (exchanged) {
            EXPECT_EQ(*exchanged, answer);
        }
        if (refreshed) {
            EXPECT_EQ(*refreshed, answer);
        }
    }
}

class OAuthStart : public ::testing::Test {
  protected:
    OAuthStart() {
        framework::AppBuilder builder;
        // opened_ is guarded by mutex_ because both the launcher and opened() reach it.
        builder.url_launcher([this](const std::string& url) -> framework::Result<> {
            std::lock_guard lock(mutex_);
            opened_.push_back(url);
            // A failing launcher lets the tests see the "Failed to open browser: no browser"
            // rejection.
            if (url.find("refuse") != std::string::npos)
                return framework::fail("no browser");
            return {};
        });
        // The harness is held in an optional so it can be built here, after the launcher is set on
        // the builder.
        harness_.emplace(std::move(builder), config::build_app_context());
    }
    std::expected<json, std::string> start(const std::string& script) {
        // Each start saves its recording over the scratch folder's "run" file, replacing the
        // previous one.
        fake_engine::use_script(scratch_, "record " + scratch_.file("run") + "\n" + script);
        return initiate_oauth2_flow(harness_->app(), {"gmail", "client", "secret", "norvanesoft-calyvex://oauth",
                                                      "https://auth.example/a", "https://auth.example/t", "mail"});
    }
    std::vector<std::string> opened() {
        std::lock_guard lock(mutex_);
        // std::exchange empties the list, so each call reports only the addresses opened since the
        // last call.
        return std::exchange(opened_, {});
    }
    fake_engine::ScratchFolder scratch_;

  private:
    std::mutex mutex_;
    std::vector<std::string> opened_;
    std::optional<framework::HeadlessHarness> harness_;
};

TEST_F(OAuthStart, opens_the_web_address_of_a_successful_answer_and_remembers_its_state) {
    // Stderr is captured to show the client secret never reaches the console.
    testing::internal::CaptureStderr();
    auto answer = start(R"(out {"AuthUrl":"https://auth.example/a?state=st-1","State":"st-1","CodeVerifier":"v"})");
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["State"], "st-1");
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://auth.example/a?state=st-1"}));
    EXPECT_EQ(fake_engine::read_bytes(scratch_.file("run.stdin")),
              R"({"authorization_endpoint":"https://auth.example/a","client_id":"client","client_secret":"secret",)"
              R"("command":"oauth2","redirect_uri":"norvanesoft-calyvex://oauth","scope":"mail","service":"gmail",)"
              R"("token_endpoint":"https://auth.example/t"})"
              "\n");
    EXPECT_EQ(console.find("secret"), std::string::npos);
    // The first check redeems the state; the second finds it already used.
    EXPECT_TRUE(check_callback_state("st-1").has_value());
    EXPECT_FALSE(check_callback_state("st-1").has_value());
}

TEST_F(OAuthStart, echoes_the_engine_error_lines_and_opens_nothing_for_a_failed_or_strange_answer) {
    testing::internal::CaptureStderr();
    // Each of the three error lines, in whichever form the script writes it, reaches the console
    // with the prefix.
    auto failed = start("err one\nerr two\\r\nerr-raw three\nexit 1");
    const std::string console = testing::internal::GetCapturedStderr();
    // The failure object carries nothing after its prefix, while the error lines appear on the
    // console.
    EXPECT_EQ(failed.value(), (json{{"error", "Backend command failed: "}}));
    EXPECT_EQ(console, "OAuth backend: one\nOAuth backend: two\nOAuth backend: three\n");

    // A non-zero exit or a non-string AuthUrl gives back the answer as it is and opens nothing.
    EXPECT_EQ(start("out {\"AuthUrl\":\"https://a\"}\nexit 2").value(), (json{{"AuthUrl", "https://a"}}));
    EXPECT_EQ(start("out {\"AuthUrl\":null}").value(), (json{{"AuthUrl", nullptr}}));
    EXPECT_TRUE(opened().empty());

    EXPECT_EQ(start("out {\"AuthUrl\":\"https://refuse.example/\"}").error(), "Failed to open browser: no browser");
    EXPECT_EQ(opened().size(), 1u);
    // Addresses that are not web addresses are refused before the launcher is called. Their State
    // is never remembered, as the check below shows.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "not a url"}) {
        auto refused = start("out {\"AuthUrl\":\"" + std::string(address) + "\",\"State\":\"s-x\"}");
        ASSERT_FALSE(refused) << address;
        EXPECT_TRUE(refused.error().starts_with("Failed to open browser: ")) << address;
    }
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(check_callback_state("s-x").has_value());
}

}  // namespace
}  // namespace calyvex::mail
