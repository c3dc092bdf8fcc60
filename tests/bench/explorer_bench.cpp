// Loads generated calendars of 5,000 and 50,000 items into the real program's Explorer through WebDriver and reports
// the time until the list is complete beside the engine's own extract of the same file, the time of a row click and
// of a search, and the peak memory (PSS) summed over every process of the program. Reports; never fails on a number.
//
// Usage (needs a display): xvfb-run -a build/bench/explorer_bench [ITEMS...]

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/private_folders.h"
#include "tests/e2e/screen_import.h"

namespace {

namespace fs = std::filesystem;
using namespace calyvex::e2e;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_calendar(const fs::path& path, int items) {
    std::ofstream out(path, std::ios::binary);
    out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//explorer//EN\r\n";
    for (int i = 0; i < items; ++i) {
        out << "BEGIN:VEVENT\r\nUID:bench-" << i << "@example.org\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:2024"
            << (10 + i % 3) << (10 + i % 18) << "T090000Z\r\nSUMMARY:Planning meeting number " << i
            << "\r\nORGANIZER;CN=Person " << i % 97 << ":mailto:person" << i % 97
            << "@example.org\r\nATTENDEE:mailto:team@example.org\r\nDESCRIPTION:Agenda for meeting " << i
            << ": review\\, plan and decide.\r\nEND:VEVENT\r\n";
    }
    out << "END:VCALENDAR\r\n";
}

double engine_extract_seconds(const fs::path& calendar) {
    const std::string engine = std::string(CALYVEX_BIN_DIR) + "/calyvexEngine";
    const auto started = Clock::now();
    // The child's freopen would write out what the parent's stdout still holds a second time.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(engine.c_str(), engine.c_str(), "extract", calendar.c_str(), "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return seconds_since(started);
}

std::vector<pid_t> descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parent_of;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2)
            parent_of.emplace_back(std::stoi(name), parent);
    }
    std::vector<pid_t> found{root};
    for (std::size_t at = 0; at < found.size(); ++at)
        for (const auto& [pid, parent] : parent_of)
            if (parent == found[at])
                found.push_back(pid);
    return found;
}

double pss_mb(const std::vector<pid_t>& pids) {
    long kb = 0;
    for (pid_t pid : pids) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.starts_with("Pss:")) {
                kb += std::stol(line.substr(4));
                break;
            }
    }
    return kb / 1024.0;
}

// Samples the summed PSS of the program's processes every 200 ms until stopped, keeping the peak.
class PeakMemory {
  public:
    explicit PeakMemory(pid_t root)
        : sampler_([this, root] {
              while (!stop_) {
                  const double now = pss_mb(descendants(root));
                  if (now > peak_)
                      peak_ = now;
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}
    ~PeakMemory() {
        stop_ = true;
        sampler_.join();
    }
    double peak() const { return peak_; }

  private:
    std::atomic<bool> stop_ = false;
    std::atomic<double> peak_ = 0;
    std::thread sampler_;
};

// Answers at the page's next frame.
constexpr const char* FIRST_FRAME = R"JS(
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => done(true));
)JS";

// Times in the page from the click to the frame after the item view shows the clicked row's subject.
constexpr const char* CLICK_LAST_SHOWN_ROW = R"JS(
  const done = arguments[arguments.length - 1];
  const rows = document.querySelectorAll('[data-testid=message-row]');
  const row = rows[rows.length - 1];
  const subject = row.firstElementChild.textContent;
  const started = performance.now();
  row.click();
  const check = () => document.body.innerText.split(subject).length > 2
    ? done((performance.now() - started) / 1000) : requestAnimationFrame(check);
  requestAnimationFrame(check);
)JS";

constexpr const char* SEARCH = R"JS(
  const [query, line] = arguments;
  const done = arguments[arguments.length - 1];
  const box = document.querySelector('[data-testid=search-box]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const started = performance.now();
  setter.call(box, query);
  box.dispatchEvent(new Event('input', { bubbles: true }));
  const check = () => document.querySelector('[data-testid=count-line]')?.textContent === line
    ? done((performance.now() - started) / 1000) : requestAnimationFrame(check);
  requestAnimationFrame(check);
)JS";

void bench(int items) {
    PrivateFolders folders("explorer-bench");
    const fs::path calendar = folders.root() / ("bench-" + std::to_string(items) + ".ics");
    write_calendar(calendar, items);
    const double extract = engine_extract_seconds(calendar);

    auto session = start_and_import(folders, {calendar});
    if (!session) {
        std::printf("%d items: the program did not start: %s\n", items, session.error().c_str());
        return;
    }
    // Driven, the main page works while its window is still hidden behind the splash; a user meets it only once the
    // splash has closed. Until then the page draws no frame (though it counts itself visible), and the splash's page
    // hears every event too. The run is timed and weighed from the main window's first frame on.
    if (auto drawn = session->execute_async(FIRST_FRAME); !drawn || *drawn != true) {
        std::printf("%d items: the main window never drew a frame\n", items);
        return;
    }
    PeakMemory memory(session->driver_pid());
    const auto started = Clock::now();
    if (auto shown = go_to_screen(*session, "Next", "Explorer"); !shown) {
        std::printf("%d items: no Explorer: %s\n", items, shown.error().c_str());
        return;
    }
    const std::string all = std::to_string(items) + " of " + std::to_string(items) + " messages";
    auto complete = session->wait_for(
        "return !document.querySelector('[data-testid=progress-dialog]') && "
        "document.querySelector('[data-testid=count-line]')?.textContent === arguments[0]",
        900000, Json::array({all}));
    const double listed = seconds_since(started);
    if (!complete || !complete->is_boolean() || !complete->get<bool>()) {
        std::printf("%d items: the list was not complete after %.1f s\n", items, listed);
        return;
    }
    auto click = session->execute_async(CLICK_LAST_SHOWN_ROW);
    int found = 0;
    for (int i = 0; i < items; ++i)
        found += std::to_string(i).starts_with("1234") ? 1 : 0;
    auto search = session->execute_async(
        SEARCH,
        Json::array({"number 1234", std::to_string(found) + " of " + std::to_string(items) + " messages (filtered)"}));
    auto cleared = session->execute_async(SEARCH, Json::array({"", all}));
    std::printf(
        "%d items: engine extract %.2f s; list complete %.2f s (%.2fx); row click %.3f s; search %.3f s, "
        "cleared %.3f s; peak memory %.0f MB\n",
        items, extract, listed, listed / extract, click ? click->get<double>() : -1.0,
        search ? search->get<double>() : -1.0, cleared ? cleared->get<double>() : -1.0, memory.peak());
    static_cast<void>(session->close());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::stoi(argv[i]));
    if (sizes.empty())
        sizes = {5000, 50000};
    for (int items : sizes)
        bench(items);
    return 0;
}
