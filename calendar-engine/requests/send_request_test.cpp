// The send and validate-credentials requests, run through the built engine against a private Dovecot.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "calendar-engine/mail/dovecot_test_server.h"
#include "calendar-engine/requests/cutting_proxy_test_support.h"
#include "calendar-engine/requests/request_test_support.h"
#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The attachment test calendar yields a single item: the progress lines below count it as 0:1,
// then 1:1, and one message arrives per send.
const std::string ATTACHMENT_CALENDAR = "python-icalendar/issue_1549_binary_attachment.ics";
// The resume and refusal tests count on these 152 items: an offset of 148 leaves 4, and every
// progress line's total reads 152.
const std::string HOLIDAYS = "ical4j/EstoniaHolidays.ics";  // 152 events

// Builds the account part shared by both commands, with every key present even when empty; the
// OAuth keys stay empty and use_oauth false, so the password signs in. use_ssl picks the port: the
// server's TLS port, or its plain port, where the STARTTLS case in the test below upgrades the
// connection.
json account_request(const std::string& command, const DovecotTestServer& server, bool use_ssl = true) {
    return {
        {"command", command},
        {"client_id", ""},
        {"client_secret", ""},
        {"destination_folder", ""},
        {"email_service", "imap"},
        {"oauth_token", ""},
        {"password", server.password()},
        {"port", std::to_string(use_ssl ? server.tls_port() : server.plain_port())},
        {"refresh_token", ""},
        {"server", "localhost"},
        {"tenant_id", ""},
        {"use_oauth", false},
        {"use_ssl", use_ssl},
        {"username", DovecotTestServer::USER},
    };
}

// Adds the send-only keys to the account request: no pause file, no calendar subfolder, no
// duplicate removal, and a start at item 0. The destination stays empty, so items go to INBOX
// unless a test sets it.
json send_request(const DovecotTestServer& server, const std::string& calendar, bool use_ssl = true) {
    json request = account_request("send", server, use_ssl);
    request["pause_file"] = "";
    request["preserve_structure"] = false;
    request["pst_file_path"] = corpus_file(calendar).string();
    request["remove_duplicates"] = false;
    request["resume_offset"] = 0;
    request["send_without_attachments"] = false;
    return request;
}

// Runs the helper script with a kind ("source", "maildir" or "mbox" below) and a path, and parses
// its standard output as JSON. A nonzero exit throws, which fails the calling test with the
// script's stderr. Tests compare its arrays position by position, so the order it lists items in
// matters.
json read_mail(const std::string& kind, const fs::path& path) {
    const auto run = run_program(
        "/usr/bin/python3",
        {std::string(CALYVEX_SOURCE_DIR) + "/calendar-engine/requests/testdata/read_mail.py", kind, path.string()});
    if (run.exit_code != 0) {
        throw std::runtime_error("read_mail.py failed: " + run.err);
    }
    return json::parse(run.out);
}

// Splits the engine's stderr into lines. The tests compare the whole list with PROGRESS lines
// alone, so any other stderr output from a run would fail them.
std::vector<std::string> progress_lines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The TLS server and its mail live for the whole suite, while each test gets a fresh ScratchFolder
// for the engine's state. Because mail accumulates across tests, each test that counts arrivals
// reads a folder no other test delivers into.
class SendRequest : public ::testing::Test {
  protected:
    // The suite's one server starts with its first test: a server that cannot start then fails that test, where a
    // failure in SetUpTestSuite would show every test of the suite as skipped.
    void SetUp() override {
        // The argument is true here and false for the SendRequestWithoutTls servers; this
        // fixture's server is the one tests reach over TLS and STARTTLS.
        if (server_ == nullptr) {
            server_ = new DovecotTestServer(true);
        }
    }
    // Resetting the pointer after the delete means a later SetUp starts a new server rather than
    // reusing a deleted one.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // The engine's environment: the test CA, and a private place for its logs and checkpoints.
    std::vector<std::string> environment() const {
        // SSL_CERT_FILE points the engine's TLS at the test CA. APPDATA and HOME both point at the
        // scratch folder, so logs, checkpoints and the local-folders profile written under
        // .thunderbird all stay in this test's folder.
        return {"SSL_CERT_FILE=" + server_->ca_file(), "APPDATA=" + state_.path().string(),
                "HOME=" + state_.path().string()};
    }

    // Forwards to run_request with this fixture's environment. watch asks for sampling of the
    // process list, which the secrets test reads; while_running gets the output so far and lets a
    // test react, for instance to a Paused line.
    EngineRun run(const json& request, WatchProcesses watch = WatchProcesses::no,
                  const std::function<void(const ChildRun& so_far)>& while_running = {}) const {
        return run_request(request, environment(), watch, while_running);
    }

    // The server's mail sits beside its log file, under mail/<user>. INBOX is that root itself;
    // any other folder is a dot-prefixed subdirectory under its full name, so "INBOX.Paused.x"
    // becomes root/".INBOX.Paused.x".
    static fs::path maildir(const std::string& folder = "INBOX") {
        const fs::path root = server_->log_file().parent_path() / "mail" / DovecotTestServer::USER;
        return folder == "INBOX" ? root : root / ("." + folder);
    }

    static DovecotTestServer* server_;
    ScratchFolder state_;
};
// Stays null until the suite's first SetUp creates the server.
DovecotTestServer* SendRequest::server_ = nullptr;

TEST_F(SendRequest, delivers_every_item_with_its_subject_and_attachments_over_tls_and_starttls) {
    struct Case {
        std::string calendar;
        bool use_ssl;
        bool preserve_structure;
        std::string folder;  // where the items must arrive
    };
    // Two cases cover both transports and both layouts. The first sends the attachment calendar
    // over TLS straight into INBOX. The second sends the holidays calendar over STARTTLS with
    // preserve_structure, which puts the items one level down, in a folder named for the calendar.
    const std::vector<Case> cases = {
        {ATTACHMENT_CALENDAR, true, false, "INBOX"},
        {HOLIDAYS, false, true, "INBOX.EstoniaHolidays"},
    };
    for (const Case& c : cases) {
        json request = send_request(*server_, c.calendar, c.use_ssl);
        request["preserve_structure"] = c.preserve_structure;
        const auto sent = run(request);
        ASSERT_EQ(sent.exit_code, 0) << sent.out << sent.err;
        // The expected items come from the helper script's reading of the source file, not from
        // the engine.
        const json expected = read_mail("source", corpus_file(c.calendar));
        const int total = static_cast<int>(expected.size());
        const json answer = json::parse(sent.out);
        EXPECT_EQ(answer["Success"], true);
        EXPECT_EQ(answer["TotalMessages"], total);
        EXPECT_EQ(answer["Sent"], total);
        EXPECT_EQ(answer["Skipped"], 0);
        // For the holidays case this reads "Sent 152 of 152 items".
        EXPECT_EQ(answer["Message"], "Sent " + std::to_string(total) + " of " + std::to_string(total) + " items");

        // The comparison is by position: the messages must arrive in the order the source lists
        // them.
        const json arrived = read_mail("maildir", maildir(c.folder));
        ASSERT_EQ(arrived.size(), expected.size()) << c.calendar;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(arrived[i]["subject"], expected[i]["subject"]) << c.calendar << " item " << i;
            EXPECT_EQ(arrived[i]["attachments"], expected[i]["attachments"]) << c.calendar << " item " << i;
            // Each message carries exactly one event, whatever its attachments.
            EXPECT_EQ(arrived[i]["events"], 1) << c.calendar << " item " << i;
        }
        const auto lines = progress_lines(sent.err);
        // One Starting line plus one Sending line per item. For the holidays case that is 153
        // lines, from "PROGRESS:0:152:Starting" to "PROGRESS:152:152:Sending".
        ASSERT_EQ(lines.size(), expected.size() + 1) << sent.err;
        EXPECT_EQ(lines.front(), "PROGRESS:0:" + std::to_string(total) + ":Starting");
        EXPECT_EQ(lines.back(), "PROGRESS:" + std::to_string(total) + ":" + std::to_string(total) + ":Sending");
    }
}

TEST_F(SendRequest, a_resumed_send_delivers_exactly_the_rest) {
    const json all = read_mail("source", corpus_file(HOLIDAYS));
    json request = send_request(*server_, HOLIDAYS);
    request["destination_folder"] = "INBOX.Resume";
    request["preserve_structure"] = true;
    // 148 of 152 items are skipped by position, so 4 are sent. Progress starts at 148, and the
    // first Sending line reads 149.
    request["resume_offset"] = 148;
    const auto sent = run(request);
    ASSERT_EQ(sent.exit_code, 0) << sent.out << sent.err;
    const json answer = json::parse(sent.out);
    EXPECT_EQ(answer["Sent"], 4);
    EXPECT_EQ(answer["Skipped"], 148);
    // With preserve_structure, the calendar's folder sits one level below the named destination,
    // INBOX.Resume.
    const json arrived = read_mail("maildir", maildir("INBOX.Resume.EstoniaHolidays"));
    ASSERT_EQ(arrived.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        // The arrivals are the source's items 148 to 151 in order, so the skipping goes by
        // position and not by content.
        EXPECT_EQ(arrived[i]["subject"], all[148 + i]["subject"]);
    }
    EXPECT_EQ(
        progress_lines(sent.err),
        (std::vector<std::string>{"PROGRESS:148:152:Starting", "PROGRESS:149:152:Sending", "PROGRESS:150:152:Sending",
                                  "PROGRESS:151:152:Sending", "PROGRESS:152:152:Sending"}));

    // An offset past the end, or below zero, is no error.
    request["resume_offset"] = 500;
    // 500 is past the end: Skipped is capped at the 152 items there are, nothing is sent, and the
    // run still reports success.
    const json done = json::parse(run(request).out);
    EXPECT_EQ(done["Sent"], 0);
    EXPECT_EQ(done["Skipped"], 152);
    EXPECT_EQ(done["Success"], true);
}

// A send killed after the server's OK for an item (or the local mailbox's sync) and before the progress line that
// confirms it leaves the item delivered without the shell's count. That state is made exactly: the first two items
// are delivered, and the send of all three resumes from the one item the shell saw confirmed. Every item arrives
// once, by Message-ID, over IMAP and into local folders.
TEST_F(SendRequest, a_resumed_send_delivers_the_item_whose_confirmation_was_lost_once) {
    // Dated, so that a message does not take its date from the file's modification time.
    const std::vector<std::string> events = {
        "BEGIN:VEVENT", "UID:first",  "SUMMARY:First",  "DTSTART:20240502T081530Z", "END:VEVENT",
        "BEGIN:VEVENT", "UID:second", "SUMMARY:Second", "DTSTART:20240503T081530Z", "END:VEVENT",
        "BEGIN:VEVENT", "UID:third",  "SUMMARY:Third",  "DTSTART:20240504T081530Z", "END:VEVENT"};
    const auto calendar = [&](const std::string& name, std::size_t items) {
        // X-WR-CALNAME names the subfolder. Over IMAP the items go under destination INBOX.Lost
        // plus "Lost", giving INBOX.Lost.Lost; in local folders they go to Inbox.sbd/Lost.
        std::string text = "BEGIN:VCALENDAR\r\nX-WR-CALNAME:Lost\r\n";
        for (std::size_t i = 0; i < items * 5; ++i) {
            text += events[i] + "\r\n";
        }
        return state_.write(name, text + "END:VCALENDAR\r\n");
    };
    // profiles.ini under HOME, the scratch folder, names abc.default as the relative default
    // profile, so local delivery finds this profile.
    const fs::path profile = state_.path() / ".thunderbird" / "abc.default";
    fs::create_directories(profile);
    state_.write(".thunderbird/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\nDefault=1\n");
    struct Case {
        std::string service;
        std::function<json()> delivered;
    };
    // Each case reads its destination back: a maildir for IMAP, an mbox file for local folders.
    const Case cases[] = {
        {"imap", [] { return read_mail("maildir", maildir("INBOX.Lost.Lost")); }},
        {"thunderbird", [&] { return read_mail("mbox", profile / "Mail" / "Local Folders" / "Inbox.sbd" / "Lost"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        json request = send_request(*server_, HOLIDAYS);
        request["email_service"] = c.service;
        request["destination_folder"] = c.service == "imap" ? "INBOX.Lost" : "";
        request["preserve_structure"] = true;
        // Local delivery takes no server account, so those keys are blanked; the rest of the
        // request is the IMAP one.
        if (c.service == "thunderbird") {
            for (const char* key : {"password", "port", "server", "username"}) {
                request[key] = "";
            }
            request["use_ssl"] = false;
        }
        // First run: the two-item calendar, all of it confirmed, so the destination holds First
        // and Second.
        request["pst_file_path"] = calendar("two.ics", 2);
        ASSERT_EQ(run(request).exit_code, 0);
        ASSERT_EQ(c.delivered().size(), 2U);

        request["pst_file_path"] = calendar("three.ics", 3);
        // Second run: three items, resumed at 1. Item 0 counts as confirmed; item 1 (Second) is on
        // the destination but unconfirmed; item 2 is new. Both remaining items count as Sent, so
        // "Sent" is 2 although only Third is new.
        request["resume_offset"] = 1;
        const auto resumed = run(request);
        ASSERT_EQ(resumed.exit_code, 0) << resumed.out << resumed.err;
        EXPECT_EQ(json::parse(resumed.out)["Sent"], 2);
        std::map<std::string, int> arrivals;
        for (const auto& message : c.delivered()) {
            ++arrivals[message["message_id"].get<std::string>()];
        }
        // The two runs read different files, two.ics and three.ics. Three distinct IDs therefore
        // also show that an event gets the same Message-ID in both; otherwise four would appear. A
        // count of 2 for any of them would mean Second was added again.
        EXPECT_EQ(arrivals.size(), 3U);
        for (const auto& [message_id, count] : arrivals) {
            EXPECT_EQ(count, 1) << message_id << " arrived " << count << " times";
        }
    }
}

TEST_F(SendRequest, a_paused_send_holds_until_the_pause_file_goes) {
    const fs::path pause = state_.path() / "pst_pause_send";
    // The pause file exists before the run starts, so the engine pauses before its first delivery,
    // right after Starting.
    state_.write("pst_pause_send", "");
    json request = send_request(*server_, ATTACHMENT_CALENDAR);
    request["pause_file"] = pause.string();
    // Each test delivers into a folder of its own, which the run creates.
    request["destination_folder"] = "INBOX.Paused";
    request["preserve_structure"] = true;
    const fs::path folder = maildir("INBOX.Paused.issue_1549_binary_attachment");
    // The clock starts before the run, so the one-second wait includes start-up; the check waits
    // for a Paused line as well.
    const auto paused_at = std::chrono::steady_clock::now();
    bool held = false;
    // The callback runs many times. Until `held` is set it checks the folder and removes the pause
    // file, which lets the engine resume.
    const auto sent = run(request, WatchProcesses::no, [&](const ChildRun& so_far) {
        if (!held && so_far.err.find(":Paused") != std::string::npos &&
            std::chrono::steady_clock::now() - paused_at > std::chrono::seconds(1)) {
            // A second into the pause nothing has arrived.
            held = read_mail("maildir", folder).empty();
            fs::remove(pause);
        }
    });
    EXPECT_TRUE(held);
    ASSERT_EQ(sent.exit_code, 0) << sent.out << sent.err;
    // Paused and Resumed both report 0 of 1, and only then does the single Sending line come.
    EXPECT_EQ(progress_lines(sent.err), (std::vector<std::string>{"PROGRESS:0:1:Starting", "PROGRESS:0:1:Paused",
                                                                  "PROGRESS:0:1:Resumed", "PROGRESS:1:1:Sending"}));
    EXPECT_EQ(read_mail("maildir", folder).size(), 1U);
}

TEST_F(SendRequest, a_refused_item_stops_the_run_at_its_place_named_by_its_subject_then_its_id) {
    json request = send_request(*server_, HOLIDAYS);
    // This folder does not exist on the server, and a send without preserve_structure creates no
    // subfolder. The refusal therefore comes back for the item at the run's place rather than as a
    // sign-in error.
    request["destination_folder"] = "INBOX.Missing";
    request["resume_offset"] = 7;
    const auto sent = run(request);
    EXPECT_EQ(sent.exit_code, 1);
    const json answer = json::parse(sent.out);
    EXPECT_EQ(answer["Success"], false);
    // The run stops at its first item, at position 7: nothing is sent and the 7 before it count as
    // skipped.
    EXPECT_EQ(answer["Sent"], 0);
    EXPECT_EQ(answer["Skipped"], 7);
    // The item at the run's place, as the Explorer lists it.
    const auto listed = run_program(engine_path(), {"extract", corpus_file(HOLIDAYS).string(), "0"});
    ASSERT_EQ(listed.exit_code, 0) << listed.out.substr(0, 300);
    const json refused = json::parse(listed.out)["Messages"].at(7);
    const std::string named = "The server refused item " + refused["Subject"].get<std::string>() + " (" +
                              refused["Id"].get<std::string>() + "): ";
    EXPECT_TRUE(answer["Error"].get<std::string>().starts_with(named)) << named << "\n" << sent.out;
    EXPECT_GT(answer["Error"].get<std::string>().size(), named.size()) << "the server's reason follows";
    // The answer carries the same text under both "Error" and "error".
    EXPECT_EQ(answer["error"], answer["Error"]);
    // A refused item gets no Sending line, so only Starting appears.
    EXPECT_EQ(progress_lines(sent.err), (std::vector<std::string>{"PROGRESS:7:152:Starting"}));
}

TEST_F(SendRequest, validation_answers_with_the_contract_texts) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::vector<std::string> env;
        int exit_code;
        std::string error_start;  // "" for success
    };
    // Exit code 0 means valid. Code 1 covers failures met while connecting, signing in or finding
    // the folder. Code 2 marks a request rejected as invalid before any connection. Each
    // error_start is a prefix, since the details after it vary; the bad port, 70000, is above
    // 65535.
    const std::vector<Case> cases = {
        {"valid over TLS", [](json&) {}, {}, 0, ""},
        {"valid over STARTTLS",
         [](json& r) {
             r["use_ssl"] = false;
             r["port"] = std::to_string(server_->plain_port());
         },
         {},
         0,
         ""},
        {"wrong password", [](json& r) { r["password"] = "wrong-password"; }, {}, 1, "Authentication failed: "},
        {"untrusted certificate",
         [](json&) {},
         {"SSL_CERT_FILE=" + server_->other_ca_file()},
         1,
         "TLS handshake failed: "},
        {"missing folder",
         [](json& r) { r["destination_folder"] = "Nowhere"; },
         {},
         1,
         "Destination folder not found: Nowhere"},
        {"closed port",
         [](json& r) { r["port"] = std::to_string(free_loopback_port()); },
         {},
         1,
         "Cannot connect to localhost:"},
        {"no server", [](json& r) { r["server"] = ""; }, {}, 2, "Invalid request: empty key server"},
        {"server with a path", [](json& r) { r["server"] = "localhost/x"; }, {}, 2, "Invalid request: bad server"},
        {"bad port", [](json& r) { r["port"] = "70000"; }, {}, 2, "Invalid request: bad port"},
    };
    for (const Case& c : cases) {
        json request = account_request("validate-credentials", *server_);
        c.change(request);
        auto env = environment();
        env.insert(env.end(), c.env.begin(), c.env.end());
        const auto result = run_request(request, env);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.name << ": " << result.out;
        const json answer = json::parse(result.out);
        if (c.error_start.empty()) {
            // The success answer is compared whole, so any extra key would fail it.
            EXPECT_EQ(answer, json::parse(R"({"Success":true,"Message":"Credentials are valid"})")) << c.name;
        } else {
            EXPECT_TRUE(answer.value("Error", "").starts_with(c.error_start)) << c.name << ": " << result.out;
            EXPECT_EQ(answer.value("error", ""), answer.value("Error", "")) << c.name;
        }
    }
}

TEST(SendRequestWithoutTls, a_lost_answer_is_looked_up_before_a_resend_and_three_losses_stop_the_run) {
    DovecotTestServer plain(false);
    ScratchFolder state;
    // A plain server needs no CA, so only the state folder is set.
    const std::vector<std::string> env = {"APPDATA=" + state.path().string()};
    const fs::path inbox = plain.log_file().parent_path() / "mail" / DovecotTestServer::USER;
    {
        // The proxy drops the connection where the server's answer to the first APPEND would come.
        // The message is stored, but the engine sees no OK, reconnects (hence two or more
        // connections) and looks the message up before any resend.
        CuttingProxy proxy(plain.plain_port(), CuttingProxy::Cut::first_append_answer);
        json request = send_request(plain, ATTACHMENT_CALENDAR, false);
        request["server"] = "127.0.0.1";
        request["port"] = std::to_string(proxy.port());
        const auto sent = run_request(request, env);
        ASSERT_EQ(sent.exit_code, 0) << sent.out << sent.err;
        EXPECT_EQ(proxy.cuts(), 1);
        EXPECT_GE(proxy.connections(), 2);
        EXPECT_EQ(json::parse(sent.out)["Sent"], 1);
        // Found by its Message-ID on the new connection, so it was not sent twice.
        EXPECT_EQ(read_mail("maildir", inbox).size(), 1U);
    }
    {
        // Here every APPEND is cut, starting at item 10 of the holidays calendar.
        CuttingProxy proxy(plain.plain_port(), CuttingProxy::Cut::every_append);
        json request = send_request(plain, HOLIDAYS, false);
        request["server"] = "127.0.0.1";
        request["port"] = std::to_string(proxy.port());
        request["resume_offset"] = 10;
        const auto sent = run_request(request, env);
        EXPECT_EQ(sent.exit_code, 1) << sent.out;
        // Three losses at item 10 end the run. Nothing is sent, and the error names the
        // connection.
        EXPECT_EQ(proxy.cuts(), 3);
        const json answer = json::parse(sent.out);
        EXPECT_EQ(answer["Sent"], 0);
        EXPECT_TRUE(answer["Error"].get<std::string>().starts_with("Connection to 127.0.0.1:")) << sent.out;
        EXPECT_EQ(progress_lines(sent.err), (std::vector<std::string>{"PROGRESS:10:152:Starting"}));
        // The inbox still holds only the first block's message, so none of the cut attempts stored
        // anything.
        EXPECT_EQ(read_mail("maildir", inbox).size(), 1U);
    }
}

// A calendar of one event, named by X-WR-CALNAME.
std::string named_calendar(const std::string& name) {
    // The UID and dates are fixed, so every call gives the same event; only the calendar name, and
    // with it the folder, changes.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Calyvex tests//EN\r\nX-WR-CALNAME:" + name +
           "\r\nBEGIN:VEVENT\r\nUID:named-1\r\nDTSTAMP:20240101T090000Z\r\nDTSTART:20240102T100000Z\r\n"
           "SUMMARY:Planning\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(SendRequestWithoutTls, a_calendar_name_becomes_one_folder_level_and_a_refused_name_falls_back_to_the_folder) {
    // Dovecot's delimiter here is '.'; a '/' in a name is one of its paths.
    DovecotTestServer plain(false);
    ScratchFolder state;
    const std::vector<std::string> env = {"APPDATA=" + state.path().string()};
    const fs::path mail = plain.log_file().parent_path() / "mail" / DovecotTestServer::USER;
    struct Case {
        std::string name;
        std::string folder;  // as the maildir holds it, "" for INBOX itself
        std::string note;    // the start of the one entry of Errors, "" for none
    };
    // '/' and '.' become '_', so each name stays one level below INBOX. The non-ASCII letter and
    // '&' appear in IMAP's encoded mailbox-name form. The 300-character name exceeds what a file
    // name may be.
    const std::vector<Case> cases = {
        {"Work/Home", "INBOX.Work_Home", ""},
        {"Team.Plans", "INBOX.Team_Plans", ""},
        {"Café & Co", "INBOX.Caf&AOk- &- Co", ""},
        // Longer than a file name may be: Dovecot refuses it, and the item goes to the folder the request named.
        {std::string(300, 'n'), "", "Cannot create folder INBOX." + std::string(300, 'n') + ": "},
    };
    // Counts the messages expected in INBOX itself: two per fallback case, one from each round.
    std::size_t inbox_expected = 0;
    for (const auto& c : cases) {
        json request = send_request(plain, ATTACHMENT_CALENDAR, false);
        request["pst_file_path"] = state.write("named.ics", named_calendar(c.name));
        request["preserve_structure"] = true;
        // Twice: a resumed or repeated send must find the same folder.
        for (int round = 0; round < 2; ++round) {
            const auto sent = run_request(request, env);
            ASSERT_EQ(sent.exit_code, 0) << c.name << ": " << sent.out << sent.err;
            const json answer = json::parse(sent.out);
            EXPECT_EQ(answer["Sent"], 1) << c.name;
            if (c.note.empty()) {
                EXPECT_TRUE(answer["Errors"].empty()) << c.name << ": " << sent.out;
            } else {
                ASSERT_EQ(answer["Errors"].size(), 1U) << c.name << ": " << sent.out;
                EXPECT_TRUE(answer["Errors"][0].get<std::string>().starts_with(c.note)) << sent.out;
                // The note ends by naming where the item went instead.
                EXPECT_TRUE(answer["Errors"][0].get<std::string>().ends_with("; sent into INBOX")) << sent.out;
            }
        }
        if (c.folder.empty()) {
            inbox_expected += 2;
        } else {
            // Two rounds leave two messages in one folder, so the second run found the folder and
            // did not make another.
            EXPECT_EQ(read_mail("maildir", mail / ("." + c.folder)).size(), 2U) << c.name;
        }
    }
    // Only the long-name case falls back, so INBOX holds 2 of this test's own fresh server.
    EXPECT_EQ(read_mail("maildir", mail).size(), inbox_expected);
    // No level was opened by a name: every folder is a direct child of INBOX.
    std::vector<std::string> folders;
    // In this layout, folders are the dot-prefixed subdirectories; the refused name left none
    // behind.
    for (const auto& entry : fs::directory_iterator(mail)) {
        if (entry.is_directory() && entry.path().filename().string().starts_with(".")) {
            folders.push_back(entry.path().filename().string());
        }
    }
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{".INBOX.Caf&AOk- &- Co", ".INBOX.Team_Plans", ".INBOX.Work_Home"}));
}

TEST(SendRequestWithoutTls, credentials_with_control_characters_are_refused_before_any_connection) {
    // No SASL on offer, so a client signs in with the LOGIN command, where a raw line break would end the command.
    DovecotTestServer plain(false, "dovecot-marker-password", {.offers_sasl = false});
    ScratchFolder state;
    const std::vector<std::string> env = {"APPDATA=" + state.path().string()};
    // The folder a successful send creates. The injected DELETE names it, so its one message
    // surviving at the end shows that no injected command ran.
    const fs::path kept =
        plain.log_file().parent_path() / "mail" / DovecotTestServer::USER / ".INBOX.issue_1549_binary_attachment";
    // A clean send first creates the folder and stores its one message. Later refused sends reuse
    // this request.
    json clean = send_request(plain, ATTACHMENT_CALENDAR, false);
    clean["preserve_structure"] = true;
    const auto first = run_request(clean, env);
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    ASSERT_EQ(read_mail("maildir", kept).size(), 1U);

    // Each line after the first would be a command of its own: a sign-in with the real password, then a DELETE.
    const std::string injected =
        "\r\nA998 LOGIN alice dovecot-marker-password\r\nA999 DELETE "
        "INBOX.issue_1549_binary_attachment\r\nA997 NOOP";
    struct Case {
        const char* name;
        const char* key;
        std::string value;
    };
    // The cases cover CR LF in either key, LF alone, NUL, another C0 character, DEL, and a control
    // character in the OAuth token. The NUL case's length of 33 (23 + 1 + 9) keeps the NUL and its
    // tail inside the string.
    const std::vector<Case> cases = {
        {"CR LF in the password", "password", "wrong" + injected},
        {"CR LF in the user name", "username", "alice" + injected},
        {"LF alone", "password", "wrong\nA999 DELETE INBOX.issue_1549_binary_attachment"},
        // libcurl takes C strings: the password would be cut at the NUL and sign in as if it were the real one.
        {"NUL", "password", std::string("dovecot-marker-password\0-and-more", 33)},
        {"other control character", "password", "dovecot-marker-password\x01"},
        {"DEL", "username", "alice\x7f"},
        {"control character in the token", "oauth_token",
         "token\x01"
         "auth=Bearer other"},
    };
    for (const char* command : {"validate-credentials", "send"}) {
        for (const auto& c : cases) {
            // Both commands read the account alike; the send is tried with the first case only.
            if (std::string(command) == "send" && &c != &cases.front()) {
                break;
            }
            // The send case starts from the clean request, so had it not been refused it would
            // have delivered into the kept folder.
            json request = std::string(command) == "send" ? clean : account_request(command, plain, false);
            request[c.key] = c.value;
            // use_oauth is set only for the token case, so that the token is the key read.
            request["use_oauth"] = std::string(c.key) == "oauth_token";
            const auto refused = run_request(request, env);
            // Code 2 is the invalid-request answer, given before any connection.
            EXPECT_EQ(refused.exit_code, 2) << command << ", " << c.name << ": " << refused.out;
            const json answer = json::parse(refused.out);
            EXPECT_EQ(answer.value("Error", ""), "Invalid request: control character in key " + std::string(c.key))
                << command << ", " << c.name;
            // Neither the injected command's tag nor the real password is echoed on stdout or
            // stderr.
            for (const std::string& output : {refused.out, refused.err}) {
                EXPECT_EQ(output.find("A999"), std::string::npos) << command << ", " << c.name;
                EXPECT_EQ(output.find("dovecot-marker-password"), std::string::npos) << command << ", " << c.name;
            }
        }
    }
    EXPECT_EQ(read_mail("maildir", kept).size(), 1U);
    // A password with non-ASCII letters is no control character and still signs in.
    DovecotTestServer accented(false, "pässwörd-ünïcode", {.offers_sasl = false});
    const auto validated = run_request(account_request("validate-credentials", accented, false), env);
    EXPECT_EQ(validated.exit_code, 0) << validated.out;
}

TEST(SendRequestWithoutTls, a_plain_server_elsewhere_gets_no_password_and_a_silent_one_times_out) {
    DovecotTestServer plain(false);
    ScratchFolder state;
    const std::vector<std::string> env = {"APPDATA=" + state.path().string()};
    // The zeroed buffer and the size minus one keep the name NUL-terminated even if gethostname
    // truncates it.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    json request = account_request("validate-credentials", plain, false);
    // The machine's own name rather than a loopback name: the engine treats it as elsewhere and,
    // as the server offers no TLS, refuses before sending the password.
    request["server"] = host;
    const auto refused = run_request(request, env);
    const json refused_answer = json::parse(refused.out);
    // If the name does not reach the server, this check cannot be made, so the test skips.
    if (refused_answer.value("Error", "").starts_with("Cannot connect")) {
        GTEST_SKIP() << "this machine's name does not reach loopback";
    }
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused_answer["Error"], "Server offers no TLS; refusing to send credentials in clear");

    SilentServer silent;
    request["server"] = "127.0.0.1";
    request["port"] = std::to_string(silent.port());
    const auto started = std::chrono::steady_clock::now();
    const auto timed_out = run_request(request, env);
    // The engine must give up on the silent server in under 40 seconds, with its own timeout
    // error.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
    EXPECT_EQ(timed_out.exit_code, 1);
    EXPECT_EQ(json::parse(timed_out.out)["Error"], "Timed out waiting for 127.0.0.1");
}

TEST_F(SendRequest, local_folders_get_mboxrd_messages_unless_the_profile_is_in_use) {
    const fs::path profile = state_.path() / ".thunderbird" / "abc.default";
    fs::create_directories(profile);
    state_.write(".thunderbird/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\nDefault=1\n");
    json validate = account_request("validate-credentials", *server_);
    for (const char* key : {"password", "port", "server", "username"}) {
        validate[key] = "";
    }
    validate["use_ssl"] = false;
    validate["email_service"] = "thunderbird";
    const auto found = run(validate);
    EXPECT_EQ(found.exit_code, 0) << found.out;
    // Validation for local folders contacts no server; it answers with the profile it found under
    // HOME.
    EXPECT_EQ(json::parse(found.out), (json{{"Success", true}, {"ProfilePath", profile.string()}}));

    // The send request starts from the validation request and adds only the keys it lacks, so the
    // blanked account keys stay blank.
    json request = validate;
    request["command"] = "send";
    const json send_keys = send_request(*server_, HOLIDAYS);
    for (const auto& [key, value] : send_keys.items()) {
        if (!request.contains(key)) {
            request[key] = value;
        }
    }
    request["preserve_structure"] = true;
    // With duplicates removed, Sent and TotalMessages equal what arrived, which may be fewer than
    // 152 but not none.
    request["remove_duplicates"] = true;
    const auto sent = run(request);
    ASSERT_EQ(sent.exit_code, 0) << sent.out << sent.err;
    const json answer = json::parse(sent.out);
    const fs::path mailbox = profile / "Mail" / "Local Folders" / "Inbox.sbd" / "EstoniaHolidays";
    const json arrived = read_mail("mbox", mailbox);
    EXPECT_EQ(answer["Sent"], arrived.size());
    EXPECT_EQ(answer["TotalMessages"], arrived.size());
    // Duplicates were removed first: the holidays file repeats some events.
    EXPECT_LE(arrived.size(), 152U);
    EXPECT_GT(arrived.size(), 0U);

    // A lock symlink in the profile makes the engine treat the profile as in use and refuse the
    // send.
    ASSERT_EQ(symlink("127.0.0.1:+4242", (profile / "lock").c_str()), 0);
    const auto refused = run(request);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(json::parse(refused.out)["Error"], "Thunderbird is running; close it before sending");
    // The refused send left the mailbox as it was.
    EXPECT_EQ(read_mail("mbox", mailbox).size(), arrived.size());
}

TEST_F(SendRequest, marker_secrets_appear_in_no_command_line_stream_log_or_checkpoint) {
    const std::string markers[] = {"marker-client-secret-1", "marker-oauth-token-2", "marker-refresh-token-3"};
    const fs::path pause = state_.path() / "pst_pause_secret";
    state_.write("pst_pause_secret", "");
    json request = send_request(*server_, ATTACHMENT_CALENDAR);
    request["client_secret"] = markers[0];
    request["oauth_token"] = markers[1];
    request["refresh_token"] = markers[2];
    request["pause_file"] = pause.string();
    request["destination_folder"] = "INBOX.Secret";
    request["preserve_structure"] = true;
    int looks = 0;
    // The run is held by its pause file while the process list is sampled, every 5 ms for about a second, then let go.
    constexpr int LOOKS_WHILE_PAUSED = 200;
    const auto sent = run(request, WatchProcesses::yes, [&](const ChildRun& so_far) {
        // The pause file goes on the 200th call after Paused. Calls go on counting after that, so
        // looks ends at 200 or more.
        if (so_far.err.find(":Paused") != std::string::npos && ++looks == LOOKS_WHILE_PAUSED) {
            fs::remove(pause);
        }
    });
    ASSERT_EQ(sent.exit_code, 0) << sent.out << sent.err;
    EXPECT_GE(looks, LOOKS_WHILE_PAUSED);
    // The engine was seen on a process list at least once, so an absence of secrets on command
    // lines means something.
    EXPECT_TRUE(sent.seen_on_a_command_line("--json -")) << "the engine was never seen running";
    std::string written;
    // Gathers every file the run wrote under the scratch folder, its log and checkpoints included.
    for (const auto& entry : fs::recursive_directory_iterator(state_.path())) {
        if (entry.is_regular_file()) {
            written += read_file(entry.path());
        }
    }
    // The log's request line must be there, or an empty search would prove nothing.
    EXPECT_NE(written.find("Request send"), std::string::npos) << "the engine's log was not where it was looked for";
    // The server password is checked as well as the three marker secrets.
    for (const std::string& secret : {markers[0], markers[1], markers[2], server_->password()}) {
        EXPECT_FALSE(sent.seen_on_a_command_line(secret)) << secret;
        EXPECT_EQ(sent.out.find(secret), std::string::npos) << secret;
        EXPECT_EQ(sent.err.find(secret), std::string::npos) << secret;
        EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine::testing
