// Marker secrets handed to every request never show in a process's command line, a stream or the log; only the
// tokens of a successful token answer appear, on stdout.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "calendar-engine/requests/request_test_support.h"
#include "calendar-engine/requests/token_server_test_support.h"
#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine {
namespace {

using nlohmann::json;

// A secret with the characters that trip up careless quoting; tests look for its distinctive head.
std::string marker(int n) {
    // Each marker differs only by its number; the tail adds a quote, a backslash, a line break and
    // a two-byte UTF-8 character, so a leak that was escaped or split at the line break still
    // shows the head.
    return "Q7marker-secret-" + std::to_string(n) + "\"\\\n\xC3\xA9 x";
}
// The part the checks search for, with no character that JSON escaping changes, so it reads the
// same in raw and in escaped text.
std::string head_of(int n) {
    return "Q7marker-secret-" + std::to_string(n);
}
// Markers 1 to 8 go into the client secret, OAuth token, password, refresh token, code, code
// verifier, scope and the wrongly typed array, in that order.
constexpr int MARKERS = 8;

json mail_request(const std::string& command) {
    json request = {{"client_id", "client"},
                    {"client_secret", marker(1)},
                    {"command", command},
                    {"destination_folder", ""},
                    {"email_service", "imap"},
                    {"oauth_token", marker(2)},
                    {"password", marker(3)},
                    {"port", "1"},
                    {"refresh_token", marker(4)},
                    {"server", "127.0.0.1"},
                    {"tenant_id", ""},
                    {"use_oauth", false},
                    {"use_ssl", true},
                    {"username", "user"}};
    // A send needs further keys, whose paths point at nothing that exists.
    if (command == "send") {
        request.update({{"pause_file", "/nonexistent/pause"},
                        {"preserve_structure", false},
                        {"pst_file_path", "/nonexistent/calendar.ics"},
                        {"remove_duplicates", false},
                        {"resume_offset", 0},
                        {"send_without_attachments", false}});
    }
    return request;
}

// Both helpers take the request by value, so a case that uses them leaves the shared base request
// as it was for the other cases.
json with_endpoint(json request, const std::string& endpoint) {
    request["token_endpoint"] = endpoint;
    return request;
}

json with_password(json request, const std::string& password) {
    request["password"] = password;
    return request;
}

class RequestSecrets : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder must exist before TestCertificates writes its files into it.
        std::filesystem::create_directory(scratch_.path() / "certificates");
        certificates_ =
            std::make_unique<testing::TestCertificates>(scratch_.path() / "certificates", "DNS:localhost,IP:127.0.0.1");
        server_ =
            std::make_unique<testing::TokenServer>(scratch_.path(), certificates_->certificate(), certificates_->key());
    }
    // The host is "localhost" so that it matches the DNS name in the server's certificate.
    std::string endpoint(const std::string& path) const {
        return "https://localhost:" + std::to_string(server_->port()) + path;
    }
    // APPDATA puts the engine's log under the scratch folder that logs() reads; SSL_CERT_FILE
    // picks the CA the engine trusts, which is how the untrusted-certificate case gets a different
    // one.
    testing::EngineRun run(const json& request, const std::string& ca_file) {
        return testing::run_request(request,
                                    {"APPDATA=" + (scratch_.path() / "appdata").string(), "SSL_CERT_FILE=" + ca_file},
                                    testing::WatchProcesses::yes);
    }
    // Joins every regular file below appdata, at any depth, so a marker written to any log file is
    // found.
    std::string logs() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.path() / "appdata")) {
            if (entry.is_regular_file()) {
                all += testing::read_file(entry.path());
            }
        }
        return all;
    }

    testing::ScratchFolder scratch_;
    std::unique_ptr<testing::TestCertificates> certificates_;
    std::unique_ptr<testing::TokenServer> server_;
};

TEST_F(RequestSecrets, no_marker_reaches_a_command_line_a_stream_or_the_log_whether_a_request_succeeds_or_fails) {
    const json exchange = {{"client_id", "client"},
                           {"client_secret", marker(1)},
                           {"code", marker(5)},
                           {"code_verifier", marker(6)},
                           {"command", "exchange_oauth2_token"},
                           {"redirect_uri", "norvanesoft-calyvex://oauth"},
                           {"token_endpoint", endpoint("/slow")}};
    const json refresh = {
        {"client_id", "client"},      {"client_secret", marker(1)}, {"command", "refresh_oauth2_token"},
        {"refresh_token", marker(4)}, {"service", "gmail"},         {"token_endpoint", endpoint("/slow")}};
    const json start = {{"authorization_endpoint", "https://auth.example/authorize"},
                        {"client_id", "client"},
                        {"client_secret", marker(1)},
                        {"command", "oauth2"},
                        {"redirect_uri", "norvanesoft-calyvex://oauth?app=norvanesoft-calyvex"},
                        {"scope", marker(7)},
                        {"service", "gmail"},
                        {"token_endpoint", endpoint("/token")}};
    // Dropping client_id and turning code_verifier into an array make two requests that are
    // rejected before any server is reached, with marker 8 inside the value that is refused.
    json missing_key = refresh;
    missing_key.erase("client_id");
    json bad_type = exchange;
    bad_type["code_verifier"] = json::array({marker(8)});
    // token_answer says whether stdout must carry the token server's access token.
    struct Case {
        std::string name;
        json request;
        std::string ca_file;
        bool token_answer;
    };
    const Case cases[] = {
        {"exchange", exchange, certificates_->ca_file(), true},
        {"refresh", refresh, certificates_->ca_file(), true},
        {"exchange, HTML answer", with_endpoint(exchange, endpoint("/html")), certificates_->ca_file(), false},
        {"refresh, untrusted certificate", refresh, certificates_->other_ca_file(), false},
        {"refresh, remote http", with_endpoint(refresh, "http://token.example/"), certificates_->ca_file(), false},
        {"oauth2", start, certificates_->ca_file(), false},
        {"missing key", missing_key, certificates_->ca_file(), false},
        {"wrong type", bad_type, certificates_->ca_file(), false},
        {"validate-credentials", mail_request("validate-credentials"), certificates_->ca_file(), false},
        {"send", mail_request("send"), certificates_->ca_file(), false},
        // A line break keeps a password from the server; without one, the request goes on to connect.
        {"validate-credentials, password without line break",
         with_password(mail_request("validate-credentials"), head_of(3) + "\"\\\xC3\xA9 x"), certificates_->ca_file(),
         false},
        {"send, password without line break", with_password(mail_request("send"), head_of(3) + "\"\\\xC3\xA9 x"),
         certificates_->ca_file(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::EngineRun run = this->run(c.request, c.ca_file);
        // sample_command_lines turns every NUL into a blank, so the engine's arguments "--json"
        // and "-" end with one trailing blank.
        EXPECT_TRUE(std::ranges::any_of(run.command_lines, [](const std::string& line) {
            return line.ends_with("calyvexEngine --json - ");
        })) << "the engine was never seen running";
        // Markers are checked on every sampled command line, on stderr and on stdout, for every
        // case.
        for (int n = 1; n <= MARKERS; ++n) {
            for (const std::string& line : run.command_lines) {
                EXPECT_EQ(line.find(head_of(n)), std::string::npos) << "command line: " << line;
            }
            EXPECT_EQ(run.err.find(head_of(n)), std::string::npos) << run.err;
            // oauth2 puts the scope into the address it answers; that is no secret.
            if (!(c.name == "oauth2" && n == 7)) {
                EXPECT_EQ(run.out.find(head_of(n)), std::string::npos) << run.out;
            }
        }
        // Only the two successful token runs may print the access token.
        EXPECT_EQ(run.out.find("ACCESS-TOKEN-OF-THE-ANSWER") != std::string::npos, c.token_answer) << run.out;
        // The shorter text also matches ACCESS-TOKEN-OF-THE-ANSWER, so no token of that form may
        // reach stderr, even in a successful run.
        EXPECT_EQ(run.err.find("TOKEN-OF-THE-ANSWER"), std::string::npos);
    }
    // All runs share one appdata folder, so the log is read once, after the last case.
    const std::string log = logs();
    for (int n = 1; n <= MARKERS; ++n) {
        EXPECT_EQ(log.find(head_of(n)), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("TOKEN-OF-THE-ANSWER"), std::string::npos) << log;
    // The slow endpoint kept both token runs alive long enough for the process list to be seen with them in it.
    EXPECT_GE(server_->received().size(), 3u);
}

// The soft and hard core-file limits of a running process, from /proc/<pid>/limits.
std::pair<std::string, std::string> core_file_limits(pid_t pid) {
    // Skipping the label leaves the soft limit, then the hard one, as the next two words, for
    // example "0 0" or "unlimited unlimited".
    std::istringstream limits(testing::read_file("/proc/" + std::to_string(pid) + "/limits"));
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with("Max core file size")) {
            std::istringstream values(line.substr(std::string("Max core file size").size()));
            std::string soft;
            std::string hard;
            values >> soft >> hard;
            return {soft, hard};
        }
    }
    // With no such line the pair is empty, which can never equal {"0", "0"}.
    return {};
}

// The process's core-file limits are read from outside while the run holds a password in memory.
TEST(RequestSecretsInMemory, a_json_run_can_write_no_core_file_while_it_holds_the_request) {
    const testing::ScratchFolder scratch;
    // A send held by its pause file has read the whole request, password included, and waits at a fixed point.
    json request = mail_request("send");
    request["password"] = "password-held-in-memory";
    // A real calendar file, so the send has items to deliver when it reaches the pause.
    request["pst_file_path"] = testing::corpus_file("python-icalendar/issue_1549_binary_attachment.ics").string();
    // The empty pause file exists before the run starts, so the send stops at its first pause
    // check.
    const std::string pause = scratch.write("pause", "");
    request["pause_file"] = pause;
    std::optional<std::pair<std::string, std::string>> held;
    // Processes are not watched, so only the callback runs each round.
    const auto run = testing::run_request(request, {"APPDATA=" + scratch.path().string()}, testing::WatchProcesses::no,
                                          [&](const testing::ChildRun& so_far) {
                                              // held makes this happen once: the limits are read
                                              // at the first ":Paused" on stderr, and removing the
                                              // pause file then lets the run go on.
                                              if (!held && so_far.err.find(":Paused") != std::string::npos) {
                                                  held = core_file_limits(so_far.pid);
                                                  std::filesystem::remove(pause);
                                              }
                                          });
    ASSERT_TRUE(held) << run.err;
    // Both the soft and the hard limit must be zero, so a core file can't be written.
    EXPECT_EQ(*held, (std::pair<std::string, std::string>{"0", "0"}));
    // Resumed, it finds no server on port 1 and ends.
    EXPECT_EQ(run.exit_code, 1) << run.out;
}

}  // namespace
}  // namespace calyvex::calendar_engine
