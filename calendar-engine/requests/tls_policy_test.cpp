// Every TLS client of the engine follows one policy: the IMAP requests and the token requests trust the same store
// and check the host name alike.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calendar-engine/mail/dovecot_test_server.h"
#include "calendar-engine/requests/request_test_support.h"
#include "calendar-engine/requests/token_server_test_support.h"

namespace calyvex::calendar_engine::testing {
namespace {

using nlohmann::json;

json validate_request(const std::string& host, int port, bool use_ssl) {
    return {{"command", "validate-credentials"},
            {"client_id", ""},
            {"client_secret", ""},
            {"destination_folder", ""},
            {"email_service", "imap"},
            {"oauth_token", ""},
            {"password", "dovecot-marker-password"},
            {"port", std::to_string(port)},
            {"refresh_token", ""},
            {"server", host},
            {"tenant_id", ""},
            {"use_oauth", false},
            {"use_ssl", use_ssl},
            {"username", DovecotTestServer::USER}};
}

json refresh_request(const std::string& host, int port) {
    return {{"client_id", "client"},
            {"client_secret", ""},
            {"command", "refresh_oauth2_token"},
            {"refresh_token", "refresh-1"},
            {"service", "gmail"},
            {"token_endpoint", "https://" + host + ":" + std::to_string(port) + "/token"}};
}

TEST(TlsPolicy, a_certificate_for_another_host_name_is_refused_by_imap_and_token_requests_alike) {
    // Both servers show a certificate for 127.0.0.1 alone, from a CA the engine is told to trust: only the name
    // "localhost" differs from what it was made for.
    const DovecotTestServer imap(true, "dovecot-marker-password", {.certificate_hosts = "IP:127.0.0.1"});
    const ScratchFolder folder;
    const TestCertificates certificates(folder.path(), "IP:127.0.0.1");
    const TokenServer token(folder.path(), certificates.certificate(), certificates.key());
    const std::vector<std::string> imap_env = {"APPDATA=" + folder.path().string(), "SSL_CERT_FILE=" + imap.ca_file()};
    const std::vector<std::string> token_env = {"APPDATA=" + folder.path().string(),
                                                "SSL_CERT_FILE=" + certificates.ca_file()};
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        const bool named_right = host == "127.0.0.1";
        for (const bool use_ssl : {true, false}) {
            SCOPED_TRACE(use_ssl ? "IMAPS" : "STARTTLS");
            const auto run =
                run_request(validate_request(host, use_ssl ? imap.tls_port() : imap.plain_port(), use_ssl), imap_env);
            if (named_right) {
                EXPECT_EQ(run.exit_code, 0) << run.out;
            } else {
                EXPECT_EQ(run.exit_code, 1);
                EXPECT_TRUE(json::parse(run.out).value("Error", "").starts_with("TLS handshake failed: ")) << run.out;
            }
        }
        const auto refreshed = run_request(refresh_request(host, token.port()), token_env);
        if (named_right) {
            EXPECT_EQ(refreshed.exit_code, 0) << refreshed.out << refreshed.err;
        } else {
            EXPECT_EQ(refreshed.exit_code, 1);
            EXPECT_TRUE(refreshed.err.starts_with("Token request failed: ")) << refreshed.err;
        }
    }
    // The refused name never got the refresh token: the endpoint saw one request, the one to its own name.
    EXPECT_EQ(token.received().size(), 1U);
}

}  // namespace
}  // namespace calyvex::calendar_engine::testing
