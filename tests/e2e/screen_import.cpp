/*
 * Drives the program's Import screen with injected page scripts keyed on data-testid, data-screen,
 * data-path and data-status attributes. start_and_import copies files into the private home's
 * Documents and calls start_on_import_screen, which merges environments, launches with
 * --automation and waits through frame_shown. It then turns on detection, compares the detected
 * rows with the copies, selects all and imports, and waits until every row is Ready. bridge_record
 * reads the call log under the private runtime folder and is folded into the error text when
 * detection lists the wrong files.
 */
#include "tests/e2e/screen_import.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;

// "frame" once the frame shows a screen, "fallback" on the page a program built without the interface shows.
constexpr const char* FRAME_READY = R"JS(
  const frame = ['[data-testid=title-bar]', 'header', 'main [data-screen]'].every((part) => document.querySelector(part));
  if (frame) return 'frame';
  return document.body?.innerText.includes('The interface was not built') ? 'fallback' : false;
)JS";

// A loaded machine can take long to start the program and its web process; the wait ends as soon as the page is up.
constexpr int FRAME_READY_TIMEOUT_MS = 60000;

// Matches by prefix and takes the first enabled button in document order, so the text need not be
// the whole label.
constexpr const char* CLICK_BUTTON = R"JS(
  const [text] = arguments;
  const button = [...document.querySelectorAll('button')].find((b) => !b.disabled && b.textContent.startsWith(text));
  if (!button) return false;
  button.click();
  return true;
)JS";

}  // namespace

fs::path corpus_file(const std::string& relative) {
    // The test runner names the shared folder; a run by hand from a worktree names it the same way.
    if (const char* shared = std::getenv("CALYVEX_SHARED_DIR"); shared != nullptr && *shared != '\0')
        return fs::path(shared) / "corpus" / relative;
    // An empty CALYVEX_SHARED_DIR counts as unset and falls through to the shared folder beside
    // the source tree.
    return fs::path(CALYVEX_SOURCE_DIR) / ".." / "shared" / "corpus" / relative;
}

fs::path imported_copy(const PrivateFolders& folders, const fs::path& file) {
    // Only the file name is kept, so two files of the same name from different folders map to one
    // copy.
    return folders.root() / "Documents" / file.filename();
}

std::vector<std::string> bridge_record(const PrivateFolders& folders) {
    // A missing or unreadable log gives an empty list rather than an error.
    std::ifstream in(folders.root() / "runtime" / "calyvex" / "automation-bridge-calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool click_button(WebDriverSession& session, const std::string& text) {
    auto clicked = session.execute(CLICK_BUTTON, Json::array({text}));
    // A failed script and a false from the script both answer false.
    return clicked.has_value() && *clicked == true;
}

std::expected<void, std::string> go_to_screen(WebDriverSession& session, const std::string& button,
                                              const std::string& screen) {
    // Matches the button text exactly, unlike click_button's prefix. Each evaluation not yet on
    // `screen` clicks again, so several screens can be stepped through within the 15000 ms.
    auto shown = session.wait_for(R"JS(
      const [text, screen] = arguments;
      const here = () => document.querySelector('main [data-screen]')?.dataset.screen === screen;
      if (here()) return true;
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent === text);
      if (button && !button.disabled) button.click();
      return here();
    )JS",
                                  15000, Json::array({button, screen}));
    if (!shown)
        return std::unexpected(shown.error());
    // Any answer other than true, such as a final false, counts as never reaching the screen.
    if (*shown != true)
        return std::unexpected("the " + screen + " screen was never shown");
    return {};
}

namespace {

bool same_bytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // A missing copy answers false, which makes the caller copy; when the sizes differ no bytes
    // are read.
    if (!fs::exists(b, ec) || fs::file_size(a, ec) != fs::file_size(b, ec))
        return false;
    std::ifstream in_a(a, std::ios::binary);
    std::ifstream in_b(b, std::ios::binary);
    // The four-iterator form also answers false when one stream ends first.
    return std::equal(std::istreambuf_iterator<char>(in_a), {}, std::istreambuf_iterator<char>(in_b), {});
}

}  // namespace

std::expected<bool, std::string> frame_shown(WebDriverSession& session) {
    auto ready = session.wait_for(FRAME_READY, FRAME_READY_TIMEOUT_MS);
    if (!ready)
        return std::unexpected(ready.error());
    // An interface-less build answers false rather than an error, so the caller can name that
    // case.
    if (*ready == "fallback")
        return false;
    // Any other answer, including a false left when the wait ends, is an error.
    if (*ready != "frame")
        return std::unexpected("the main page showed no frame within a minute");
    return true;
}

std::expected<WebDriverSession, std::string> start_on_import_screen(
    const PrivateFolders& folders, const std::map<std::string, std::string>& environment) {
    // Entries in environment override the private ones of the same name; passing HOME, for
    // instance, replaces root().
    auto with = folders.environment();
    for (const auto& [name, value] : environment)
        with[name] = value;
    auto session = WebDriverSession::start(calyvex_binary(), {"--automation"}, with);
    if (!session)
        return session;
    auto shown = frame_shown(*session);
    if (!shown)
        return std::unexpected(shown.error());
    if (!*shown)
        return std::unexpected("the program was built before the interface");
    return session;
}

std::expected<WebDriverSession, std::string> start_and_import(const PrivateFolders& folders,
                                                              const std::vector<fs::path>& files,
                                                              const std::map<std::string, std::string>& environment) {
    const fs::path documents = folders.root() / "Documents";
    // copy_file does not create parent folders, so Documents must exist first.
    fs::create_directories(documents);
    Json expected = Json::array();
    for (const auto& file : files) {
        // A copy left by an earlier start stays as it is, so that a restart finds the file as the user left it (a
        // checkpoint of it still matches its time of change).
        const fs::path copy = imported_copy(folders, file);
        // Two inputs sharing a file name give one copy but two expected entries, so the row count
        // cannot match.
        if (!same_bytes(file, copy))
            fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        expected.push_back(copy.string());
    }
    // The page script sorts the row paths too, so the order of files does not matter to the
    // comparison.
    std::sort(expected.begin(), expected.end());

    auto session = start_on_import_screen(folders, environment);
    if (!session)
        return session;

    // Only whether the script ran is checked; a missing checkbox makes the script throw, which
    // surfaces here.
    if (!session->execute("document.querySelector('[data-testid=mode-detection]').click(); return true"))
        return std::unexpected("no detection mode");
    // Answers false until the row count equals files.size(), then the sorted data-path values.
    auto listed = session->wait_for(R"JS(
      const [count] = arguments;
      const rows = [...document.querySelectorAll('[data-testid=detected-table] tbody tr')];
      return rows.length === count && rows.map((row) => row.dataset.path).sort();
    )JS",
                                    60000, Json::array({files.size()}));
    if (!listed)
        return std::unexpected(listed.error());
    // A wait that ended on false also differs from the array and lands here. Reading the checkbox,
    // rows and page text at that moment shows whether detection was off or found other files.
    if (*listed != expected) {
        auto shown = session->execute(R"JS(
          return {
            detectionMode: document.querySelector('[data-testid=mode-detection]')?.checked,
            rows: [...document.querySelectorAll('[data-testid=detected-table] tbody tr')].map((row) => row.dataset.path),
            text: document.querySelector('main')?.innerText.slice(0, 600),
          };
        )JS");
        return std::unexpected("the detection found " + listed->dump() + ", not " + expected.dump() +
                               "; the screen shows " + (shown ? shown->dump() : shown.error()) + "; the page called " +
                               Json(bridge_record(folders)).dump());
    }

    if (!click_button(*session, "Select All"))
        return std::unexpected("no Select All");
    // Clicking inside the wait means the click happens only once the button is enabled after
    // Select All takes effect.
    auto importing = session->wait_for(R"JS(
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('Import Selected Files'));
      if (!button || button.disabled) return false;
      button.click();
      return true;
    )JS",
                                       5000);
    if (!importing || *importing != true)
        return std::unexpected("Import Selected Files never became enabled");
    // A row still validating keeps the wait going, so the statuses are read only once every row
    // has settled.
    auto imported = session->wait_for(R"JS(
      const [count] = arguments;
      const rows = [...document.querySelectorAll('tr[data-status]')];
      if (rows.length !== count || rows.some((row) => row.dataset.status === 'validating')) return false;
      return rows.map((row) => row.dataset.status);
    )JS",
                                      60000, Json::array({files.size()}));
    if (!imported)
        return std::unexpected(imported.error());
    // Any settled status other than ready, such as a failed validation, fails the whole import.
    for (const auto& status : *imported)
        if (status != "ready")
            return std::unexpected("not every file was imported: " + imported->dump());
    return session;
}

}  // namespace calyvex::e2e
