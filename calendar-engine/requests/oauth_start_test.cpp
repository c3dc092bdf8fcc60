// The OAuth start: the endpoint rule, and the AuthUrl, state and PKCE values of the engine's answer.

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "calendar-engine/base64.h"
#include "calendar-engine/requests/endpoint_rule.h"
#include "calendar-engine/requests/request_test_support.h"

namespace calyvex::calendar_engine {
namespace {

using nlohmann::json;

// Each row pairs an endpoint with whether is_allowed_endpoint admits it: https anywhere, http only
// to a loopback host, and never a fragment, a host behind an '@', a bad port, a space or an
// upper-case scheme.
TEST(EndpointRule, admits_https_and_loopback_http_only_without_a_fragment) {
    const std::pair<std::string, bool> cases[] = {
        {"https://accounts.example.com/o/oauth2/auth", true},
        {"https://login.example.com/common/oauth2/v2.0/authorize?prompt=select_account", true},
        {"http://localhost:8080/authorize", true},
        {"http://LOCALHOST/authorize", true},
        {"http://127.0.0.1:9/token", true},
        {"http://[::1]:9/token", true},
        {"http://127.0.0.1", true},
        {"http://accounts.example.com/authorize", false},
        {"http://127.0.0.2/token", false},
        {"http://localhost.example.com/token", false},
        {"http://localhost@evil.example/token", false},
        {"http://localhost:80@evil.example/token", false},
        {"http://localhost\\@evil.example/token", false},
        {"http://localhost:x/token", false},
        {"https://accounts.example.com/auth#fragment", false},
        {"https://accounts.example.com/auth?a=1#", false},
        {"https://", false},
        {"https://exa mple.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://accounts.example.com/", false},
        {"ftp://example.com/", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(requests::is_allowed_endpoint(url), allowed) << url;
    }
}

// A request whose client_id, redirect_uri and scope hold characters that must be percent-encoded,
// and whose client_secret text is checked below never to reach the answer.
json start_request(const std::string& service, const std::string& endpoint) {
    return {{"authorization_endpoint", endpoint},
            {"client_id", "id 1/\xC3\xA9~._-"},
            {"client_secret", "not used here"},
            {"command", "oauth2"},
            {"redirect_uri", "norvanesoft-calyvex://oauth?app=norvanesoft-calyvex"},
            {"scope", "https://mail.example/ offline_access"},
            {"service", service},
            {"token_endpoint", "https://token.example/token"}};
}

// The query of the address as (name, raw value) pairs, in order.
std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Takes everything after the first '?'. With no '?', npos plus one wraps to zero and the whole
    // string is read as the query.
    std::string query = url.substr(url.find('?') + 1);
    // The `<=` lets a trailing '&' or an empty query still yield one last, empty pair. For "a=1&b"
    // the pairs are (a,1) then (b,"").
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        pairs.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
        start = end + 1;
    }
    return pairs;
}

// Computes the S256 challenge apart from pkce.cpp: SHA-256 of the verifier, standard base64, then
// the padding removed and '+' and '/' mapped to '-' and '_'.
std::string expected_challenge(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    std::string text = encode_base64(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
    std::erase(text, '=');
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    return text;
}

class OAuthStart : public ::testing::Test {
  protected:
    // Each run gets its own APPDATA under the scratch folder, so any files the engine writes stay
    // inside the test.
    testing::EngineRun start(const json& request) {
        return testing::run_request(request, {"APPDATA=" + (scratch_.path() / "appdata").string()});
    }
    testing::ScratchFolder scratch_;
};

TEST_F(OAuthStart, answers_the_address_with_encoded_values_a_fresh_state_and_the_s256_challenge) {
    // 32 random bytes in base64url without padding are 43 characters: 44 with one '=' of padding,
    // less the '='.
    const std::regex token("[A-Za-z0-9_-]{43}");
    std::set<std::string> seen;
    // The same request for three services; only "gmail" should add the offline and consent
    // parameters.
    for (const std::string service : {"imap", "office365", "gmail"}) {
        SCOPED_TRACE(service);
        const testing::EngineRun run = start(start_request(service, "https://auth.example/authorize"));
        ASSERT_EQ(run.exit_code, 0) << run.out;
        EXPECT_EQ(run.err, "");
        const nlohmann::ordered_json answer = nlohmann::ordered_json::parse(run.out);
        std::vector<std::string> keys;
        for (const auto& [key, value] : answer.items()) {
            keys.push_back(key);
        }
        // ordered_json keeps the order the engine wrote, so this checks the answer's key order as
        // well as its keys.
        EXPECT_EQ(keys, (std::vector<std::string>{"AuthUrl", "State", "CodeVerifier", "RedirectUri", "Service"}));
        const std::string state = answer["State"];
        const std::string verifier = answer["CodeVerifier"];
        EXPECT_TRUE(std::regex_match(state, token)) << state;
        EXPECT_TRUE(std::regex_match(verifier, token)) << verifier;
        EXPECT_NE(state, verifier);
        // seen spans all three runs, so every state and verifier, six values in all, must differ
        // from each other.
        EXPECT_TRUE(seen.insert(state).second && seen.insert(verifier).second) << "a value came twice";
        EXPECT_EQ(answer["RedirectUri"], "norvanesoft-calyvex://oauth?app=norvanesoft-calyvex");
        EXPECT_EQ(answer["Service"], service);

        const std::string url = answer["AuthUrl"];
        EXPECT_TRUE(url.starts_with("https://auth.example/authorize?response_type=code&")) << url;
        // The expected encodings: the space as %20, '/' as %2F, the two UTF-8 bytes of é as
        // %C3%A9, while ~ . _ - stay as written.
        std::vector<std::pair<std::string, std::string>> expected{
            {"response_type", "code"},
            {"client_id", "id%201%2F%C3%A9~._-"},
            {"redirect_uri", "norvanesoft-calyvex%3A%2F%2Foauth%3Fapp%3Dnorvanesoft-calyvex"},
            {"scope", "https%3A%2F%2Fmail.example%2F%20offline_access"},
            {"state", state},
            {"code_challenge", expected_challenge(verifier)},
            {"code_challenge_method", "S256"},
        };
        if (service == "gmail") {
            expected.emplace_back("access_type", "offline");
            expected.emplace_back("prompt", "consent");
        }
        EXPECT_EQ(query_pairs(url), expected);
        // The request's client_secret must reach neither the address nor anything on stdout.
        EXPECT_EQ(url.find("not used here"), std::string::npos);
        EXPECT_EQ(run.out.find("not used here"), std::string::npos);
    }
}

TEST_F(OAuthStart, adds_to_a_query_the_endpoint_already_has) {
    // A loopback http endpoint passes the rule, and its existing query gets the new parameters
    // joined with '&'.
    const testing::EngineRun run = start(start_request("imap", "http://127.0.0.1:8/authorize?tenant=common"));
    ASSERT_EQ(run.exit_code, 0);
    const std::string url = json::parse(run.out)["AuthUrl"];
    EXPECT_TRUE(url.starts_with("http://127.0.0.1:8/authorize?tenant=common&response_type=code&client_id=")) << url;
}

TEST_F(OAuthStart, refuses_an_endpoint_that_is_not_https_or_a_required_value_left_empty) {
    struct Case {
        json request;
        std::string error;
    };
    json no_redirect = start_request("imap", "https://auth.example/");
    no_redirect["redirect_uri"] = "";
    // Three endpoints the rule refuses, and a required value left empty; all four end with exit 2
    // and the shared failure answer.
    const Case cases[] = {
        {start_request("imap", "http://auth.example/authorize"), "Authorization endpoint must use https"},
        {start_request("imap", "javascript:alert(1)"), "Authorization endpoint must use https"},
        {start_request("imap", "https://auth.example/authorize#x"), "Authorization endpoint must use https"},
        {no_redirect, "Invalid request: empty key redirect_uri"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const testing::EngineRun run = start(c.request);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, c.error + "\n");
        const json answer = json::parse(run.out);
        EXPECT_EQ(answer["Success"], false);
        EXPECT_EQ(answer["Error"], c.error);
        // The failure answer carries the same text under both "Error" and "error".
        EXPECT_EQ(answer["error"], c.error);
        EXPECT_FALSE(answer.contains("AuthUrl"));
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
