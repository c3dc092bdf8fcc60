// Kill safety, resume and pause: a run may be killed at any instant and continued later with the same result.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;

// The files of an output, by path relative to the output folder; hidden temporary files left out.
std::map<std::string, std::string> visible_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) {
            files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
        }
    }
    return files;
}

// current of a "PROGRESS:<current>:<total>:<message>" line, -1 for anything else.
int progress_current(const std::string& line) {
    if (!line.starts_with("PROGRESS:")) {
        return -1;
    }
    return std::atoi(line.c_str() + 9);
}

class ConvertResume : public ::testing::Test {
  protected:
    fs::path appdata() const { return scratch_.path() / "appdata"; }
    fs::path checkpoint_of(const std::string& stem) const {
        return appdata() / "Fennoway" / "checkpoints" / (stem + "_checkpoint.json");
    }
    testing::ChildRun convert(const std::string& input, const std::string& format, const fs::path& out_dir,
                              const std::map<std::string, std::string>& overrides = {}) {
        return testing::run_engine(testing::convert_arguments(input, format, out_dir.string(), "", overrides),
                                   appdata());
    }
    ScratchFolder scratch_;
};

struct KillCase {
    std::string file;
    std::string format;
    std::map<std::string, std::string> options = {};
    // A format that cannot be continued (its end refers back to all it holds) is made again from the first item.
    bool restarts = false;
    std::string name = format;
};

void PrintTo(const KillCase& c, std::ostream* out) {
    *out << c.file << " as " << c.name;
}

class KillAndResume : public ConvertResume, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillAndResume,
       a_killed_run_leaves_no_partial_file_under_a_final_name_and_its_resume_equals_an_uninterrupted_run) {
    const std::string input = testing::corpus_file(GetParam().file).string();
    const std::string format = GetParam().format;
    const auto& options = GetParam().options;
    const std::string stem = fs::path(input).stem().string();

    const fs::path reference = scratch_.path() / "reference";
    auto whole = convert(input, format, reference, options);
    ASSERT_EQ(whole.exit_code, 0) << whole.out;
    const int total = testing::answer_of(whole)["TotalItems"].get<int>();
    const auto expected = visible_files(reference);
    EXPECT_FALSE(fs::exists(checkpoint_of(stem))) << "a completed run deletes its checkpoint";

    std::mt19937 random{std::random_device{}()};
    const int kill_at = std::uniform_int_distribution<int>(1, total / 2)(random);
    SCOPED_TRACE("killed at item " + std::to_string(kill_at) + " of " + std::to_string(total));
    const fs::path out_dir = scratch_.path() / "killed";
    {
        testing::StreamingEngine run(testing::convert_arguments(input, format, out_dir.string(), "", options),
                                     appdata());
        while (auto line = run.next_line()) {
            if (progress_current(*line) >= kill_at) {
                break;
            }
        }
        run.kill_now();
    }
    // Whatever carries a final name is complete: the same bytes as the uninterrupted run's file of that name.
    const auto after_kill = visible_files(out_dir);
    EXPECT_LT(after_kill.size(), expected.size());
    for (const auto& [name, bytes] : after_kill) {
        ASSERT_TRUE(expected.contains(name)) << name;
        EXPECT_EQ(bytes, expected.at(name)) << name;
    }
    ASSERT_TRUE(fs::exists(checkpoint_of(stem)));
    struct stat info {};
    ASSERT_EQ(stat(checkpoint_of(stem).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto resume_options = options;
    resume_options["--resume"] = "true";
    auto resumed = convert(input, format, out_dir, resume_options);
    ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
    auto answer = testing::answer_of(resumed);
    EXPECT_EQ(answer["Resumed"].get<bool>(), !GetParam().restarts) << resumed.out;
    EXPECT_NE(answer["Message"].get<std::string>().find(
                  GetParam().restarts ? "cannot be continued; converted from the start" : "(resumed from item "),
              std::string::npos)
        << resumed.out;
    EXPECT_EQ(answer["TotalConverted"], total);
    EXPECT_EQ(answer["ConvertedFiles"].size(), testing::answer_of(whole)["ConvertedFiles"].size());
    EXPECT_TRUE(visible_files(out_dir) == expected) << "the resumed output differs from the uninterrupted one";
    EXPECT_FALSE(fs::exists(checkpoint_of(stem)));
}

INSTANTIATE_TEST_SUITE_P(Formats, KillAndResume,
                         ::testing::Values(KillCase{"python-recurring-ical-events/issue42.ics", "mbox"},
                                           KillCase{"python-recurring-ical-events/issue42.ics", "csv"},
                                           KillCase{"python-recurring-ical-events/Germany.ics", "eml"},
                                           KillCase{"python-recurring-ical-events/Germany.ics", "html"},
                                           KillCase{"python-recurring-ical-events/Germany.ics", "pdf"},
                                           KillCase{"python-recurring-ical-events/Germany.ics", "png"},
                                           KillCase{"python-recurring-ical-events/Germany.ics", "msg"},
                                           KillCase{"python-recurring-ical-events/issue42.ics", "pst", {}, true},
                                           KillCase{"python-recurring-ical-events/issue42.ics",
                                                    "pst",
                                                    {{"--split-resultant-pst", "true"}, {"--max-pst-size", "1"}},
                                                    true,
                                                    "pst_split"}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

TEST_F(ConvertResume, a_first_run_killed_after_its_first_checkpoint_resumes_where_it_stopped) {
    // No run has made the checkpoint folder yet: the record of finished files must still reach the disk.
    const std::string input = testing::corpus_file("python-recurring-ical-events/issue42.ics").string();
    const fs::path out_dir = scratch_.path() / "out";
    {
        testing::StreamingEngine run(testing::convert_arguments(input, "eml", out_dir.string()), appdata());
        while (run.next_line()) {
            if (fs::exists(checkpoint_of("issue42"))) {
                break;
            }
        }
        run.kill_now();
    }
    ASSERT_TRUE(fs::exists(checkpoint_of("issue42")));
    auto resumed = convert(input, "eml", out_dir, {{"--resume", "true"}});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
    auto answer = testing::answer_of(resumed);
    EXPECT_TRUE(answer["Resumed"].get<bool>()) << answer["Message"];
    for (const auto& [name, bytes] : visible_files(out_dir)) {
        EXPECT_EQ(name.find(" (2)"), std::string::npos) << "a finished item was written twice: " << name;
    }
}

// Hidden files an output folder holds: temporary files that never got a final name.
std::vector<std::string> hidden_files(const fs::path& folder) {
    std::vector<std::string> found;
    if (!fs::exists(folder)) {
        return found;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".")) {
            found.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    return found;
}

struct RepeatedKillCase {
    std::string kind;
    std::string format;
};

void PrintTo(const RepeatedKillCase& c, std::ostream* out) {
    *out << c.kind;
}

class RepeatedKills : public ConvertResume, public ::testing::WithParamInterface<RepeatedKillCase> {};

// Twenty kills at random instants of a run that is resumed each time, the resumes killed as well: after every kill
// each final name holds a complete file, and the run that finally completes leaves exactly the uninterrupted output,
// no temporary file and no checkpoint behind. A run that completes before its kill starts the next chain afresh.
TEST_P(RepeatedKills, every_kill_leaves_only_complete_files_and_the_resumed_output_equals_an_uninterrupted_run) {
    const std::string input = testing::corpus_file("python-recurring-ical-events/issue42.ics").string();
    const std::string format = GetParam().format;
    const fs::path reference = scratch_.path() / "reference";
    const auto started = std::chrono::steady_clock::now();
    auto whole = convert(input, format, reference);
    const auto whole_time =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(whole.exit_code, 0) << whole.out;
    const auto expected = visible_files(reference);
    const fs::path checkpoints = appdata() / "Fennoway" / "checkpoints";

    std::mt19937 random{std::random_device{}()};
    // Most kills land inside the run; a few right at its start.
    std::uniform_int_distribution<long> delay(0, std::max<long>(1000, whole_time.count() / 6));
    int kills = 0;
    int chain = 0;
    while (kills < 20) {
        const fs::path out_dir = scratch_.path() / ("chain" + std::to_string(chain));
        bool completed = false;
        while (kills < 20 && !completed) {
            const long wait = delay(random);
            SCOPED_TRACE("chain " + std::to_string(chain) + ", kill " + std::to_string(kills) + " after " +
                         std::to_string(wait) + " us");
            testing::StreamingEngine run(
                testing::convert_arguments(input, format, out_dir.string(), "", {{"--resume", "true"}}), appdata());
            std::this_thread::sleep_for(std::chrono::microseconds(wait));
            completed = run.try_wait() == 0;
            if (!completed) {
                run.kill_now();
                ++kills;
                // A kill that lands after the run removed its checkpoint, while it was still answering or ending,
                // finds the work done: the next run would rightly convert afresh under a numbered name.
                completed = !fs::exists(checkpoint_of("issue42")) && visible_files(out_dir) == expected;
            }
            for (const auto& [name, bytes] : visible_files(out_dir)) {
                ASSERT_TRUE(expected.contains(name)) << name;
                ASSERT_EQ(bytes.size(), expected.at(name).size()) << "a short file under the final name " << name;
                ASSERT_TRUE(bytes == expected.at(name)) << name;
            }
        }
        if (!completed) {
            auto finished = convert(input, format, out_dir, {{"--resume", "true"}});
            ASSERT_EQ(finished.exit_code, 0) << finished.out;
            EXPECT_EQ(testing::answer_of(finished)["ConvertedFiles"].size(),
                      testing::answer_of(whole)["ConvertedFiles"].size());
        }
        EXPECT_TRUE(visible_files(out_dir) == expected) << "chain " << chain << ": the output differs";
        EXPECT_EQ(hidden_files(out_dir), std::vector<std::string>{}) << "chain " << chain;
        EXPECT_EQ(hidden_files(checkpoints), std::vector<std::string>{}) << "chain " << chain;
        EXPECT_TRUE(fs::is_empty(checkpoints)) << "a completed run leaves no checkpoint";
        ++chain;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RepeatedKills,
                         ::testing::Values(RepeatedKillCase{"single_file", "mbox"}, RepeatedKillCase{"per_item", "eml"},
                                           RepeatedKillCase{"rebuilt_file", "pst"}),
                         [](const ::testing::TestParamInfo<RepeatedKillCase>& info) { return info.param.kind; });

// A checkpoint says where a run stands, not everything it has done: it is the same size early in a long per-item
// run and late in it, so a resume of any run finds it readable.
TEST_F(ConvertResume, a_per_item_checkpoint_does_not_grow_with_the_run) {
    const std::string input = testing::corpus_file("python-recurring-ical-events/issue42.ics").string();
    const fs::path pause = scratch_.path() / "pause";
    testing::StreamingEngine run(
        testing::convert_arguments(input, "eml", (scratch_.path() / "out").string(), pause.string()), appdata());
    std::vector<std::uintmax_t> sizes;
    for (int wanted : {10, 4000}) {
        while (auto line = run.next_line()) {
            if (progress_current(*line) >= wanted) {
                break;
            }
        }
        { std::ofstream(pause).put('\n'); }
        while (auto line = run.next_line()) {
            if (line->ends_with(":Paused")) {
                break;
            }
        }
        sizes.push_back(fs::file_size(checkpoint_of("issue42")));
        auto checkpoint = nlohmann::json::parse(read_file(checkpoint_of("issue42")));
        EXPECT_EQ(checkpoint["Version"], 2);
        EXPECT_FALSE(checkpoint.contains("OutputFiles"));
        fs::remove(pause);
    }
    run.kill_now();
    ASSERT_EQ(sizes.size(), 2u);
    // Only the digits of the index and of the record's length differ.
    EXPECT_LE(sizes[1], sizes[0] + 8);
    EXPECT_LT(sizes[1], 2048u);
}

// A checkpoint of the older form, with every finished path listed in it, still resumes the run it was made by.
TEST_F(ConvertResume, a_checkpoint_of_the_older_form_still_resumes) {
    const std::string input = testing::corpus_file("python-recurring-ical-events/issue42.ics").string();
    const fs::path reference = scratch_.path() / "reference";
    ASSERT_EQ(convert(input, "eml", reference).exit_code, 0);
    const fs::path out_dir = scratch_.path() / "out";
    const fs::path pause = scratch_.path() / "pause";
    {
        testing::StreamingEngine run(testing::convert_arguments(input, "eml", out_dir.string(), pause.string()),
                                     appdata());
        while (auto line = run.next_line()) {
            if (progress_current(*line) >= 40) {
                break;
            }
        }
        { std::ofstream(pause).put('\n'); }
        while (auto line = run.next_line()) {
            if (line->ends_with(":Paused")) {
                break;
            }
        }
        run.kill_now();
    }
    // Rewritten as the older form: Version 1, the finished paths in OutputFiles, no record beside it.
    auto checkpoint = nlohmann::json::parse(read_file(checkpoint_of("issue42")));
    const fs::path record = checkpoint["FinishedFiles"]["Path"].get<std::string>();
    nlohmann::json listed = nlohmann::json::array();
    std::istringstream lines(read_file(record));
    for (std::string line; std::getline(lines, line);) {
        listed.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(listed.size(), checkpoint["NextIndex"].get<std::size_t>());
    fs::remove(record);
    nlohmann::ordered_json old;
    for (const char* key : {"InputPath", "InputSize", "InputMtime", "Format", "OutputDirectory", "OptionsHash",
                            "NextIndex", "TotalItems"}) {
        old[key] = checkpoint[key];
    }
    old["Version"] = 1;
    old["OutputFiles"] = listed;
    old["PendingFile"] = "";
    old["PartialOutput"] = nullptr;
    old["UpdatedAt"] = "2024-05-02T08:15:30.123Z";
    std::ofstream(checkpoint_of("issue42"), std::ios::trunc) << old.dump();

    auto resumed = convert(input, "eml", out_dir, {{"--resume", "true"}});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
    auto answer = testing::answer_of(resumed);
    EXPECT_TRUE(answer["Resumed"].get<bool>());
    EXPECT_EQ(answer["ConvertedFiles"].size(), 4778u);
    EXPECT_TRUE(visible_files(out_dir / "issue42") == visible_files(reference / "issue42"));
}

TEST_F(ConvertResume, a_pause_holds_the_run_until_the_pause_file_is_gone) {
    const std::string input = testing::corpus_file("python-recurring-ical-events/Germany.ics").string();
    const fs::path pause = scratch_.path() / "pst_pause_conv_1";
    { std::ofstream(pause).put('\n'); }
    testing::StreamingEngine run(
        testing::convert_arguments(input, "ics", (scratch_.path() / "out").string(), pause.string()), appdata());
    EXPECT_EQ(run.next_line(), "PROGRESS:0:159:Starting");
    EXPECT_EQ(run.next_line(), "PROGRESS:0:159:Paused");
    // Held: no line comes while the file exists, and the checkpoint already says where to go on.
    EXPECT_EQ(run.next_line(std::chrono::milliseconds(700)), std::nullopt);
    auto checkpoint = nlohmann::json::parse(read_file(checkpoint_of("Germany")));
    EXPECT_EQ(checkpoint["NextIndex"], 0);
    EXPECT_EQ(checkpoint["TotalItems"], 159);
    EXPECT_EQ(checkpoint["Format"], "ICS");
    EXPECT_EQ(checkpoint["InputPath"], input);
    EXPECT_EQ(checkpoint["PartialOutput"]["Bytes"].get<std::uint64_t>(),
              fs::file_size(checkpoint["PartialOutput"]["Path"].get<std::string>()));
    EXPECT_FALSE(fs::exists(scratch_.path() / "out" / "Germany.ics"));

    fs::remove(pause);
    EXPECT_EQ(run.next_line(), "PROGRESS:0:159:Resumed");
    std::string last;
    while (auto line = run.next_line()) {
        last = *line;
    }
    EXPECT_EQ(last, "PROGRESS:159:159:Finishing");
    EXPECT_EQ(run.wait(), 0);
    EXPECT_TRUE(fs::exists(scratch_.path() / "out" / "Germany.ics"));
    EXPECT_TRUE(fs::exists(pause) == false);
}

TEST_F(ConvertResume, a_resume_without_a_usable_checkpoint_converts_from_the_start_and_says_so) {
    ScratchFolder inputs;
    const std::string event =
        testing::crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:x", "SUMMARY:One", "END:VEVENT", "END:VCALENDAR"});
    const std::string input = inputs.write("same.ics", event);
    fs::create_directories(inputs.path() / "other");
    const std::string other = (inputs.path() / "other" / "same.ics").string();
    { std::ofstream(other) << event; }

    struct Case {
        std::string
            checkpoint_of;  // which run leaves the checkpoint: "none", "other input", "other options", "corrupt"
        std::string note;
    };
    const Case cases[] = {
        {"none", "no checkpoint found; converted from the start"},
        {"other input", "checkpoint did not match; converted from the start"},
        {"other options", "checkpoint did not match; converted from the start"},
        {"corrupt", "checkpoint did not match; converted from the start"},
    };
    for (const auto& c : cases) {
        fs::remove_all(appdata());
        const fs::path pause = scratch_.path() / "pause";
        if (c.checkpoint_of != "none") {
            // A paused run leaves its checkpoint; killing it keeps the checkpoint in place.
            { std::ofstream(pause).put('\n'); }
            const std::string from = c.checkpoint_of == "other input" ? other : input;
            std::map<std::string, std::string> options;
            if (c.checkpoint_of == "other options") {
                options["--include-attachments"] = "false";
            }
            testing::StreamingEngine run(
                testing::convert_arguments(from, "mbox", (scratch_.path() / "out").string(), pause.string(), options),
                appdata());
            while (auto line = run.next_line()) {
                if (line->ends_with(":Paused")) {
                    break;
                }
            }
            run.kill_now();
            fs::remove(pause);
            if (c.checkpoint_of == "corrupt") {
                std::ofstream(checkpoint_of("same"), std::ios::trunc) << "{\"Version\":1,";
            }
        }
        auto run = convert(input, "mbox", scratch_.path() / "out", {{"--resume", "true"}});
        ASSERT_EQ(run.exit_code, 0) << run.out;
        auto answer = testing::answer_of(run);
        EXPECT_EQ(answer["Message"], "Converted 1 item to MBOX (" + c.note + ")") << c.checkpoint_of;
        EXPECT_FALSE(answer["Resumed"].get<bool>());
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
