// The token steps end to end: a page calls the shell's commands, the shell runs the real engine, and the engine posts
// to a loopback HTTPS token endpoint whose certificate comes from a CA made here.

#include <gtest/gtest.h>

#include "calendar-engine/requests/token_server_test_support.h"
#include "tests/e2e/page_bridge.h"
#include "tests/e2e/private_folders.h"
#include "tests/e2e/webdriver.h"

namespace calyvex::e2e {
namespace {

namespace engine_testing = calendar_engine::testing;

// Runs only with a display. It makes a CA and a loopback HTTPS token server inside the private
// folder, starts the program with the page bridge, and checks both the answers the page gets and
// the form bodies the server recorded.
TEST(TokenStepsE2e, the_shell_trades_a_code_and_a_refresh_token_through_the_real_engine_and_judges_the_answers) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("tokens");
    std::filesystem::create_directory(folders.root() / "certificates");
    // "DNS:localhost" matches the host name that `endpoint` puts in every URL, so the engine's TLS
    // check can succeed against this certificate.
    const engine_testing::TestCertificates certificates(folders.root() / "certificates", "DNS:localhost");
    const engine_testing::TokenServer server(folders.root(), certificates.certificate(), certificates.key());
    auto environment = folders.environment();
    // SSL_CERT_FILE is OpenSSL's variable for the trusted CA file. Setting it only in the
    // environment handed to the program makes the engine trust the CA made here.
    environment["SSL_CERT_FILE"] = certificates.ca_file();
    auto session = start_with_bridge(environment);
    ASSERT_TRUE(session.has_value()) << session.error();

    // Every request goes to the same server. Only the path changes, and it picks which answer the
    // server gives: "/token", "/error" or "/html".
    const auto endpoint = [&](const std::string& path) {
        return "https://localhost:" + std::to_string(server.port()) + path;
    };
    // The exchange sends an empty clientSecret. The body expected at received[0] has no
    // client_secret field, so an empty secret is left out of the form.
    const auto exchange = [&](const std::string& path) {
        return invoke_from_page(*session, "exchange_oauth2_token",
                                {{"code", "code-e2e"},
                                 {"codeVerifier", "verifier-e2e"},
                                 {"clientId", "client-e2e"},
                                 {"clientSecret", ""},
                                 {"redirectUri", "norvanesoft-calyvex://oauth?app=norvanesoft-calyvex"},
                                 {"tokenEndpoint", endpoint(path)}});
    };
    // The refresh sends a non-empty secret, and the body expected at received[1] does carry
    // client_secret.
    const auto refresh = [&](const std::string& path) {
        return invoke_from_page(*session, "refresh_oauth2_token",
                                {{"service", "gmail"},
                                 {"refreshToken", "refresh-e2e"},
                                 {"clientId", "client-e2e"},
                                 {"clientSecret", "secret-e2e"},
                                 {"tokenEndpoint", endpoint(path)}});
    };

    // The expected access token and expires_in are what the server's "/token" answer holds.
    const Json exchanged = exchange("/token");
    EXPECT_EQ(exchanged["ok"], true) << exchanged.dump();
    EXPECT_EQ(exchanged["value"]["access_token"], "ACCESS-TOKEN-OF-THE-ANSWER");
    EXPECT_EQ(exchanged["value"]["expires_in"], 3599);
    const Json refreshed = refresh("/token");
    EXPECT_EQ(refreshed["ok"], true) << refreshed.dump();
    EXPECT_EQ(refreshed["value"]["refresh_token"], "REFRESH-TOKEN-OF-THE-ANSWER");

    // The provider's 400 reaches the shell, which words it; an answer that is no JSON object fails in the engine.
    EXPECT_EQ(exchange("/error"), (Json{{"ok", false}, {"value", "Token exchange failed: invalid_grant: Bad code"}}));
    // The refresh error is worded with the provider's error code only, unlike the exchange, which
    // also adds the description.
    EXPECT_EQ(refresh("/error"), (Json{{"ok", false}, {"value", "Token refresh failed: invalid_grant"}}));
    // The engine's failure arrives wrapped in "Backend command failed:", with the engine's
    // trailing newline kept.
    EXPECT_EQ(refresh("/html"),
              (Json{{"ok", false},
                    {"value", "Backend command failed: Token request failed: the answer is not a JSON object\n"}}));

    // Five requests in call order: two to "/token", two to "/error" and one to "/html". Only the
    // first two bodies are checked.
    const auto received = server.received();
    ASSERT_EQ(received.size(), 5u);
    // Here redirect_uri is percent-encoded. ':' becomes %3A, '/' becomes %2F, '?' becomes %3F and
    // '=' becomes %3D.
    EXPECT_EQ(received[0]["body"],
              "grant_type=authorization_code&code=code-e2e&redirect_uri=norvanesoft-calyvex%3A%2F%2Foauth%3Fapp%3D"
              "norvanesoft-calyvex&client_id=client-e2e&code_verifier=verifier-e2e");
    EXPECT_EQ(received[1]["body"],
              "grant_type=refresh_token&refresh_token=refresh-e2e&client_id=client-e2e&client_secret=secret-e2e");
}

}  // namespace
}  // namespace calyvex::e2e
