// Kill safety, resume and pause: a run may be killed at any instant and continued later with the same result.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "calendar-engine/base64.h"
#include "calendar-engine/commands/convert_test_support.h"
#include "calendar-engine/pipeline/checkpoint_lock.h"
#include "platform/unique_fd.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;
using testing::visible_files;
using testing::wait_until_paused;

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

// Every rename and removal a run makes, which is where a kill can change what a resume finds.
const std::string NAMING_CALLS = "rename,renameat,renameat2,link,linkat,unlink,unlinkat";

// Three items, two with a small attachment; `attachment_bytes` makes each attachment that large, so that a PST split at
// 1 MB puts every item into a part of its own.
std::string small_calendar(std::size_t attachment_bytes = 12) {
    std::string data(attachment_bytes, 'x');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    }
    const std::string base64 = encode_base64(data);
    const auto attached = [&](const std::string& name) {
        return "ATTACH;FMTTYPE=text/plain;ENCODING=BASE64;VALUE=BINARY;FILENAME=" + name + ":" + base64;
    };
    return testing::crlf({"BEGIN:VCALENDAR",
                          "X-WR-CALNAME:Small",
                          "BEGIN:VEVENT",
                          "UID:one",
                          "SUMMARY:First",
                          "DTSTART:20240502T081530Z",
                          attached("note.txt"),
                          "END:VEVENT",
                          "BEGIN:VEVENT",
                          "UID:two",
                          "SUMMARY:Second",
                          "DTSTART:20240503T081530Z",
                          "END:VEVENT",
                          "BEGIN:VEVENT",
                          "UID:three",
                          "SUMMARY:Third",
                          "DTSTART:20240504T081530Z",
                          attached("note.txt"),
                          "END:VEVENT",
                          "END:VCALENDAR"});
}

struct NamingKillCase {
    std::string name;
    std::string format;
    std::map<std::string, std::string> options = {};
    std::size_t attachment_bytes = 12;
};

void PrintTo(const NamingKillCase& c, std::ostream* out) {
    *out << c.name;
}

class KillAtEachNaming : public ConvertResume, public ::testing::WithParamInterface<NamingKillCase> {};

// The run is killed (strace injects SIGKILL) before its first rename or removal, before its second, and so on to its
// last, each time into a fresh output, and then resumed: every resume gives exactly the uninterrupted output, with no
// numbered copy, no temporary file and no checkpoint left behind. Only a kill after the checkpoint's removal is not
// resumed: the run had ended, and its output must be complete.
TEST_P(KillAtEachNaming, a_resume_after_a_kill_at_any_rename_or_removal_gives_the_uninterrupted_output) {
    ASSERT_TRUE(fs::exists("/usr/bin/strace")) << "scripts/setup installs strace";
    const NamingKillCase& c = GetParam();
    ScratchFolder inputs;
    const std::string input = inputs.write("small.ics", small_calendar(c.attachment_bytes));
    const auto arguments = [&](const fs::path& out_dir, bool resume) {
        auto options = c.options;
        options["--resume"] = resume ? "true" : "false";
        return testing::convert_arguments(input, c.format, out_dir.string(), "", options);
    };
    const auto engine_under_strace = [&](const fs::path& appdata, const std::vector<std::string>& strace_options,
                                         const std::vector<std::string>& convert) {
        std::vector<std::string> all{"-f", "-qq"};
        all.insert(all.end(), strace_options.begin(), strace_options.end());
        all.push_back(testing::engine_path());
        all.insert(all.end(), convert.begin(), convert.end());
        // The leak check of a sanitized build cannot run under a tracer; it has the untraced runs.
        std::vector<std::string> env = testing::engine_env(appdata);
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        return testing::run_program("/usr/bin/strace", all, {.extra_env = env});
    };

    const fs::path reference = scratch_.path() / "reference";
    const fs::path trace = scratch_.path() / "trace";
    auto whole =
        engine_under_strace(scratch_.path() / "reference-state", {"-o", trace.string(), "-e", "trace=" + NAMING_CALLS},
                            arguments(reference, false));
    ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
    const auto expected = visible_files(reference);
    ASSERT_FALSE(expected.empty());
    // strace counts each system call by itself: the n-th call of the run is the k-th call of its own name.
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> seen;
    std::istringstream lines(read_file(trace));
    for (std::string line; std::getline(lines, line);) {
        const auto name_at = line.find_first_not_of("0123456789 ");
        const auto open = line.find('(', name_at);
        if (line.find("resumed>") != std::string::npos || name_at == std::string::npos || open == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(name_at, open - name_at);
        calls.emplace_back(name, ++seen[name]);
    }
    ASSERT_GT(calls.size(), 2u);

    const fs::path checkpoint = fs::path("Fennoway") / "checkpoints" / "small_checkpoint.json";
    for (std::size_t n = 0; n < calls.size(); ++n) {
        const auto& [name, ordinal] = calls[n];
        SCOPED_TRACE("killed before call " + std::to_string(n + 1) + " of " + std::to_string(calls.size()) + ", " +
                     name + " #" + std::to_string(ordinal));
        const fs::path state = scratch_.path() / ("state" + std::to_string(n));
        const fs::path out_dir = scratch_.path() / ("out" + std::to_string(n));
        auto killed = engine_under_strace(state,
                                          {"-o", "/dev/null", "-e", "trace=" + name, "-e",
                                           "inject=" + name + ":signal=KILL:when=" + std::to_string(ordinal)},
                                          arguments(out_dir, false));
        // Checkpoints are also spaced in time, so a slow run may make one rename fewer than the reference and end
        // before the call the kill waits for; it must then have ended as the reference did.
        ASSERT_TRUE(killed.exit_code == 128 + SIGKILL || killed.exit_code == 0) << killed.exit_code << killed.out;
        // A run killed after it removed its checkpoint has ended: its output is complete, and nothing offers a
        // resume. Any other kill is resumed.
        const bool ended = !fs::exists(state / checkpoint) && visible_files(out_dir) == expected;
        if (!ended) {
            auto resumed = testing::run_engine(arguments(out_dir, true), state);
            ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
            EXPECT_EQ(testing::answer_of(resumed)["ConvertedFiles"].size(),
                      testing::answer_of(whole)["ConvertedFiles"].size())
                << resumed.out;
            EXPECT_TRUE(fs::is_empty(state / "Fennoway" / "checkpoints")) << "a completed run leaves no checkpoint";
        }
        const auto got = visible_files(out_dir);
        for (const auto& [file, bytes] : got) {
            EXPECT_TRUE(expected.contains(file)) << "an extra file: " << file;
        }
        EXPECT_TRUE(got == expected) << "the resumed output differs from the uninterrupted one";
        EXPECT_EQ(hidden_files(out_dir), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(state / checkpoint));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KillAtEachNaming,
    ::testing::Values(NamingKillCase{"ics", "ics"}, NamingKillCase{"csv", "csv"}, NamingKillCase{"txt", "txt"},
                      NamingKillCase{"mbox", "mbox"}, NamingKillCase{"eml", "eml"}, NamingKillCase{"emlx", "emlx"},
                      NamingKillCase{"msg", "msg"}, NamingKillCase{"html", "html"}, NamingKillCase{"pdf", "pdf"},
                      NamingKillCase{"single_pdf", "pdf", {{"--create-single-pdf-per-folder", "true"}}},
                      NamingKillCase{"png", "png"}, NamingKillCase{"pst", "pst"},
                      NamingKillCase{
                          "pst_split", "pst", {{"--split-resultant-pst", "true"}, {"--max-pst-size", "1"}}, 700 * 1024},
                      NamingKillCase{"eml_separate_attachments", "eml", {{"--save-attachments-separately", "true"}}},
                      NamingKillCase{"mbox_separate_attachments", "mbox", {{"--save-attachments-separately", "true"}}},
                      NamingKillCase{"pst_separate_attachments", "pst", {{"--save-attachments-separately", "true"}}}),
    [](const ::testing::TestParamInfo<NamingKillCase>& info) { return info.param.name; });

// Two runs of one input into one output at the same time would remove each other's temporary files: the second is
// refused while the first holds, paused, and the first completes untouched.
TEST_F(ConvertResume, a_second_run_on_the_same_checkpoint_is_refused_and_the_first_completes) {
    ScratchFolder inputs;
    const std::string input = inputs.write("small.ics", small_calendar());
    const fs::path reference = scratch_.path() / "reference";
    for (const std::string format : {"mbox", "eml"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(convert(input, format, reference).exit_code, 0);
        const fs::path out_dir = scratch_.path() / ("out-" + format);
        const fs::path pause = scratch_.path() / "pause";
        { std::ofstream(pause).put('\n'); }
        testing::StreamingEngine first(testing::convert_arguments(input, format, out_dir.string(), pause.string()),
                                       appdata());
        wait_until_paused(first);
        for (const std::string resume : {"false", "true"}) {
            auto second = convert(input, format, out_dir, {{"--resume", resume}});
            EXPECT_EQ(second.exit_code, 1) << second.out;
            EXPECT_EQ(testing::answer_of(second)["Error"],
                      "Another conversion of small is running; wait for it to end");
            EXPECT_EQ(testing::answer_of(second)["ConvertedFiles"], nlohmann::json::array());
        }
        fs::remove(pause);
        EXPECT_EQ(first.wait(), 0);
        EXPECT_TRUE(visible_files(out_dir) == visible_files(reference));
        EXPECT_TRUE(fs::is_empty(appdata() / "Fennoway" / "checkpoints"));
        // The lock went with the first run.
        EXPECT_EQ(convert(input, format, scratch_.path() / "again").exit_code, 0);
        fs::remove_all(reference);
    }
}

// A name near the file system's limit still gets a checkpoint (a shortened name), so its run resumes.
TEST_F(ConvertResume, a_run_of_a_250_byte_file_name_resumes) {
    ScratchFolder inputs;
    const std::string input = inputs.write(std::string(246, 'n') + ".ics", small_calendar());
    const fs::path reference = scratch_.path() / "reference";
    ASSERT_EQ(convert(input, "csv", reference).exit_code, 0);
    const fs::path out_dir = scratch_.path() / "out";
    const fs::path pause = scratch_.path() / "pause";
    { std::ofstream(pause).put('\n'); }
    {
        testing::StreamingEngine run(testing::convert_arguments(input, "csv", out_dir.string(), pause.string()),
                                     appdata());
        wait_until_paused(run);
        run.kill_now();
    }
    fs::remove(pause);
    ASSERT_FALSE(fs::is_empty(appdata() / "Fennoway" / "checkpoints"));
    auto resumed = convert(input, "csv", out_dir, {{"--resume", "true"}});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
    EXPECT_TRUE(testing::answer_of(resumed)["Resumed"].get<bool>()) << resumed.out;
    EXPECT_TRUE(visible_files(out_dir) == visible_files(reference));
    EXPECT_TRUE(fs::is_empty(appdata() / "Fennoway" / "checkpoints"));
}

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

// A killed run may leave its lock file with nobody holding it; the next run on the input takes it and removes it as
// it ends. Removed here, so that the chain's end finds the checkpoints folder as that next run would leave it.
void expect_no_lock_or_an_unheld_one(const fs::path& checkpoint) {
    const fs::path lock = pipeline::checkpoint_lock_path(checkpoint);
    platform::UniqueFd fd(open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        EXPECT_EQ(errno, ENOENT) << lock;
        return;
    }
    EXPECT_EQ(flock(fd.get(), LOCK_EX | LOCK_NB), 0) << "a killed run still holds " << lock;
    fs::remove(lock);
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
                if (completed) {
                    expect_no_lock_or_an_unheld_one(checkpoint_of("issue42"));
                }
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
        wait_until_paused(run);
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
        wait_until_paused(run);
        run.kill_now();
    }
    // Rewritten as the older form: Version 1, the finished paths in OutputFiles, no record beside it.
    auto checkpoint = nlohmann::json::parse(read_file(checkpoint_of("issue42")));
    const fs::path record = checkpoint["FinishedFiles"]["Path"].get<std::string>();
    nlohmann::json listed = nlohmann::json::array();
    std::istringstream lines(read_file(record));
    for (std::string line; std::getline(lines, line);) {
        // A line holds the path, then the file's identity.
        listed.push_back(nlohmann::json::parse(line)[0]);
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
        std::string checkpoint_of;  // which run leaves the checkpoint: "none", "other input", "options", "corrupt"
        std::string note;
        // The options of the run that leaves the checkpoint: each changes what MBOX writes.
        std::map<std::string, std::string> options = {};
    };
    const Case cases[] = {
        {"none", "no checkpoint found; converted from the start"},
        {"other input", "checkpoint did not match; converted from the start"},
        {"options", "checkpoint did not match; converted from the start", {{"--include-attachments", "false"}}},
        {"options", "checkpoint did not match; converted from the start", {{"--save-attachments-separately", "true"}}},
        {"options", "checkpoint did not match; converted from the start", {{"--split-by-folder", "true"}}},
        {"corrupt", "checkpoint did not match; converted from the start"},
    };
    for (const auto& c : cases) {
        fs::remove_all(appdata());
        const fs::path pause = scratch_.path() / "pause";
        if (c.checkpoint_of != "none") {
            // A paused run leaves its checkpoint; killing it keeps the checkpoint in place.
            { std::ofstream(pause).put('\n'); }
            const std::string from = c.checkpoint_of == "other input" ? other : input;
            testing::StreamingEngine run(
                testing::convert_arguments(from, "mbox", (scratch_.path() / "out").string(), pause.string(), c.options),
                appdata());
            wait_until_paused(run);
            run.kill_now();
            fs::remove(pause);
            if (c.checkpoint_of == "corrupt") {
                std::ofstream(checkpoint_of("same"), std::ios::trunc) << "{\"Version\":1,";
            }
        }
        auto run = convert(input, "mbox", scratch_.path() / "out", {{"--resume", "true"}});
        ASSERT_EQ(run.exit_code, 0) << run.out;
        auto answer = testing::answer_of(run);
        EXPECT_EQ(answer["Message"], "Converted 1 item to MBOX (" + c.note + ")")
            << c.checkpoint_of << (c.options.empty() ? "" : " " + c.options.begin()->first);
        EXPECT_FALSE(answer["Resumed"].get<bool>());
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
