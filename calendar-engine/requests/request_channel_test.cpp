// The --json channel as the shell drives it: one request on stdin, one answer on stdout, its error line on stderr.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calendar-engine/requests/request_test_support.h"

namespace calyvex::calendar_engine {
namespace {

using nlohmann::json;

// A value planted in requests so the tests can check that it never shows up in stdout, stderr or
// any log file.
const std::string MARKER = "Marker-Value-7f3a";

// A valid oauth2 request; token_endpoint may stay empty, since the start handler checks only
// client_id and redirect_uri for text.
json oauth_start_request() {
    return {{"authorization_endpoint", "https://auth.example/authorize"},
            {"client_id", "client-" + MARKER},
            {"client_secret", "secret-" + MARKER},
            {"command", "oauth2"},
            {"redirect_uri", "norvanesoft-calyvex://oauth?app=norvanesoft-calyvex"},
            {"scope", "mail"},
            {"service", "imap"},
            {"token_endpoint", ""}};
}

// A send request whose every key has the right JSON type; the tests use it only for type errors,
// which the channel reports before send runs.
json send_request() {
    return {{"client_id", ""},
            {"client_secret", ""},
            {"command", "send"},
            {"destination_folder", ""},
            {"email_service", "imap"},
            {"oauth_token", ""},
            {"password", MARKER},
            {"pause_file", "/nope"},
            {"port", ""},
            {"preserve_structure", false},
            {"pst_file_path", "/nope.ics"},
            {"refresh_token", ""},
            {"remove_duplicates", false},
            {"resume_offset", 0},
            {"send_without_attachments", false},
            {"server", "127.0.0.1"},
            {"tenant_id", ""},
            {"use_oauth", false},
            {"use_ssl", true},
            {"username", "user"}};
}

// Copies of a request with one key replaced or added, or with one key removed.
json with(json request, const std::string& key, json value) {
    request[key] = std::move(value);
    return request;
}

json without(json request, const std::string& key) {
    request.erase(key);
    return request;
}

class RequestChannel : public ::testing::Test {
  protected:
    // Runs the engine with the given arguments and stdin text, with APPDATA pointing into the
    // scratch folder that logs() reads.
    testing::EngineRun run(const std::vector<std::string>& arguments, const std::string& input) {
        return testing::run_engine_with_input(arguments, input, {"APPDATA=" + (scratch_.path() / "appdata").string()});
    }
    // Every regular file under that APPDATA, read and joined, so a test can search all logs at
    // once; empty when the engine wrote none.
    std::string logs() const {
        std::string all;
        const auto folder = scratch_.path() / "appdata";
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file()) {
                    all += testing::read_file(entry.path());
                }
            }
        }
        return all;
    }
    testing::ScratchFolder scratch_;
};

TEST_F(RequestChannel, a_request_that_fails_its_checks_is_a_usage_error_naming_the_key_and_never_a_value) {
    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    // The repeated key is known, so the error names it, while its second value, the marker, must
    // stay out of the answer.
    const std::string duplicate_known = R"({"command":"oauth2","client_id":"a","client_id":")" + MARKER + R"("})";
    // Here the repeated key is the marker itself. As an unknown name it could be a misplaced
    // value, so the error names no key.
    const std::string duplicate_unknown = R"({"command":"oauth2",")" + MARKER + R"(":1,")" + MARKER + R"(":2})";
    // A repeat inside a nested object also counts, and its unknown name "k" is left out of the
    // error.
    const std::string nested_duplicate = R"({"command":"oauth2","x":{"k":1,"k":2}})";
    // Every case ends alike: exit 2, one failure object on stdout, and its text as the stderr
    // line. The last case passes the channel and fails in the handler's empty-key check. The case
    // over 1 MiB holds a scope of 1<<20 characters.
    const Case cases[] = {
        {"missing key", without(oauth_start_request(), "scope").dump(), "Invalid request: missing key scope"},
        {"missing command", without(oauth_start_request(), "command").dump(), "Invalid request: missing key command"},
        {"command not a string", with(oauth_start_request(), "command", 7).dump(),
         "Invalid request: key command is not a string"},
        {"string given as number", with(oauth_start_request(), "scope", 1).dump(),
         "Invalid request: key scope is not a string"},
        {"string given as null", with(oauth_start_request(), "client_secret", nullptr).dump(),
         "Invalid request: key client_secret is not a string"},
        {"boolean given as text", with(send_request(), "use_ssl", "true").dump(),
         "Invalid request: key use_ssl is not a boolean"},
        {"integer beyond 32 bits", with(send_request(), "resume_offset", 2147483648LL).dump(),
         "Invalid request: key resume_offset is not a 32-bit integer"},
        {"integer below 32 bits", with(send_request(), "resume_offset", -2147483649LL).dump(),
         "Invalid request: key resume_offset is not a 32-bit integer"},
        {"fraction for an integer", with(send_request(), "resume_offset", 1.5).dump(),
         "Invalid request: key resume_offset is not a 32-bit integer"},
        {"duplicate known key", duplicate_known, "Invalid request: duplicate key client_id"},
        {"duplicate unknown key", duplicate_unknown, "Invalid request: duplicate key"},
        {"duplicate key in a nested object", nested_duplicate, "Invalid request: duplicate key"},
        {"unknown command", with(oauth_start_request(), "command", "oauth2-" + MARKER).dump(),
         "Invalid request: unknown command"},
        {"array", "[" + oauth_start_request().dump() + "]", "Invalid request: not one JSON object"},
        {"two objects", oauth_start_request().dump() + "\n" + oauth_start_request().dump(),
         "Invalid request: not one JSON object"},
        {"cut short", oauth_start_request().dump().substr(0, 60), "Invalid request: not one JSON object"},
        {"empty", "", "Invalid request: not one JSON object"},
        {"a string", "\"" + MARKER + "\"", "Invalid request: not one JSON object"},
        {"invalid UTF-8", R"({"command":"oauth2","client_secret":"\xFF)" + MARKER + "\"}",
         "Invalid request: not one JSON object"},
        {"over 1 MiB", with(oauth_start_request(), "scope", std::string(1 << 20, 'a')).dump(),
         "Invalid request: larger than 1 MiB"},
        {"empty client id", with(oauth_start_request(), "client_id", "").dump() + "\n",
         "Invalid request: empty key client_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The local `run` is in scope from its own initializer on, so the fixture's method must be
        // reached through `this`.
        const testing::EngineRun run = this->run({"--json", "-"}, c.text);
        EXPECT_EQ(run.exit_code, 2);
        // The whole stdout is compared, so the answer's keys must come in this order and nothing
        // else may be printed.
        EXPECT_EQ(run.out,
                  nlohmann::ordered_json({{"Success", false}, {"Error", c.error}, {"error", c.error}}).dump() + "\n");
        EXPECT_EQ(run.err, c.error + "\n");
        EXPECT_EQ(run.out.find(MARKER), std::string::npos);
    }
    // Checked after all cases, over every log written during them.
    EXPECT_EQ(logs().find(MARKER), std::string::npos);
}

TEST_F(RequestChannel, reads_the_request_from_stdin_or_the_argument_and_ignores_unknown_keys) {
    // An unknown key, even one holding an object, must not stop the request.
    const std::string text = with(oauth_start_request(), "extra", json{{"any", 1}}).dump();
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string input;
    };
    // The request from stdin with either line end or none, or given as the argument itself with
    // stdin empty.
    const Case cases[] = {
        {"stdin with LF", {"--json", "-"}, text + "\n"},
        {"stdin with CRLF", {"--json", "-"}, text + "\r\n"},
        {"stdin without line end", {"--json", "-"}, text},
        {"manual form", {"--json", text}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::EngineRun run = this->run(c.arguments, c.input);
        EXPECT_EQ(run.exit_code, 0) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(json::parse(run.out).contains("AuthUrl"));
    }
    const std::string log = logs();
    // The log names the command run, yet none of the values, such as the marker in client_id and
    // client_secret.
    EXPECT_NE(log.find("--json INFO Request oauth2"), std::string::npos);
    EXPECT_EQ(log.find(MARKER), std::string::npos);
}

TEST_F(RequestChannel, a_json_switch_without_exactly_one_request_is_a_usage_error) {
    // Both "--json" with no request and "--json" with two are refused, with the usage line as the
    // error.
    for (const auto& arguments : {std::vector<std::string>{"--json"}, std::vector<std::string>{"--json", "-", "-"}}) {
        const testing::EngineRun run = this->run(arguments, "");
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(json::parse(run.out)["Error"], "Usage: calyvexEngine --json <request>|-");
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
