// The token steps against a loopback token endpoint that the test starts, with certificates from a CA made here.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calendar-engine/requests/request_test_support.h"
#include "calendar-engine/requests/token_server_test_support.h"

namespace calyvex::calendar_engine {
namespace {

using nlohmann::json;

// Every successful /token answer is expected to parse to this. The non-ASCII bytes in scope let
// the test check that the output keeps them raw rather than escaped.
const json SERVER_TOKENS = {{"access_token", "ACCESS-TOKEN-OF-THE-ANSWER"},
                            {"refresh_token", "REFRESH-TOKEN-OF-THE-ANSWER"},
                            {"expires_in", 3599},
                            {"token_type", "Bearer"},
                            {"id_token", "ID-TOKEN-OF-THE-ANSWER"},
                            {"scope", "https://mail.example/ \xC3\xA9"}};

// The code holds '/', '+', '&' and '=', and the client id holds a space, so the form encoding
// shows in the posted body. The empty client_secret checks that the field is left out.
json exchange_request(const std::string& endpoint) {
    return {{"client_id", "client 1"},
            {"client_secret", ""},
            {"code", "code/with+chars&="},
            {"code_verifier", "verifier-1"},
            {"command", "exchange_oauth2_token"},
            {"redirect_uri", "norvanesoft-calyvex://oauth?app=norvanesoft-calyvex"},
            {"token_endpoint", endpoint}};
}

// The secret holds a space and quotes to show their percent-encoding. service is a key of the
// request but never a form field.
json refresh_request(const std::string& endpoint) {
    return {{"client_id", "client 1"},
            {"client_secret", "secret \"1\""},
            {"command", "refresh_oauth2_token"},
            {"refresh_token", "refresh-1"},
            {"service", "gmail"},
            {"token_endpoint", endpoint}};
}

// Certificates are made once for the whole suite. Each test gets its own scratch_ folder, holding
// the server's request record and the engine's APPDATA.
class TokenSteps : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new testing::ScratchFolder();
        certificates_ = new testing::TestCertificates(folder_->path(), "DNS:localhost,IP:127.0.0.1");
        std::filesystem::create_directory(folder_->path() / "localhost-only");
        localhost_only_ = new testing::TestCertificates(folder_->path() / "localhost-only", "DNS:localhost");
    }
    // Deleted in reverse order of creation. The folder goes last because both certificate sets
    // live inside it.
    static void TearDownTestSuite() {
        delete localhost_only_;
        delete certificates_;
        delete folder_;
    }

    // Runs the engine with APPDATA inside this test's scratch folder and SSL_CERT_FILE naming the
    // CA file to trust.
    testing::EngineRun request(const json& request, const std::string& ca_file) {
        return testing::run_request(request,
                                    {"APPDATA=" + (scratch_.path() / "appdata").string(), "SSL_CERT_FILE=" + ca_file});
    }
    std::string https(const testing::TokenServer& server, const std::string& path,
                      const std::string& host = "localhost") {
        return "https://" + host + ":" + std::to_string(server.port()) + path;
    }

    static testing::ScratchFolder* folder_;
    static testing::TestCertificates* certificates_;
    static testing::TestCertificates* localhost_only_;
    testing::ScratchFolder scratch_;
};

// These stay null until SetUpTestSuite runs.
testing::ScratchFolder* TokenSteps::folder_ = nullptr;
testing::TestCertificates* TokenSteps::certificates_ = nullptr;
testing::TestCertificates* TokenSteps::localhost_only_ = nullptr;

TEST_F(TokenSteps, exchange_and_refresh_post_one_form_and_answer_the_providers_object_as_one_line) {
    const testing::TokenServer server(scratch_.path(), certificates_->certificate(), certificates_->key());
    const testing::EngineRun exchanged = request(exchange_request(https(server, "/token")), certificates_->ca_file());
    const testing::EngineRun refreshed =
        request(refresh_request(https(server, "/token", "127.0.0.1")), certificates_->ca_file());
    for (const auto* run : {&exchanged, &refreshed}) {
        EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
        EXPECT_EQ(run->err, "");
        // The only newline must be the last character, so the answer is written as exactly one
        // line.
        EXPECT_EQ(run->out.find('\n'), run->out.size() - 1) << "not one line";
        EXPECT_EQ(json::parse(run->out), SERVER_TOKENS);
        EXPECT_NE(run->out.find("\xC3\xA9"), std::string::npos) << "non-ASCII written as an escape";
    }
    const std::vector<json> received = server.received();
    // ASSERT stops the test before the indexing below could read past a short record. Entries
    // follow the order of the two runs.
    ASSERT_EQ(received.size(), 2u);
    for (const json& one : received) {
        EXPECT_EQ(one["path"], "/token");
        EXPECT_EQ(one["accept"], "application/json");
        EXPECT_EQ(one["content_type"], "application/x-www-form-urlencoded");
    }
    // The empty client secret is left out; `service` is never sent.
    EXPECT_EQ(received[0]["body"],
              "grant_type=authorization_code&code=code%2Fwith%2Bchars%26%3D&redirect_uri=norvanesoft-calyvex%3A%2F%2F"
              "oauth%3Fapp%3Dnorvanesoft-calyvex&client_id=client%201&code_verifier=verifier-1");
    EXPECT_EQ(received[1]["body"],
              "grant_type=refresh_token&refresh_token=refresh-1&client_id=client%201&client_secret=secret%20%221%22");
}

// An http URL passes the endpoint rule for 127.0.0.1. For a remote name it is refused with exit
// code 2 before any connection, and the text goes both to stderr and to the JSON's error key.
TEST_F(TokenSteps, plain_http_is_used_only_on_loopback) {
    // An empty certificate and key make the server speak plain HTTP.
    const testing::TokenServer server(scratch_.path(), "", "");
    const testing::EngineRun run =
        request(refresh_request("http://127.0.0.1:" + std::to_string(server.port()) + "/token"), "");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(json::parse(run.out), SERVER_TOKENS);

    const testing::EngineRun remote = request(refresh_request("http://token.example/token"), "");
    EXPECT_EQ(remote.exit_code, 2);
    EXPECT_EQ(remote.err, "Token endpoint must use https\n");
    EXPECT_EQ(json::parse(remote.out)["error"], "Token endpoint must use https");
}

// Only an answer that is one JSON object counts as the provider's, whatever its status. Every
// other case exits with 1 and carries the same text in stderr and in both the Error and error
// keys.
TEST_F(TokenSteps, a_provider_error_reaches_the_caller_and_everything_else_is_a_token_request_failure) {
    const testing::TokenServer server(scratch_.path(), certificates_->certificate(), certificates_->key());
    struct Case {
        std::string name;
        std::string endpoint;
        std::string ca_file;
        std::string error;  // "" for a success carrying the provider's object
    };
    const Case cases[] = {
        {"400 with a JSON error", https(server, "/error"), certificates_->ca_file(), ""},
        {"HTML error page", https(server, "/html"), certificates_->ca_file(),
         "Token request failed: the answer is not a JSON object"},
        {"5 MiB of JSON", https(server, "/big"), certificates_->ca_file(),
         "Token request failed: the answer is larger than 1 MiB"},
        {"redirect to another host", https(server, "/redirect"), certificates_->ca_file(),
         "Token request failed: the token endpoint answered with a redirect, which is not followed"},
        {"certificate of an untrusted CA", https(server, "/token"), certificates_->other_ca_file(),
         "Token request failed: SSL peer certificate or SSH remote key was not OK"},
        {"nothing listening", "https://127.0.0.1:1/token", certificates_->ca_file(),
         "Token request failed: Couldn't connect to server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the exchange form; only the endpoint and the trusted CA change.
        const testing::EngineRun run = request(exchange_request(c.endpoint), c.ca_file);
        if (c.error.empty()) {
            EXPECT_EQ(run.exit_code, 0);
            EXPECT_EQ(run.out, R"({"error":"invalid_grant","error_description":"Bad code"})"
                               "\n");
            EXPECT_EQ(run.err, "");
            continue;
        }
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, c.error + "\n");
        // ordered_json keeps key order, so the expected line is Success, Error, error, in the
        // order the engine writes them.
        EXPECT_EQ(run.out,
                  nlohmann::ordered_json({{"Success", false}, {"Error", c.error}, {"error", c.error}}).dump() + "\n");
    }
    // The untrusted server never saw the request: its body went nowhere.
    for (const json& one : server.received()) {
        // Among the cases, only the untrusted-CA one targets this server's /token. So no /token
        // entry means the handshake failed before the body was sent.
        EXPECT_NE(one["path"], "/token");
    }
}

TEST_F(TokenSteps, a_certificate_for_another_host_name_is_refused) {
    const testing::TokenServer server(scratch_.path(), localhost_only_->certificate(), localhost_only_->key());
    const testing::EngineRun run =
        request(refresh_request(https(server, "/token", "127.0.0.1")), localhost_only_->ca_file());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.starts_with("Token request failed: ")) << run.err;
    // An empty record shows that the refresh token never reached the server.
    EXPECT_TRUE(server.received().empty());
}

TEST_F(TokenSteps, a_silent_server_ends_the_request_after_the_read_bound) {
    const testing::TokenServer server(scratch_.path(), certificates_->certificate(), certificates_->key());
    const testing::EngineRun run = request(refresh_request(https(server, "/silent")), certificates_->ca_file());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Token request failed: Timeout was reached\n");
    EXPECT_EQ(json::parse(run.out)["Success"], false);
    // The bound is 30 s without a byte; the run ends then, not at the server's leisure (it would wait 120 s).
    EXPECT_GE(run.took, std::chrono::seconds(29));
    // 90 s is below the 120 s the server would take, so passing shows that the read bound ended
    // the run.
    EXPECT_LT(run.took, std::chrono::seconds(90));
}

}  // namespace
}  // namespace calyvex::calendar_engine
