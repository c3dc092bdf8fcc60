// merge: the selected items of several inputs, in input order, as one MBOX file.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;

// Each test gets its own scratch folder, and the engine runs as a child process with its app data
// folder inside it, so the engine's log and checkpoints stay in that folder and nothing is shared
// between tests.
class Merge : public ::testing::Test {
  protected:
    // Puts the sub-command name first, so callers pass only what follows "merge" on the command
    // line.
    testing::ChildRun merge(const std::vector<std::string>& arguments) {
        std::vector<std::string> full{"merge"};
        full.insert(full.end(), arguments.begin(), arguments.end());
        return testing::run_engine(full, scratch_.path() / "appdata");
    }
    // merge <outFile> <default pairs with overrides> -- <inputs>
    testing::ChildRun merge_with(const std::string& out_file, const std::vector<std::string>& inputs,
                                 const std::map<std::string, std::string>& overrides = {}) {
        std::vector<std::string> arguments{out_file};
        for (auto& value : testing::option_pairs(overrides)) {
            arguments.push_back(value);
        }
        arguments.push_back("--");
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        return merge(arguments);
    }
    ScratchFolder scratch_;
};

// The expected count and UIDs do not come from the engine: an independent Python script expands
// each input over the same date range and prints one UID per line.
TEST_F(Merge, three_files_in_input_order_honouring_the_date_filter) {
    const std::vector<std::string> inputs = {testing::corpus_file("ical4j/mathBirthdays.ics").string(),
                                             testing::corpus_file("python-recurring-ical-events/Germany.ics").string(),
                                             testing::testdata_file("hostile.ics")};
    const std::string start = "2008-05-01";
    const std::string end = "2024-05-02";
    std::string uids;
    std::size_t expected = 0;
    for (const auto& input : inputs) {
        auto found = testing::run_python({testing::testdata_file("expand_range.py"), input, start, end});
        ASSERT_EQ(found.exit_code, 0) << found.err;
        // Each line end becomes a comma and is counted. For example, output "a\nb\n" adds "a,b,"
        // to uids and 2 to expected, and the three inputs' lists are joined in input order.
        for (char c : found.out) {
            uids += c == '\n' ? ',' : c;
            expected += c == '\n';
        }
    }
    // The "new folder" part does not exist yet, so the merge must create the parent folder; the
    // space in its name must survive too.
    const fs::path out_file = scratch_.path() / "new folder" / "all.mbox";
    auto run = merge_with(out_file.string(), inputs,
                          {{"--date-filter-enabled", "true"}, {"--start-date", start}, {"--end-date", end}});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto answer = testing::answer_of(run);
    EXPECT_EQ(answer["MergedFile"], out_file.string());
    EXPECT_EQ(answer["TotalMessages"], expected);
    EXPECT_EQ(answer["InputFiles"], 3);
    EXPECT_EQ(answer["Message"], "Merged " + std::to_string(expected) + " items from 3 files");
    ASSERT_GT(expected, 1321u);  // every input gives some
    std::vector<std::string> check{"--uids", uids};
    // Reads the merged MBOX back against the inputs and checks it for the listed UIDs; a zero exit
    // code is the verdict.
    auto read = testing::read_back("mbox", out_file.string(), inputs, check);
    EXPECT_EQ(read.exit_code, 0) << read.out << read.err;
}

TEST_F(Merge, an_existing_output_gets_a_new_name_and_the_plain_form_takes_every_argument_as_an_input) {
    const fs::path out_file = scratch_.path() / "merged.mbox";
    { std::ofstream(out_file) << "keep"; }
    const std::string input = testing::testdata_file("hostile.ics");
    auto run = merge({out_file.string(), input, input});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto answer = testing::answer_of(run);
    EXPECT_EQ(answer["MergedFile"], (scratch_.path() / "merged (2).mbox").string());
    EXPECT_EQ(answer["TotalMessages"], 6);
    EXPECT_EQ(read_file(out_file), "keep");
    // Duplicates are removed across the inputs together.
    auto once =
        merge_with((scratch_.path() / "once.mbox").string(), {input, input}, {{"--remove-duplicate-messages", "true"}});
    EXPECT_EQ(testing::answer_of(once)["TotalMessages"], 3) << once.out;
}

// Argument and option errors exit with 2 and other failures with 1. Both the "Error" and "error"
// keys carry the text, and the output file is never created.
TEST_F(Merge, failures_carry_their_text_twice_and_unreadable_inputs_are_listed) {
    const std::string good = testing::testdata_file("hostile.ics");
    const std::string missing = (scratch_.path() / "missing.ics").string();
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string error;
    };
    const std::string out = (scratch_.path() / "out.mbox").string();
    // "{out}" alone has no inputs; "--resume" without a value leaves an odd number of option
    // words; and 30 February is not a date.
    const Case cases[] = {
        {{out, "--"}, 1, "No input files"},
        {{out}, 1, "No input files"},
        {{out, "--", missing}, 1, "No input file could be read"},
        {{out, "--resume", "--", good}, 2, "Option flags must come in pairs"},
        {{out, "--start-date", "2024-02-30", "--", good}, 2, "Invalid value for --start-date"},
    };
    for (const auto& c : cases) {
        auto run = merge(c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
        auto answer = testing::answer_of(run);
        EXPECT_FALSE(answer["Success"].get<bool>());
        EXPECT_EQ(answer["Error"], c.error);
        EXPECT_EQ(answer["error"], c.error);
        EXPECT_FALSE(fs::exists(out));
    }
    // A missing input placed before a readable one does not end the merge. InputFiles counts only
    // the readable input, and the one Errors entry begins with the missing path.
    auto partly = merge({out, "--", missing, good});
    ASSERT_EQ(partly.exit_code, 0) << partly.out;
    auto answer = testing::answer_of(partly);
    EXPECT_EQ(answer["InputFiles"], 1);
    ASSERT_EQ(answer["Errors"].size(), 1u);
    EXPECT_TRUE(answer["Errors"][0].get<std::string>().starts_with(missing + ": Cannot open calendar file: "));
}

// The 1999 range selects none of the file's items, which counts as a success: exit 0, an empty
// MergedFile and no file on disk.
TEST_F(Merge, nothing_selected_writes_nothing) {
    const fs::path out_file = scratch_.path() / "none.mbox";
    auto run =
        merge_with(out_file.string(), {testing::testdata_file("hostile.ics")},
                   {{"--date-filter-enabled", "true"}, {"--start-date", "1999-01-01"}, {"--end-date", "1999-12-31"}});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto answer = testing::answer_of(run);
    EXPECT_TRUE(answer["Success"].get<bool>());
    EXPECT_EQ(answer["MergedFile"], "");
    EXPECT_EQ(answer["Message"], "No items matched the filters");
    EXPECT_FALSE(fs::exists(out_file));
}

// A trailing slash (so an empty file name), ".", ".." and an existing folder are each refused with
// exit 1 before anything is written.
TEST_F(Merge, an_output_path_that_names_a_folder_or_no_file_is_refused) {
    const std::string good = testing::testdata_file("hostile.ics");
    fs::create_directories(scratch_.path() / "existing");
    for (const std::string& out : {(scratch_.path() / "out").string() + "/", (scratch_.path() / ".").string(),
                                   (scratch_.path() / "..").string(), (scratch_.path() / "existing").string()}) {
        SCOPED_TRACE(out);
        auto run = merge_with(out, {good});
        EXPECT_EQ(run.exit_code, 1) << run.out;
        auto answer = testing::answer_of(run);
        EXPECT_EQ(answer["Error"], "The merged file must be a file path");
        EXPECT_EQ(answer["error"], "The merged file must be a file path");
    }
    // Nothing was written beside or into the folders named (the engine's log aside).
    std::vector<std::string> written;
    // Walks the whole scratch folder apart from app data, so any regular file the refused runs
    // created would show up here.
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.path())) {
        if (entry.is_regular_file() && !entry.path().string().starts_with((scratch_.path() / "appdata").string())) {
            written.push_back(entry.path().string());
        }
    }
    EXPECT_EQ(written, std::vector<std::string>{});
}

// A merge writes the names a convert of its stem writes into the same folder: it takes the same lock, so neither
// removes the other's temporary file, and it removes what a killed merge of the same file left.
TEST_F(Merge, a_merge_shares_the_lock_of_a_convert_of_its_name_and_clears_what_a_killed_merge_left) {
    // The input lives in its own scratch folder, so the out folder holds only what the convert and
    // the merges write.
    ScratchFolder inputs;
    const std::string input = inputs.write("x.ics", read_file(testing::testdata_file("hostile.ics")));
    const fs::path folder = scratch_.path() / "out";
    const fs::path pause = scratch_.path() / "pause";
    { std::ofstream(pause).put('\n'); }
    {
        // The convert is started with the pause file. The test reads its lines until one ends in
        // ":Paused", removes the file so it can go on, and expects it to finish with 0.
        testing::StreamingEngine convert(testing::convert_arguments(input, "mbox", folder.string(), pause.string()),
                                         scratch_.path() / "appdata");
        while (auto line = convert.next_line()) {
            if (line->ends_with(":Paused")) {
                break;
            }
        }
        // While the paused convert holds the lock, a merge whose stem is also "x" in the same
        // folder must be refused with the convert's message.
        auto refused = merge_with((folder / "x.mbox").string(), {input});
        EXPECT_EQ(refused.exit_code, 1) << refused.out;
        EXPECT_EQ(testing::answer_of(refused)["Error"], "Another conversion of x is running; wait for it to end");
        fs::remove(pause);
        EXPECT_EQ(convert.wait(), 0);
    }
    fs::remove_all(folder);

    ASSERT_TRUE(fs::exists("/usr/bin/strace")) << "scripts/setup installs strace";
    std::vector<std::string> arguments{"merge", (folder / "x.mbox").string(), "--", input};
    // strace sends SIGKILL to the engine at its first renameat2 or link call, and its own output
    // goes to /dev/null.
    auto killed = testing::run_engine_under_strace(
        scratch_.path() / "appdata",
        {"-o", "/dev/null", "-e", "trace=renameat2,link", "-e", "inject=renameat2,link:signal=KILL:when=1"}, arguments);
    ASSERT_EQ(killed.exit_code, 128 + SIGKILL) << killed.out;
    // The killed run must leave something behind, or the cleanup that follows proves nothing.
    ASSERT_FALSE(fs::is_empty(folder)) << "the killed merge left its temporary file";
    // Runs the same merge again; arguments[0] is dropped because merge() adds "merge" itself.
    auto merged = merge(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    ASSERT_EQ(merged.exit_code, 0) << merged.out;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Only the final name remains: the leftover was removed, and no "(2)" name was chosen.
    EXPECT_EQ(names, std::vector<std::string>{"x.mbox"});
}

}  // namespace
}  // namespace calyvex::calendar_engine
