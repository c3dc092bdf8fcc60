// The engine program's command-line behaviour, run as the shell runs it: a child process with its two streams read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "calendar-engine/test_support.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine {
namespace {

using nlohmann::json;
using testing::crlf;
using testing::run_program;
using testing::ScratchFolder;

// Runs the engine binary as a child process, with APPDATA pointed into this test's own scratch
// folder so its log files are kept apart from other runs.
class EngineCli : public ::testing::Test {
  protected:
    // close_stderr_early is passed through to run_program; only the closed-stderr test sets it.
    testing::ChildRun run(const std::vector<std::string>& arguments, bool close_stderr_early = false) {
        return run_program(testing::engine_path(), arguments,
                           {.extra_env = {"APPDATA=" + (scratch_.path() / "appdata").string()},
                            .close_stderr_early = close_stderr_early});
    }
    std::string file(const std::string& name, const std::string& bytes) { return scratch_.write(name, bytes); }

    // The one stdout line as JSON, after checking the stream rules every run obeys.
    static json answer_of(const testing::ChildRun& run) {
        EXPECT_TRUE(platform::is_valid_utf8(run.out));
        EXPECT_TRUE(platform::is_valid_utf8(run.err));
        EXPECT_FALSE(run.out.starts_with("\xEF\xBB\xBF"));
        EXPECT_TRUE(run.out.ends_with("\n"));
        // The first LF must also be the last character, so stdout holds exactly one line.
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "stdout holds more than one line";
        return json::parse(run.out);
    }

    ScratchFolder scratch_;
};

// Lines end in CRLF. One calendar named Work holds one VEVENT and one VTODO, so both component
// kinds count towards ContentCount 2.
const std::string TWO_EVENTS =
    crlf({"BEGIN:VCALENDAR", "X-WR-CALNAME:Work", "BEGIN:VEVENT", "UID:one", "SUMMARY:First", "END:VEVENT",
          "BEGIN:VTODO", "UID:two", "SUMMARY:Second", "END:VTODO", "END:VCALENDAR"});

TEST_F(EngineCli, wrong_command_lines_are_usage_errors_with_exit_code_two) {
    const std::string path = file("a.ics", TWO_EVENTS);
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
        std::vector<std::string> keys;  // the record answered, in key order
    };
    // A usage error that names no known command answers this generic failure record. One that
    // names a known command answers that command's own empty record with Error set, as the key
    // lists show.
    const std::vector<std::string> failure_keys{"Success", "Error", "error"};
    const Case cases[] = {
        {{}, "Usage: calyvexEngine <command> \xE2\x80\xA6", failure_keys},
        {{"Explore", path}, "Usage: calyvexEngine <command> \xE2\x80\xA6", failure_keys},
        {{"--explore", path}, "Usage: calyvexEngine <command> \xE2\x80\xA6", failure_keys},
        {{"explore"}, "Usage: calyvexEngine explore <file>", {"Folders", "TotalItems", "CalendarCount", "Error"}},
        {{"explore", path, "extra"},
         "Usage: calyvexEngine explore <file>",
         {"Folders", "TotalItems", "CalendarCount", "Error"}},
        {{"extract", path}, "Usage: calyvexEngine extract <file> <folderId>", {"Messages", "TotalMessages", "Error"}},
        {{"extract-attachment", path, "x"},
         "Usage: calyvexEngine extract-attachment <file> <itemId> <index>",
         {"Content", "MediaType", "FileName", "Size", "Error"}},
    };
    for (const auto& c : cases) {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exit_code, 2) << c.error;
        const json answer = answer_of(result);
        EXPECT_EQ(answer["Error"], c.error);
        // nlohmann::json sorts keys, so the order is checked on the text itself.
        std::size_t at = 0;
        for (const auto& key : c.keys) {
            const std::size_t found = result.out.find("\"" + key + "\":", at);
            EXPECT_NE(found, std::string::npos) << key << " out of order in " << result.out;
            at = found;
        }
        // Every usage error is also written to stderr as one LF-ended line with the same text.
        EXPECT_EQ(result.err, c.error + "\n");
    }
}

TEST_F(EngineCli, help_lists_every_command_the_formats_and_the_option_flags) {
    const auto result = run({"--help"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // Each fragment must occur somewhere in stdout; the fragments are checked for presence, not
    // for order.
    for (const std::string line : {
             "  calyvexEngine explore <file>\n",
             "  calyvexEngine extract-attachment <file> <itemId> <index>\n",
             "  calyvexEngine convert <file> <FORMAT> <outDir> <itemId>|all --pause-file <path> [<--flag> "
             "<value>]\xE2\x80\xA6\n",
             "  calyvexEngine merge <outFile> [<--flag> <value>]\xE2\x80\xA6 -- [<input>\xE2\x80\xA6]\n",
             "  calyvexEngine --service\n",
             "or all for every item of the file",
             "Formats of convert: PST ",
             " PNG",
             "  --include-attachments\n",
             "  --start-date\n",
         }) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << " not in\n" << result.out;
    }
}

TEST_F(EngineCli, explore_answers_one_folder_with_its_exact_count) {
    const auto result = run({"explore", file("a.ics", TWO_EVENTS)});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    // The exact text pins the key order and the one folder with Id "0", whose ContentCount counts
    // the VEVENT and the VTODO alike.
    EXPECT_EQ(result.out,
              "{\"Folders\":[{\"Id\":\"0\",\"DisplayName\":\"Work\",\"ContentCount\":2,\"HasSubFolders\":false,"
              "\"SubFolders\":[]}],\"TotalItems\":2,\"CalendarCount\":1}\n");
}

TEST_F(EngineCli, unreadable_files_fail_with_their_reason) {
    const std::string missing = (scratch_.path() / "missing.ics").string();
    const std::string not_calendar = file("notes.ics", "hello\nworld\n");
    const std::string empty = file("empty.ics", "");
    // What is not a regular file is refused at once: a FIFO without a writer, or a device that never ends, would
    // otherwise hold the run for good.
    const std::string fifo = (scratch_.path() / "fifo.ics").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = (scratch_.path() / "zero.ics").string();
    // The symlink is followed to a character device, so it must be refused as not a regular file
    // instead of being read without end.
    std::filesystem::create_symlink("/dev/zero", device);
    // A directory whose name ends in .ics shows that the extension alone does not make a path
    // readable.
    const std::string folder = (scratch_.path() / ".ics").string();
    std::filesystem::create_directory(folder);
    const std::pair<std::string, std::string> cases[] = {
        {missing, "Cannot open calendar file: No such file or directory"},
        {scratch_.path().string(), "Cannot open calendar file: Is a directory"},
        {folder, "Cannot open calendar file: Is a directory"},
        {fifo, "Cannot open calendar file: Not a regular file"},
        {device, "Cannot open calendar file: Not a regular file"},
        {not_calendar, "Not an iCalendar file (no BEGIN:VCALENDAR)"},
        {empty, "Not an iCalendar file (no BEGIN:VCALENDAR)"},
    };
    // Every unreadable path goes through all four commands. Each exits 1 with the same reason in
    // its Error field; explore also writes that reason to stderr.
    for (const auto& [path, error] : cases) {
        const auto explore = run({"explore", path});
        EXPECT_EQ(explore.exit_code, 1) << path;
        EXPECT_EQ(answer_of(explore),
                  json::parse(R"({"Folders":[],"TotalItems":0,"CalendarCount":0,"Error":")" + error + "\"}"));
        EXPECT_EQ(explore.err, error + "\n");

        const auto extract = run({"extract", path, "0"});
        EXPECT_EQ(extract.exit_code, 1) << path;
        EXPECT_EQ(answer_of(extract)["Error"], error);
        EXPECT_EQ(extract.err, "") << "extract writes only PROGRESS and ITEM lines";

        const auto attachment = run({"extract-attachment", path, "x", "0"});
        EXPECT_EQ(attachment.exit_code, 1) << path;
        EXPECT_EQ(answer_of(attachment)["Error"], error);

        const auto convert =
            run({"convert", path, "ICS", (scratch_.path() / "out").string(), "all", "--pause-file", ""});
        EXPECT_EQ(convert.exit_code, 1) << path;
        EXPECT_EQ(answer_of(convert)["Error"], error);
    }
}

TEST_F(EngineCli, extract_streams_item_lines_then_the_same_records) {
    const auto result = run({"extract", file("a.ics", TWO_EVENTS), "0"});
    EXPECT_EQ(result.exit_code, 0);
    const json answer = answer_of(result);
    ASSERT_EQ(answer["TotalMessages"], 2);
    std::vector<json> items;
    std::string last;
    std::size_t at = 0;
    // Every stderr line must end in LF and start with ITEM: or PROGRESS:, and items are collected
    // in the order they were streamed.
    while (at < result.err.size()) {
        const std::size_t end = result.err.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a stderr line without LF";
        const std::string line = result.err.substr(at, end - at);
        at = end + 1;
        ASSERT_TRUE(line.starts_with("ITEM:") || line.starts_with("PROGRESS:")) << line;
        if (line.starts_with("ITEM:")) {
            items.push_back(json::parse(line.substr(5)));
        }
        last = line;
    }
    // The last line reports both counts at 2, so the final progress report comes after the last
    // item.
    EXPECT_EQ(last, "PROGRESS:2:2:Reading items");
    ASSERT_EQ(items.size(), 2u);
    // The streamed items must equal, in order, the Messages array of the final answer.
    EXPECT_EQ(json(items), answer["Messages"]);
    EXPECT_EQ(items[0]["Subject"], "First");
    EXPECT_EQ(items[1]["ComponentType"], "VTODO");
    EXPECT_TRUE(result.err.find("ITEM:{\"Id\":") != std::string::npos);
}

TEST_F(EngineCli, extract_knows_only_folder_zero) {
    const std::string path = file("a.ics", TWO_EVENTS);
    // Only the exact text 0 names a folder. The texts 1, -0, 00 and the empty one all fail with
    // exit 1, and the folder text is echoed in the error.
    for (const std::string folder : {"1", "-0", "00", ""}) {
        const auto result = run({"extract", path, folder});
        EXPECT_EQ(result.exit_code, 1) << folder;
        EXPECT_EQ(answer_of(result),
                  json::parse(R"({"Messages":[],"TotalMessages":0,"Error":"Folder not found: )" + folder + "\"}"));
    }
}

TEST_F(EngineCli, extract_attachment_answers_the_bytes_or_the_reason) {
    // The URL attachment is not counted. The first binary value is folded across two lines and
    // must be rejoined before decoding. The second holds text that is not base64.
    const std::string path = file("att.ics", crlf({
                                                 "BEGIN:VCALENDAR",
                                                 "BEGIN:VEVENT",
                                                 "UID:with-files",
                                                 "ATTACH:https://example.com/not-counted",
                                                 "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=../../x:aGVs",
                                                 " bG8=",
                                                 "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=bad.bin:@@@@",
                                                 "END:VEVENT",
                                                 "END:VCALENDAR",
                                             }));
    const auto listed = answer_of(run({"extract", path, "0"}));
    const std::string id = listed["Messages"][0]["Id"];
    // Attachment ids are the item id, a slash and the index among counted attachments only. The
    // path-like file name comes back with no slash left, and the corrupt one lists Size 0.
    EXPECT_EQ(listed["Messages"][0]["Attachments"],
              json::parse(R"([{"Id":")" + id + R"(/0","FileName":"_.._x","Size":5},{"Id":")" + id +
                          R"(/1","FileName":"bad.bin","Size":0}])"));

    const auto ok = run({"extract-attachment", path, id, "0"});
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(ok.out, R"({"Content":"aGVsbG8=","MediaType":"application/octet-stream","FileName":"_.._x","Size":5})"
                      "\n");

    struct Failure {
        std::vector<std::string> arguments;
        int exit_code;
        std::string error;
    };
    // Exit 1 is for a well-formed request that finds nothing. Exit 2 is for index text that does
    // not parse: a leading plus or space, one above 2147483647, or an empty string. "-1" and
    // 2147483647 parse, then fail the range check.
    const Failure failures[] = {
        {{"extract-attachment", path, "0000000000000000", "0"}, 1, "Item not found"},
        {{"extract-attachment", path, "-" + id, "0"}, 1, "Item not found"},
        {{"extract-attachment", path, id, "2"}, 1, "Attachment index out of range"},
        {{"extract-attachment", path, id, "-1"}, 1, "Attachment index out of range"},
        {{"extract-attachment", path, id, "2147483647"}, 1, "Attachment index out of range"},
        {{"extract-attachment", path, id, "1"}, 1, "Attachment data is corrupt"},
        {{"extract-attachment", path, id, "+1"}, 2, "Invalid attachment index"},
        {{"extract-attachment", path, id, " 1"}, 2, "Invalid attachment index"},
        {{"extract-attachment", path, id, "2147483648"}, 2, "Invalid attachment index"},
        {{"extract-attachment", path, id, ""}, 2, "Invalid attachment index"},
    };
    for (const auto& f : failures) {
        const auto result = run(f.arguments);
        EXPECT_EQ(result.exit_code, f.exit_code) << f.arguments.back();
        EXPECT_EQ(answer_of(result),
                  json::parse(R"({"Content":"","MediaType":"","FileName":"","Size":0,"Error":")" + f.error + "\"}"));
        EXPECT_EQ(result.err, f.error + "\n");
    }
}

TEST_F(EngineCli, a_closed_stderr_ends_an_extraction_quietly_with_exit_one) {
    std::string text = "BEGIN:VCALENDAR\r\n";
    // 2000 events with 200-byte summaries produce enough ITEM output that the engine is still
    // writing after stderr has been closed.
    for (int i = 0; i < 2000; ++i) {
        text +=
            "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "\r\nSUMMARY:" + std::string(200, 'x') + "\r\nEND:VEVENT\r\n";
    }
    const auto result = run({"extract", file("many.ics", text + "END:VCALENDAR\r\n"), "0"}, true);
    EXPECT_EQ(result.exit_code, 1);
    // The run ends with exit 1 and writes no answer to stdout at all.
    EXPECT_EQ(result.out, "");
}

TEST_F(EngineCli, runs_are_logged_in_the_private_log_folder) {
    run({"explore", file("logged.ics", TWO_EVENTS)});
    // The engine creates the log folder two levels under APPDATA. Its mode must be 0700 and the
    // one log file's mode 0600.
    const auto folder = scratch_.path() / "appdata" / "Fennoway" / "logs";
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(stat(files[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string log = testing::read_file(files[0]);
    // The first line has a millisecond UTC timestamp, the pid, the command, and the INFO level,
    // then a message naming the explored file.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z pid=\d+ explore INFO )"
                                                  R"(explore .*logged\.ics\n)")))
        << log;
    EXPECT_NE(log.find(" explore INFO Explored 2 items in 1 calendars"), std::string::npos) << log;
}

}  // namespace
}  // namespace calyvex::calendar_engine
