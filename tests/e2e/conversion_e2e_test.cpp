#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "calendar-engine/commands/testdata/named_zones.h"
#include "platform/process.h"
#include "tests/e2e/screen_import.h"

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;

const std::string ENGINE = std::string(CALYVEX_BIN_DIR) + "/calyvexEngine";
const std::string READ_BACK = std::string(CALYVEX_SOURCE_DIR) + "/calendar-engine/commands/testdata/read_back.py";
const std::vector<std::string> FORMATS = {"ics", "csv", "html", "eml", "emlx", "mbox"};

bool single_file(const std::string& format) {
    return format == "ics" || format == "csv" || format == "mbox";
}

// Debian's own Python and its readers check an output against its inputs; answers what read_back.py printed.
std::string read_back(const std::string& format, const fs::path& output, const std::vector<fs::path>& inputs) {
    std::vector<std::string> args{"TZ=UTC", "/usr/bin/python3", READ_BACK, format, output.string()};
    for (const auto& input : inputs)
        args.push_back(input.string());
    for (const auto& input : inputs) {
        for (std::string flag : calendar_engine::testing::named_zone_flags(input.string()))
            args.push_back(std::move(flag));
    }
    auto run = platform::run_blocking({"/usr/bin/env", args, {}});
    return run ? run->stdout_bytes + run->stderr_bytes : run.error();
}

// The files of an output folder by relative path, hidden temporary files left out.
std::map<std::string, std::string> visible_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("."))
            continue;
        files[fs::relative(entry.path(), folder).string()] = read_bytes(entry.path());
    }
    return files;
}

// The engine run converting `input` right now, found by its command line; -1 when there is none.
pid_t engine_converting(const fs::path& input) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string line = read_bytes(entry.path() / "cmdline");
        std::vector<std::string> argv;
        for (std::size_t start = 0, end; start < line.size(); start = end + 1) {
            end = line.find('\0', start);
            if (end == std::string::npos)
                end = line.size();
            argv.push_back(line.substr(start, end - start));
        }
        if (argv.size() > 2 && argv[0] == ENGINE && argv[1] == "convert" && argv[2] == input.string())
            return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    }
    return -1;
}

// The process that started `pid`, from its status line.
pid_t parent_of(pid_t pid) {
    const std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may hold blanks; the fields after its closing one are plain.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = -1;
    fields >> state >> parent;
    return parent;
}

// Waits for the process behind the pidfd to end; the bound only keeps a failing test from hanging.
bool ends_within(const platform::UniqueFd& process, int timeout_ms) {
    pollfd ended{process.get(), POLLIN, 0};
    return ::poll(&ended, 1, timeout_ms) == 1;
}

constexpr const char* OUTCOME = R"JS(
  const results = document.querySelector('[data-testid=results-panel]');
  const error = document.querySelector('[data-testid=error-panel]');
  if (document.querySelector('[data-testid=progress-panel]') || (!results && !error)) return false;
  return {
    rows: [...document.querySelectorAll('[data-testid=result-row]')].map((row) => ({
      name: row.firstElementChild.textContent, success: row.dataset.success === 'true',
      outcome: row.querySelector('[data-testid=result-outcome]').textContent })),
    heading: error ? error.querySelector('h3').textContent : null,
    error: error ? error.querySelector('[data-testid=error-text]').textContent : null,
  };
)JS";

// How far the run under way has come, from the progress panel's "<current> of <total>"; -1 without a panel.
constexpr const char* PROGRESS = R"JS(
  const count = document.querySelector('[data-testid=progress-count]');
  return count ? parseInt(count.textContent, 10) : -1;
)JS";

constexpr const char* PROGRESS_REACHED = R"JS(
  const [items] = arguments;
  const count = document.querySelector('[data-testid=progress-count]');
  const now = count ? parseInt(count.textContent, 10) : -1;
  return now >= items && now;
)JS";

// Which of the elements `selector` finds lie wholly inside the window as it is, by their text (or test id). The
// engine's own intersection is asked: the screen is drawn zoomed, and the web view gives the rectangles of a zoomed
// element in its unzoomed size.
constexpr const char* IN_VIEW = R"JS(
  const [selector, done] = arguments;
  const elements = [...document.querySelectorAll(selector)];
  const shown = new Map();
  if (elements.length === 0) return done([]);
  const observer = new IntersectionObserver((entries) => {
    for (const entry of entries) shown.set(entry.target, entry.intersectionRatio > 0.99);
    if (shown.size < elements.length) return;
    observer.disconnect();
    done(elements.filter((element) => shown.get(element)).map((element) => element.dataset.testid || element.textContent));
  });
  elements.forEach((element) => observer.observe(element));
)JS";

class ConversionE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_display())
            GTEST_SKIP() << "needs a display";
    }
    // The screen's default output folder in the fixture home.
    fs::path output() const { return folders_.root() / "Desktop" / "ics-export"; }
    // Moves the last run's output aside, so that each run starts with an empty folder.
    fs::path keep_output(const std::string& name) const {
        const fs::path kept = folders_.root() / "Desktop" / name;
        fs::rename(output(), kept);
        fs::create_directories(output());
        return kept;
    }

    // Opens the Conversion screen with `files` imported.
    std::expected<WebDriverSession, std::string> open(const std::vector<fs::path>& files) {
        auto session = start_and_import(folders_, files, {{"TZ", "UTC"}});
        if (!session)
            return session;
        if (auto shown = go_to_screen(*session, "Next", "Explorer"); !shown)
            return std::unexpected(shown.error());
        if (auto shown = go_to_screen(*session, "Next", "Conversion"); !shown)
            return std::unexpected(shown.error());
        return session;
    }

    // Chooses the format's tile and starts the run with the screen's export button.
    bool start(WebDriverSession& session, const std::string& format) {
        auto started = session.wait_for(R"JS(
          const [format] = arguments;
          document.querySelector(`label[data-format=${format}]`).click();
          const button = [...document.querySelectorAll('button')].find(
            (b) => b.textContent === 'Export File' || b.textContent === 'Export All Files');
          if (!button || button.disabled || !document.querySelector('input[name=outputPath]').value) return false;
          button.click();
          return true;
        )JS",
                                        15000, Json::array({format}));
        return started.value_or(false) == true;
    }

    // Presses "Resume Conversion" once the screen offers it.
    bool press_resume(WebDriverSession& session) {
        auto offered = session.wait_for(R"JS(
          const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Resume Conversion');
          if (!button || button.disabled) return false;
          button.click();
          return true;
        )JS",
                                        15000);
        return offered.value_or(false) == true;
    }

    Json outcome(WebDriverSession& session, int timeout_ms = 180000) {
        auto done = session.wait_for(OUTCOME, timeout_ms);
        return done ? *done : Json{{"failure", done.error()}};
    }

    // Waits until the run has converted at least `items`; answers how far it has come.
    int wait_for_progress(WebDriverSession& session, int items) {
        auto reached = session.wait_for(PROGRESS_REACHED, 60000, Json::array({items}));
        return reached && reached->is_number() ? reached->get<int>() : -1;
    }

    // The texts (or test ids) of what `selector` finds in view; the window is the program's own, 1000 by 600 at first.
    Json in_view(WebDriverSession& session, const std::string& selector) {
        auto shown = session.execute_async(IN_VIEW, Json::array({selector}));
        return shown ? *shown : Json(shown.error());
    }

    // Where the outcome panel and the scrolled column stand, for a failure's message.
    std::string layout(WebDriverSession& session) {
        auto where = session.execute(R"JS(
          const rect = (element) => element && (({ top, bottom, height }) => ({ top, bottom, height }))(element.getBoundingClientRect());
          const column = document.querySelector('[data-screen=Conversion] .overflow-y-auto');
          return { viewport: innerHeight, panel: rect(document.querySelector('[data-testid=error-panel]')),
                   column: column && { ...rect(column), scrollTop: column.scrollTop, scrollHeight: column.scrollHeight } };
        )JS");
        return where ? where->dump() : where.error();
    }

    int progress(WebDriverSession& session) {
        auto now = session.execute(PROGRESS);
        return now && now->is_number() ? now->get<int>() : -1;
    }

    PrivateFolders folders_{"conversion"};
};

TEST_F(ConversionE2e, three_calendars_convert_to_each_written_format_and_read_back_as_their_items) {
    const std::vector<fs::path> calendars = {corpus_file("python-recurring-ical-events/Germany.ics"),
                                             corpus_file("node-ical/Office-2012-owa.ics"),
                                             corpus_file("python-icalendar/issue_127_categories_with_commas.ics")};
    auto session = open(calendars);
    ASSERT_TRUE(session.has_value()) << session.error();
    std::vector<fs::path> inputs;
    for (const auto& calendar : calendars)
        inputs.push_back(imported_copy(folders_, calendar));

    for (const auto& format : FORMATS) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(start(*session, format));
        const Json shown = outcome(*session);
        ASSERT_TRUE(shown.contains("rows")) << shown.dump();
        EXPECT_EQ(shown["error"], nullptr) << shown.dump();
        const fs::path kept = keep_output(format);
        if (format == "mbox") {
            // Several calendars to MBOX are merged into one mailbox, in the order they were imported.
            ASSERT_EQ(shown["rows"].size(), 1u) << shown.dump();
            const std::string name = shown["rows"][0]["name"];
            EXPECT_TRUE(name.starts_with("merged_") && name.ends_with(".mbox")) << name;
            EXPECT_EQ(read_back("mbox", kept / name, inputs).substr(0, 3), "ok ");
        } else {
            ASSERT_EQ(shown["rows"].size(), inputs.size()) << shown.dump();
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const Json& row = shown["rows"][i];
                EXPECT_EQ(row["name"], inputs[i].filename().string());
                EXPECT_EQ(row["success"], true) << row.dump();
                const std::string stem = inputs[i].stem().string();
                const fs::path file = kept / (single_file(format) ? stem + "." + format : stem);
                EXPECT_TRUE(fs::exists(file)) << file;
                // The row shows the number converted; the readers find exactly that many items.
                EXPECT_EQ(read_back(format, file, {inputs[i]}), "ok " + row["outcome"].get<std::string>() + "\n");
            }
        }
        ASSERT_TRUE(click_button(*session, "Convert More Files"));
    }
    EXPECT_TRUE(session->close().has_value());
}

// A copy of `from` whose items stand in it `copies` times, each repetition with UIDs of its own.
void write_repeated_items(const fs::path& from, const fs::path& to, int copies) {
    const std::string text = read_bytes(from);
    const std::size_t first_item = text.find("BEGIN:VEVENT");
    const std::size_t end = text.rfind("END:VCALENDAR");
    const std::string items = text.substr(first_item, end - first_item);
    std::string repeated = text.substr(0, end);
    for (int copy = 2; copy <= copies; ++copy) {
        std::string again = items;
        for (std::size_t at = 0; (at = again.find("\nUID:", at)) != std::string::npos;) {
            const std::size_t line_end = again.find_first_of("\r\n", at + 1);
            again.insert(line_end, "-" + std::to_string(copy));
            at = line_end;
        }
        repeated += again;
    }
    repeated += text.substr(end);
    std::ofstream(to, std::ios::binary) << repeated;
}

// Runs long enough to be paused and killed while under way, also on a fast, idle machine: issue42's items four times.
// A run writes its files at the pace of the file system more than of the cores: these take four seconds on a disk
// and two on a memory-backed folder with 8 cores, while a test acts on the first progress it sees, a few hundred
// items in. The calendar and its uninterrupted output are made once for the suite.
class LongConversionE2e : public ConversionE2e {
  protected:
    static void SetUpTestSuite() {
        source_.emplace("long-calendar");
        write_repeated_items(corpus_file("python-recurring-ical-events/issue42.ics"), calendar(), COPIES);
    }
    static void TearDownTestSuite() {
        uninterrupted_.reset();
        source_.reset();
    }
    // Outside the fixture home, where the detection would find it beside the imported copy.
    static fs::path calendar() { return source_->root() / "issue42.ics"; }
    fs::path input() const { return imported_copy(folders_, calendar()); }

    // The files of an uninterrupted EML run and what that run printed, by the engine run directly with an
    // application-data root of its own; made by the first test that asks.
    struct Uninterrupted {
        std::map<std::string, std::string> files;
        std::string run_output;
    };
    static const Uninterrupted& uninterrupted_eml() {
        if (!uninterrupted_) {
            const fs::path reference = source_->root() / "reference";
            auto whole =
                platform::run_blocking({"/usr/bin/env",
                                        {"TZ=UTC", "APPDATA=" + (source_->root() / "reference-appdata").string(),
                                         ENGINE, "convert", calendar().string(), "EML", reference.string(), "all",
                                         "--pause-file", "", "--include-attachments", "true"},
                                        {}});
            uninterrupted_ = Uninterrupted{visible_files(reference),
                                           whole ? whole->stdout_bytes + whole->stderr_bytes : whole.error()};
        }
        return *uninterrupted_;
    }

    static constexpr int COPIES = 4;
    static constexpr int ITEMS = 4778 * COPIES;

  private:
    static inline std::optional<PrivateFolders> source_;
    static inline std::optional<Uninterrupted> uninterrupted_;
};

TEST_F(LongConversionE2e, a_paused_run_holds_still_until_resumed_and_a_cancelled_run_ends_its_engine) {
    auto session = open({calendar()});
    ASSERT_TRUE(session.has_value()) << session.error();
    // The main window comes up after the splash, at the size a user first meets.
    ASSERT_EQ(session->wait_for("return innerWidth > 0 && [innerWidth, innerHeight]", 20000).value_or(Json()),
              Json::array({1000, 600}));

    ASSERT_TRUE(start(*session, "eml"));
    ASSERT_GT(wait_for_progress(*session, 1), 0);
    EXPECT_EQ(in_view(*session, "[data-testid=progress-panel] button"), Json::array({"Pause", "Cancel"}));
    ASSERT_TRUE(click_button(*session, "Pause"));
    ASSERT_EQ(session
                  ->wait_for("return [...document.querySelectorAll('[data-testid=progress-panel] button')]"
                             ".some((b) => b.textContent === 'Resume')",
                             10000)
                  .value_or(false),
              true);
    // Held by its pause, the run shows its controls where the user looks, without a scroll.
    EXPECT_EQ(in_view(*session, "[data-testid=progress-panel] button"), Json::array({"Resume", "Cancel"}));
    // The engine holds at the next item: what is on screen and on disk stays still.
    ASSERT_TRUE(session->execute_async("setTimeout(arguments[0], 1000)").has_value());
    const int held = progress(*session);
    const std::size_t files = visible_files(output()).size();
    ASSERT_TRUE(session->execute_async("setTimeout(arguments[0], 2000)").has_value());
    EXPECT_EQ(progress(*session), held);
    EXPECT_EQ(visible_files(output()).size(), files);
    EXPECT_LT(held, ITEMS);

    ASSERT_TRUE(click_button(*session, "Resume"));
    Json resumed = outcome(*session, 600000);
    ASSERT_TRUE(resumed.contains("rows")) << resumed.dump();
    ASSERT_EQ(resumed["rows"].size(), 1u);
    EXPECT_EQ(resumed["rows"][0]["success"], true);
    EXPECT_EQ(resumed["rows"][0]["outcome"], std::to_string(ITEMS));
    EXPECT_EQ(in_view(*session, "[data-testid=result-row]"), Json::array({"result-row"}));
    EXPECT_EQ(visible_files(output() / input().stem()).size(), static_cast<std::size_t>(ITEMS));
    keep_output("paused");

    // A cancelled run: its engine ends, the screen says so, and the output stays short.
    ASSERT_TRUE(click_button(*session, "Convert More Files"));
    ASSERT_TRUE(session
                    ->execute("document.querySelector('[data-screen=Conversion] .overflow-y-auto').scrollTop = 0; "
                              "return true")
                    .has_value());
    ASSERT_TRUE(start(*session, "eml"));
    ASSERT_GT(wait_for_progress(*session, 1), 0);
    // In its first of some twenty thousand items, as when the first run was paused above.
    EXPECT_EQ(in_view(*session, "[data-testid=progress-panel] button"), Json::array({"Pause", "Cancel"}));
    ASSERT_TRUE(click_button(*session, "Cancel"));
    Json cancelled = outcome(*session, 30000);
    EXPECT_EQ(cancelled["heading"], "Conversion cancelled") << cancelled.dump();
    EXPECT_EQ(cancelled["error"], "Conversion cancelled by user");
    EXPECT_EQ(cancelled["rows"], Json::array());
    // What the cancel left is told a moment later, when the run had written a checkpoint: the panel stays in view as
    // it grows.
    (void)session->wait_for("return !!document.querySelector('[data-testid=cancel-kept]')", 30000);
    EXPECT_EQ(in_view(*session, "[data-testid=error-panel]"), Json::array({"error-panel"})) << layout(*session);
    // The kill lands once the engine leaves the system call it is in; a busy disk can keep it in a sync a while.
    const auto killed = std::chrono::steady_clock::now();
    while (engine_converting(input()) != -1 && std::chrono::steady_clock::now() - killed < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(engine_converting(input()), -1) << "the cancelled engine run is gone";
    EXPECT_LT(visible_files(output()).size(), static_cast<std::size_t>(ITEMS));
    EXPECT_TRUE(session->close().has_value());
}

TEST_F(LongConversionE2e, after_the_engine_was_killed_resume_conversion_is_offered_and_gives_the_uninterrupted_output) {
    const auto& [expected, run_output] = uninterrupted_eml();
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(ITEMS)) << run_output;
    auto session = open({calendar()});
    ASSERT_TRUE(session.has_value()) << session.error();

    ASSERT_TRUE(start(*session, "eml"));
    ASSERT_GT(wait_for_progress(*session, 50), 0);
    const pid_t engine = engine_converting(input());
    ASSERT_GT(engine, 0);
    ASSERT_EQ(kill(engine, SIGKILL), 0);
    Json killed = outcome(*session, 30000);
    ASSERT_TRUE(killed.contains("rows")) << killed.dump();
    EXPECT_EQ(killed["rows"][0]["success"], false) << killed.dump();
    EXPECT_LT(visible_files(output()).size(), expected.size());

    // Shown again, the screen finds the run's checkpoint and offers to go on from it.
    ASSERT_TRUE(go_to_screen(*session, "Previous", "Explorer").has_value());
    ASSERT_TRUE(go_to_screen(*session, "Next", "Conversion").has_value());
    ASSERT_TRUE(press_resume(*session)) << "Resume Conversion was not offered";
    Json resumed = outcome(*session, 600000);
    ASSERT_TRUE(resumed.contains("rows")) << resumed.dump();
    EXPECT_EQ(resumed["rows"][0]["success"], true) << resumed.dump();
    EXPECT_TRUE(visible_files(output()) == expected) << "the resumed output differs from the uninterrupted one";
    EXPECT_TRUE(session->close().has_value());
}

TEST_F(LongConversionE2e, after_the_program_was_killed_during_a_run_resume_goes_on_with_that_run_and_format) {
    const auto& [expected, run_output] = uninterrupted_eml();
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(ITEMS)) << run_output;
    {
        auto session = open({calendar()});
        ASSERT_TRUE(session.has_value()) << session.error();
        ASSERT_TRUE(start(*session, "eml"));
        ASSERT_GT(wait_for_progress(*session, 50), 0);
        const pid_t engine = engine_converting(input());
        ASSERT_GT(engine, 0);
        const platform::UniqueFd engine_exit(static_cast<int>(::syscall(SYS_pidfd_open, engine, 0)));
        ASSERT_TRUE(engine_exit.valid());
        // The program itself is killed, not its engine: nothing of the shell gets to end the run.
        const pid_t program = parent_of(engine);
        ASSERT_GT(program, 1);
        ASSERT_EQ(kill(program, SIGKILL), 0);
        EXPECT_TRUE(ends_within(engine_exit, 30000)) << "the engine run outlived the killed program";
    }
    EXPECT_LT(visible_files(output()).size(), expected.size());

    // Started again, the screen names the interrupted EML run before its resume is pressed, and its tiles show EML.
    auto session = open({calendar()});
    ASSERT_TRUE(session.has_value()) << session.error();
    auto offer = session->wait_for("return document.querySelector('[data-testid=resume-offer]')?.textContent", 30000);
    ASSERT_TRUE(offer.has_value()) << offer.error();
    EXPECT_EQ(*offer, "\"Resume Conversion\" goes on with the EML conversion into " + output().string());
    auto format = session->execute("return document.querySelector('input[name=output-format]:checked')?.value ?? null");
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(*format, "eml");
    ASSERT_TRUE(press_resume(*session)) << "Resume Conversion was not offered";
    Json resumed = outcome(*session, 600000);
    ASSERT_TRUE(resumed.contains("rows")) << resumed.dump();
    ASSERT_EQ(resumed["rows"].size(), 1u) << resumed.dump();
    EXPECT_EQ(resumed["rows"][0]["success"], true) << resumed.dump();
    auto note = session->execute("return document.querySelector('[data-testid=row-note]')?.textContent ?? null");
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(*note, "Resumed the EML conversion into " + output().string());
    EXPECT_TRUE(visible_files(output()) == expected) << "the resumed output differs from the uninterrupted one";
    EXPECT_TRUE(session->close().has_value());
}

}  // namespace
}  // namespace calyvex::e2e
