/*
 * Tests ImapSession against a real Dovecot server started by test helpers, over TLS and over
 * STARTTLS, and against a plain Dovecot for the loopback rule. A small server in this file records
 * the lines a session sends, so the XOAUTH2 sign-in string can be checked. Helper servers also
 * cover a peer that never answers and a port where nothing listens. TrustedCa points SSL_CERT_FILE
 * at a chosen CA for the scope of a test or case. The TLS suite shares one server across its
 * tests, so checks on that server's log compare counts taken before and after rather than totals.
 */
#include "calendar-engine/mail/imap_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "calendar-engine/base64.h"
#include "calendar-engine/mail/dovecot_test_server.h"

namespace calyvex::calendar_engine::mail {
namespace {

using testing::DovecotTestServer;
using testing::SilentServer;

// Sets SSL_CERT_FILE, overwriting any value, for its lifetime; ImapSession's TLS checks against it
// besides the system store. The destructor removes the variable rather than restoring an earlier
// value.
class TrustedCa {
  public:
    explicit TrustedCa(const std::string& file) { setenv("SSL_CERT_FILE", file.c_str(), 1); }
    ~TrustedCa() { unsetenv("SSL_CERT_FILE"); }
};

// The port follows the transport: the TLS port for use_ssl, the plain port otherwise; the host
// defaults to localhost.
ImapAccount account_for(const DovecotTestServer& server, bool use_ssl, const std::string& host = "localhost") {
    ImapAccount account;
    account.server = host;
    account.port = use_ssl ? server.tls_port() : server.plain_port();
    account.use_ssl = use_ssl;
    account.username = DovecotTestServer::USER;
    account.password = server.password();
    return account;
}

// Dovecot's log lines for the logins it accepted.
std::vector<std::string> login_lines(const DovecotTestServer& server) {
    // The whole log is read on each call, so callers compare the count before and after.
    std::vector<std::string> lines;
    std::istringstream log(testing::read_file(server.log_file()));
    for (std::string line; std::getline(log, line);) {
        if (line.find("imap-login: Info: Login: ") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// CRLF line ends, as append expects; its Message-ID is the one the append test searches for.
const std::string MESSAGE =
    "From: organizer@example.org\r\nSubject: Planning\r\nMessage-ID: <item-1@calyvex.invalid>\r\n"
    "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAgenda\r\n";

class ImapSessionWithTls : public ::testing::Test {
  protected:
    // The suite's one server starts with its first test: a server that cannot start then fails that test, where a
    // failure in SetUpTestSuite would show every test of the suite as skipped.
    void SetUp() override {
        // Created once and kept until TearDownTestSuite, so every test of the suite talks to the
        // same server and its log holds earlier tests' logins.
        if (server_ == nullptr) {
            server_ = new DovecotTestServer(true);
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static DovecotTestServer* server_;
};
DovecotTestServer* ImapSessionWithTls::server_ = nullptr;

TEST_F(ImapSessionWithTls, signs_in_over_tls_and_over_starttls_with_the_test_ca) {
    TrustedCa trusted(server_->ca_file());
    // Logins from earlier tests are already in the log, so only the growth is checked.
    const std::size_t earlier = login_lines(*server_).size();
    // true dials the TLS port; false dials the plain port and must upgrade with STARTTLS.
    for (bool use_ssl : {true, false}) {
        ImapSession session(account_for(*server_, use_ssl));
        auto signed_in = session.sign_in();
        ASSERT_TRUE(signed_in) << signed_in.error().message;
        EXPECT_TRUE(session.examine("INBOX"));
    }
    // STARTTLS really ran: Dovecot marks every login made over TLS, the one on the plain port too.
    const auto logins = login_lines(*server_);
    // One new login per session.
    ASSERT_EQ(logins.size(), earlier + 2);
    // Checks every login line, earlier ones too, since each login in this suite was made over TLS.
    for (const auto& line : logins) {
        EXPECT_NE(line.find(", TLS"), std::string::npos) << line;
    }
}

TEST_F(ImapSessionWithTls, appends_into_a_created_folder_and_finds_the_message_by_its_id) {
    TrustedCa trusted(server_->ca_file());
    ImapSession session(account_for(*server_, true));
    auto delimiter = session.hierarchy_delimiter();
    ASSERT_TRUE(delimiter) << delimiter.error().message;
    EXPECT_EQ(*delimiter, '.');
    // The '&' and 'é' make the name need encoding on the wire; the stored name below shows what
    // the server received.
    const std::string folder = std::string("INBOX") + *delimiter + "Calendar & Café";
    // Checked both before and after create, so folder_exists must tell the two states apart.
    EXPECT_EQ(session.folder_exists(folder), false);
    ASSERT_TRUE(session.create(folder));
    EXPECT_EQ(session.folder_exists(folder), true);
    auto appended = session.append(folder, MESSAGE);
    ASSERT_TRUE(appended) << appended.error().message;
    EXPECT_EQ(session.holds_message_id(folder, "<item-1@calyvex.invalid>"), true);
    // This id was never appended, so the search must come back empty.
    EXPECT_EQ(session.holds_message_id(folder, "<item-2@calyvex.invalid>"), false);
    // Dovecot keeps the modified UTF-7 name on disk.
    const auto stored = server_->messages("INBOX.Calendar &- Caf&AOk-");
    ASSERT_EQ(stored.size(), 1U);
    // Maildir keeps LF line ends.
    std::string with_lf = MESSAGE;
    // Erases each '\r' of a CRLF and searches on from the '\n' now at that spot: "a\r\nb\r\n"
    // becomes "a\nb\n".
    for (auto at = with_lf.find("\r\n"); at != std::string::npos; at = with_lf.find("\r\n", at)) {
        with_lf.erase(at, 1);
    }
    EXPECT_EQ(stored[0], with_lf);
}

TEST_F(ImapSessionWithTls, reports_each_failure_with_its_text) {
    struct Case {
        const char* name;
        std::string ca;
        std::string password;
        bool use_ssl;
        std::string folder;
        ImapFailureKind kind;
        std::string message_start;
    };
    // Each case changes one thing from a working sign-in: the password, the trusted CA on either
    // transport, or the folder opened afterwards.
    const std::vector<Case> cases = {
        {"wrong password", server_->ca_file(), "not-the-password", true, "", ImapFailureKind::authentication,
         "Authentication failed: [AUTHENTICATIONFAILED]"},
        {"untrusted certificate", server_->other_ca_file(), server_->password(), true, "", ImapFailureKind::tls,
         "TLS handshake failed: "},
        {"untrusted certificate after STARTTLS", server_->other_ca_file(), server_->password(), false, "",
         ImapFailureKind::tls, "TLS handshake failed: "},
        {"missing folder", server_->ca_file(), server_->password(), true, "Nowhere", ImapFailureKind::refused, "NO"},
    };
    for (const auto& c : cases) {
        // Scoped to the iteration, so each case's CA is in effect only for its own session.
        TrustedCa trusted(c.ca);
        ImapAccount account = account_for(*server_, c.use_ssl);
        account.password = c.password;
        ImapSession session(account);
        // An empty folder tests sign-in alone; otherwise the failure must come from EXAMINE after
        // a sign-in that worked.
        auto result = c.folder.empty() ? session.sign_in() : session.examine(c.folder);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().message;
        // A refusal is checked on server_text, which holds Dovecot's own words; every other kind
        // is checked on the start of message.
        if (c.kind == ImapFailureKind::refused) {
            EXPECT_NE(result.error().server_text.find("Mailbox doesn't exist"), std::string::npos)
                << result.error().server_text;
        } else {
            EXPECT_TRUE(result.error().message.starts_with(c.message_start))
                << c.name << ": " << result.error().message;
        }
    }
}

TEST(ImapSession, refuses_to_sign_in_without_tls_unless_the_server_is_this_machine) {
    // A server offering no STARTTLS, as the no_tls result below needs.
    DovecotTestServer server(false);
    // A loopback literal may take the password in clear: a test server or a local bridge.
    ImapSession local(account_for(server, false, "127.0.0.1"));
    auto signed_in = local.sign_in();
    EXPECT_TRUE(signed_in) << signed_in.error().message;

    // The machine's own name resolves to loopback here but is no loopback literal, so it stands for a remote host.
    char host[256] = {};
    // The buffer is zeroed and gethostname gets one byte less, so the name ends in a NUL even when
    // cut short.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // If the name is plain localhost, or the plain port takes no connections, the remote case
    // cannot be told apart, so the test skips.
    if (std::string(host) == "localhost" || !testing::accepts_connections(server.plain_port())) {
        GTEST_SKIP() << "no second name for this machine";
    }
    ImapSession remote(account_for(server, false, host));
    auto refused = remote.sign_in();
    ASSERT_FALSE(refused);
    // When the name does not reach the server, the loopback rule cannot be seen, so a connect
    // failure is a skip and not a failure.
    if (refused.error().kind == ImapFailureKind::connect) {
        GTEST_SKIP() << "the machine's name does not reach loopback: " << refused.error().message;
    }
    EXPECT_EQ(refused.error().kind, ImapFailureKind::no_tls);
    EXPECT_EQ(refused.error().message, "Server offers no TLS; refusing to send credentials in clear");
    EXPECT_EQ(login_lines(server).size(), 1U);
}

// A plain loopback server that accepts any sign-in and keeps the lines it was sent.
class RecordingImapServer {
  public:
    // The address is zeroed, so bind gets port 0 and the kernel picks a free port, which
    // getsockname then reads back.
    RecordingImapServer() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot open the recording server");
        }
        port_ = ntohs(address.sin_port);
        // The thread starts only after port_ is known, and it serves exactly one connection.
        thread_ = std::thread([this] { serve(); });
    }
    // Joining blocks until the client hangs up or sends LOGOUT, so the session must end before the
    // server is destroyed.
    ~RecordingImapServer() {
        thread_.join();
        close(listener_);
    }

    int port() const { return port_; }
    // Valid once the session has ended.
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    void serve() {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const auto say = [client](const std::string& text) { return write(client, text.data(), text.size()) > 0; };
        // SASL-IR and AUTH=XOAUTH2 are advertised so libcurl sends XOAUTH2 with its initial
        // response on the AUTHENTICATE line itself.
        say("* OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] ready\r\n");
        std::string pending;
        char buffer[4096];
        for (ssize_t got; (got = read(client, buffer, sizeof buffer)) > 0;) {
            pending.append(buffer, static_cast<std::size_t>(got));
            // Takes every complete CRLF line out of pending; a partial line waits for the next
            // read.
            for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                lines_.push_back(line);
                // The first word is the tag, echoed in the reply so libcurl matches it to its
                // command.
                const std::string tag = line.substr(0, line.find(' '));
                if (line.find(" CAPABILITY") != std::string::npos) {
                    say("* CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2\r\n");
                }
                // The LOGOUT reply ends the serve loop, which lets the destructor's join return.
                if (line.find(" LOGOUT") != std::string::npos) {
                    say("* BYE\r\n" + tag + " OK bye\r\n");
                    close(client);
                    return;
                }
                // Every other command gets a plain OK, so any sign-in succeeds.
                say(tag + " OK done\r\n");
            }
        }
        close(client);
    }

    int listener_;
    int port_ = 0;
    std::vector<std::string> lines_;
    std::thread thread_;
};

TEST(ImapSession, signs_in_with_xoauth2_as_the_bearer_of_the_token) {
    std::vector<std::string> lines;
    {
        RecordingImapServer server;
        ImapAccount account;
        account.server = "127.0.0.1";
        account.port = server.port();
        account.use_ssl = false;
        account.username = "alice@example.org";
        account.use_oauth = true;
        account.oauth_token = "token-of-alice";
        {
            ImapSession session(account);
            auto signed_in = session.sign_in();
            ASSERT_TRUE(signed_in) << signed_in.error().message;
        }
        lines = server.lines();
    }
    const auto sign_in = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(" AUTHENTICATE XOAUTH2 ") != std::string::npos;
    });
    ASSERT_NE(sign_in, lines.end());
    // With SASL-IR, the base64 initial response is the last word of the AUTHENTICATE line.
    const std::string encoded = sign_in->substr(sign_in->rfind(' ') + 1);
    // XOAUTH2 puts \x01 after the user and after the bearer token, then one more \x01 to close.
    EXPECT_EQ(decode_base64(encoded), std::string("user=alice@example.org\x01"
                                                  "auth=Bearer token-of-alice\x01\x01"));
}

TEST(ImapSession, gives_up_on_a_silent_server_within_the_read_wait) {
    // A server that never answers, so the sign-in can end only through the read wait.
    SilentServer silent;
    ImapAccount account;
    account.server = "127.0.0.1";
    account.port = silent.port();
    account.use_ssl = true;
    account.username = "alice";
    account.password = "unused";
    ImapSession session(account);
    const auto started = std::chrono::steady_clock::now();
    auto result = session.sign_in();
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ImapFailureKind::timeout) << result.error().message;
    EXPECT_EQ(result.error().message, "Timed out waiting for 127.0.0.1");
    // 40 s leaves room above the 30 s read wait while still catching a transfer that never gives
    // up.
    EXPECT_LT(waited, std::chrono::seconds(40));
}

TEST(ImapSession, cannot_connect_to_a_closed_port) {
    ImapAccount account;
    account.server = "127.0.0.1";
    // Nothing listens on this port, so the connect is refused outright rather than timed out.
    account.port = testing::free_loopback_port();
    account.username = "alice";
    ImapSession session(account);
    auto result = session.sign_in();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ImapFailureKind::connect);
    // The message must carry host and port before libcurl's reason.
    EXPECT_TRUE(
        result.error().message.starts_with("Cannot connect to 127.0.0.1:" + std::to_string(account.port) + ": "))
        << result.error().message;
}

}  // namespace
}  // namespace calyvex::calendar_engine::mail
