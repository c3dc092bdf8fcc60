/*
 * Starts the program through start_with_bridge and calls its window, fs and event commands from
 * the page. The tests check what shows on the display: viewport sizes, maximise state, links
 * handed off, files dropped from another process, native dialogs and resizing from an edge.
 * ModuleFolders registers a shell script as the default http, https and mailto handler, so each
 * address handed off becomes a line in a file. WindowManager runs openbox for the tests that need
 * maximising, moving or dialogs. xdotool drives the pointer and keys, and window positions are
 * read back by the product title.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/page_bridge.h"
#include "tests/e2e/private_folders.h"
#include "tests/e2e/webdriver.h"
#include "tests/e2e/xdotool.h"

// Passed to posix_spawn so that openbox and the drag source inherit this process's environment.
extern char** environ;

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Private folders for one run, with a stand-in default handler for web and mail addresses that writes each address
// it is given to a file, so that no browser starts and the test sees what the program handed over.
class ModuleFolders {
  public:
    ModuleFolders() : folders_("modules") {
        const fs::path& root = folders_.root();
        fs::create_directories(root / "data" / "applications");
        fs::create_directories(root / "config");
        fs::path opener = root / "test-opener";
        // The script appends its first argument as one line, so opened() returns one entry per
        // address handed over, in arrival order.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_file().string() << "'\n";
        // owner_all sets read, write and execute for the owner alone, which lets the desktop
        // entry's Exec run the script.
        fs::permissions(opener, fs::perms::owner_all);
        // %u in Exec passes the address to the script as $1.
        std::ofstream(root / "data" / "applications" / "calyvex-test-opener.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" << opener.string() << " %u\n"
            << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n";
        // Maps each of the three schemes to the test entry as its default application.
        std::ofstream(root / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=calyvex-test-opener.desktop\n"
            << "x-scheme-handler/https=calyvex-test-opener.desktop\n"
            << "x-scheme-handler/mailto=calyvex-test-opener.desktop\n";
    }

    std::map<std::string, std::string> environment() const {
        auto environment = folders_.environment();
        // The private data folder goes before /usr/share, so the test entry is found first while
        // system entries stay reachable. Any XDG_DATA_DIRS from folders_.environment() is
        // replaced.
        environment["XDG_DATA_DIRS"] = (folders_.root() / "data").string() + ":/usr/share";
        return environment;
    }
    fs::path opened_file() const { return folders_.root() / "opened"; }
    // Gives an empty list while the file does not exist, which is the case until the first
    // hand-off.
    std::vector<std::string> opened() const {
        std::ifstream in(opened_file());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    const fs::path& root() const { return folders_.root(); }

  private:
    PrivateFolders folders_;
};

// A window manager on the test display for as long as the object lives: maximising and size limits need one.
class WindowManager {
  public:
    WindowManager() {
        char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
        // posix_spawnp searches PATH. On failure pid_ is set to -1, so running() is false and the
        // tests skip.
        if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
        // A fixed pause so that openbox can take the display before any window appears; there is
        // no readiness check.
        std::this_thread::sleep_for(500ms);
    }
    ~WindowManager() {
        if (pid_ <= 0)
            return;
        // SIGTERM followed by waitpid reaps the child, so it does not outlive the test.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

Json invoke(WebDriverSession& session, const std::string& name, const Json& args = Json::object()) {
    return invoke_from_page(session, name, args);
}

// Builds {"Logical": {"width": w, "height": h}}, the size form the window commands take;
// logical(1000, 600) is the start size.
Json logical(int width, int height) {
    return {{"Logical", {{"width", width}, {"height", height}}}};
}

std::expected<WebDriverSession, std::string> start(const ModuleFolders& folders) {
    return start_with_bridge(folders.environment());
}

TEST(ModulesE2e, the_hidden_main_window_is_prepared_then_shows_at_1000_by_600_and_does_not_shrink) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    ModuleFolders folders;
    // The test shows the window itself: with the timer's hand-over a slow start would find it shown already.
    auto session = start_with_bridge(folders.environment(), {"--automation-manual-handover"});
    ASSERT_TRUE(session.has_value()) << session.error();
    Json label = {{"label", "main"}};
    // is_visible answers in value; false shows that nothing displayed the window before the test's
    // own setup.
    EXPECT_EQ(invoke(*session, "plugin:window|is_visible", label)["value"], false);
    // The four setup commands run in this order before show, and each is expected to answer ok.
    for (const auto& [command, args] :
         std::vector<std::pair<std::string, Json>>{{"set_size", {{"label", "main"}, {"value", logical(1000, 600)}}},
                                                   {"set_min_size", {{"label", "main"}, {"value", logical(1000, 600)}}},
                                                   {"set_resizable", {{"label", "main"}, {"value", true}}},
                                                   {"center", label}}) {
        Json answer = invoke(*session, "plugin:window|" + command, args);
        EXPECT_EQ(answer["ok"], true) << command << ": " << answer.dump();
    }
    EXPECT_EQ(invoke(*session, "plugin:window|show", label)["ok"], true);
    auto shown =
        session->wait_for("return innerWidth === 1000 && innerHeight === 600 && [innerWidth, innerHeight]", 30000);
    ASSERT_TRUE(shown.has_value()) << shown.error();
    EXPECT_EQ(*shown, Json::array({1000, 600}));
    EXPECT_EQ(invoke(*session, "plugin:window|is_visible", label)["value"], true);
    // 800 by 500 is below the minimum set above. The command answers ok, yet after 500 ms the
    // viewport must still be 1000 by 600.
    EXPECT_EQ(invoke(*session, "plugin:window|set_size", {{"label", "main"}, {"value", logical(800, 500)}})["ok"],
              true);
    std::this_thread::sleep_for(500ms);
    auto after = session->execute("return [innerWidth, innerHeight]");
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_EQ(*after, Json::array({1000, 600}));
    // set_title is outside the allowed commands, so the answer's value carries the ACL refusal
    // text.
    Json refused = invoke(*session, "plugin:window|set_title", {{"label", "main"}, {"value", "x"}});
    EXPECT_EQ(refused["value"], "Command plugin:window|set_title not allowed by ACL");
    EXPECT_TRUE(session->close().has_value());
}

TEST(ModulesE2e, maximize_state_commands_agree_and_a_resize_reaches_a_listener) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    WindowManager manager;
    if (!manager.running())
        GTEST_SKIP() << "needs openbox";
    ModuleFolders folders;
    auto session = start(folders);
    ASSERT_TRUE(session.has_value()) << session.error();
    Json label = {{"label", "main"}};
    invoke(*session, "plugin:window|set_resizable", {{"label", "main"}, {"value", true}});
    invoke(*session, "plugin:window|show", label);
    // execute_async gives the script a callback as arguments[0]. It reports true once the listener
    // is registered, or the error as text, so the maximise below happens only after the listener
    // exists.
    auto listening = session->execute_async(R"JS(
      const done = arguments[0];
      window.__resizes = [];
      window.__CALYVEX_BRIDGE__.listen('window:resized', (e) => window.__resizes.push(e.payload),
                                       { target: { kind: 'Window', label: 'main' } }).then(() => done(true), (e) => done(String(e)));
    )JS");
    ASSERT_TRUE(listening.has_value()) << listening.error();
    ASSERT_EQ(*listening, true);
    EXPECT_EQ(invoke(*session, "plugin:window|is_maximized", label)["value"], false);
    EXPECT_EQ(invoke(*session, "plugin:window|maximize", label)["ok"], true);
    // Each poll reads the answer that the previous poll asked for and then starts a new
    // is_maximized call. Success needs a true answer and at least one resize event.
    auto maximized = session->wait_for(R"JS(
      const done = window.__maximizedAnswer;
      window.__CALYVEX_BRIDGE__.invoke('plugin:window|is_maximized', { label: 'main' }).then((v) => (window.__maximizedAnswer = v));
      return done === true && window.__resizes.length > 0;
    )JS",
                                       5000);
    ASSERT_TRUE(maximized.has_value()) << maximized.error();
    EXPECT_EQ(*maximized, true) << "is_maximized after maximize, and a resize event";
    auto resized = session->execute("return window.__resizes[window.__resizes.length - 1]");
    ASSERT_TRUE(resized.has_value());
    // The last resize must be wider than the 1000 pixels the window had before it was maximised.
    EXPECT_GT((*resized)["width"].get<int>(), 1000);
    EXPECT_EQ(invoke(*session, "plugin:window|unmaximize", label)["ok"], true);
    // The same one-poll-behind pattern. On the first poll done is undefined, which is not ===
    // false, so only a real false answer ends the wait.
    auto restored = session->wait_for(R"JS(
      const done = window.__restoredAnswer;
      window.__CALYVEX_BRIDGE__.invoke('plugin:window|is_maximized', { label: 'main' }).then((v) => (window.__restoredAnswer = v));
      return done === false;
    )JS",
                                      5000);
    ASSERT_TRUE(restored.has_value()) << restored.error();
    // The script returns true rather than the answer, so true here means is_maximized reported
    // false.
    EXPECT_EQ(*restored, true) << "is_maximized after unmaximize";
    EXPECT_TRUE(session->close().has_value());
}

TEST(ModulesE2e, an_external_link_goes_to_the_default_handler_and_the_page_stays_on_our_origin) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    ModuleFolders folders;
    auto session = start(folders);
    ASSERT_TRUE(session.has_value()) << session.error();
    // Makes three clicks: a _blank https link, a ctrl-click on a span inside a mailto link that
    // bubbles up to the anchor, and a _blank link to the program's own origin whose default is
    // prevented. The first two are expected at the handler.
    auto clicked = session->execute(R"JS(
      const link = document.createElement('a');
      link.href = 'https://example.com/guide?from=calyvex';
      link.target = '_blank';
      link.textContent = 'guide';
      document.body.appendChild(link);
      link.click();
      const inner = document.createElement('a');
      inner.href = 'mailto:help@example.com';
      const span = document.createElement('span');
      inner.appendChild(span);
      document.body.appendChild(inner);
      span.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true }));
      const own = document.createElement('a');
      own.href = 'calyvex://localhost/#same-origin';
      own.target = '_blank';
      document.body.appendChild(own);
      own.addEventListener('click', (e) => e.preventDefault());
      own.click();
      return true;
    )JS");
    ASSERT_TRUE(clicked.has_value()) << clicked.error();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls the handler's file every 100 ms for up to 10 s until two lines are there.
    while (folders.opened().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    std::vector<std::string> opened = folders.opened();
    // Sorted, because the two hand-offs may land in either order.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/guide?from=calyvex", "mailto:help@example.com"}));
    auto url = session->url();
    ASSERT_TRUE(url.has_value()) << url.error();
    // Neither link moved the page off its own origin.
    EXPECT_EQ(*url, "calyvex://localhost/");

    // A plain navigation away is refused: the page stays.
    auto navigated = session->execute("location.href = 'https://example.com/elsewhere'; return true;");
    ASSERT_TRUE(navigated.has_value());
    // A fixed pause, because a refused navigation leaves nothing to wait for.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(session->url().value_or(""), "calyvex://localhost/");

    // A new window is never made, neither for our pages nor for others.
    auto popups = session->execute(
        "return [window.open('https://example.com/popup'), window.open('calyvex://localhost/')].every((w) => w === "
        "null)");
    ASSERT_TRUE(popups.has_value()) << popups.error();
    // Both calls must return null: no window for a foreign address, and none for the program's
    // own.
    EXPECT_EQ(*popups, true);
    std::this_thread::sleep_for(300ms);
    // Still exactly two lines after 300 ms, so the popups handed nothing to the handler.
    EXPECT_EQ(folders.opened().size(), 2u) << "a script's window.open reaches no handler";
    EXPECT_TRUE(session->close().has_value());
}

// The visible main window (the first window with the product's title), or -1s when none shows.
WindowGeometry main_window_geometry() {
    std::vector<std::string> windows = visible_windows_titled(PRODUCT_TITLE);
    return windows.empty() ? WindowGeometry{} : window_geometry(windows.front());
}

// The top-left corner of the visible main window on the screen.
std::pair<int, int> main_window_position() {
    WindowGeometry geometry = main_window_geometry();
    return {geometry.x, geometry.y};
}

TEST(ModulesE2e, files_dropped_from_another_program_reach_the_page_with_their_paths_and_sizes) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    ModuleFolders folders;
    // Deeper than the folders the page may look into of itself.
    fs::path first = folders.root() / "Documents" / "a" / "b" / "first calendar.ics";
    fs::path second = folders.root() / "notes.txt";
    fs::create_directories(first.parent_path());
    // A minimal calendar body; its byte count is compared with what stat reports after the drop.
    std::ofstream(first) << "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
    std::ofstream(second) << "x";
    auto session = start(folders);
    ASSERT_TRUE(session.has_value()) << session.error();
    // Hides the splash screen and shows the main window, so the drop lands on the main window.
    invoke(*session, "plugin:window|hide", {{"label", "splashscreen"}});
    invoke(*session, "plugin:window|show", {{"label", "main"}});
    // Before the drop, stat answers ok false for this path.
    EXPECT_EQ(invoke(*session, "plugin:fs|stat", {{"path", first.string()}})["ok"], false)
        << "not yet the user's choice";
    // Registers both listeners and waits until both are in place. Drops are kept in order, and
    // hovers are only counted.
    auto listening = session->execute_async(R"JS(
      const done = arguments[0];
      window.__drops = [];
      window.__hovers = 0;
      const bridge = window.__CALYVEX_BRIDGE__;
      Promise.all([bridge.listen('window:drag-drop', (e) => window.__drops.push(e.payload)),
                   bridge.listen('window:drag-over', () => window.__hovers++)]).then(() => done(true), (e) => done(String(e)));
    )JS");
    ASSERT_TRUE(listening.has_value()) << listening.error();
    ASSERT_EQ(*listening, true);

    // A helper program from the test build tree offers the two paths for dragging from its own
    // window.
    std::string source_binary = std::string(CALYVEX_TEST_BIN_DIR) + "/calyvex_drag_source";
    std::string first_path = first.string(), second_path = second.string();
    char* argv[] = {source_binary.data(), first_path.data(), second_path.data(), nullptr};
    pid_t source = -1;
    ASSERT_EQ(posix_spawn(&source, source_binary.c_str(), nullptr, nullptr, argv, environ), 0);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits up to 10 s for the helper's window to be visible by its exact title, then 300 ms more
    // before pressing.
    while (xdotool("search --onlyvisible --name '^calyvex-drag-source$'").empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(300ms);
    // Press on the source, move past the drag threshold, travel onto the main window and let go.
    xdotool("mousemove 60 60 mousedown 1");
    for (int step = 1; step <= 10; ++step) {
        xdotool("mousemove " + std::to_string(60 + step * 20) + " " + std::to_string(60 + step * 25));
        std::this_thread::sleep_for(50ms);
    }
    // A point well inside the main window, wherever the screen size has put it.
    auto [main_x, main_y] = main_window_position();
    // A negative corner, such as the -1 when no window was found, is clamped to 0, so the drop
    // point is 300, 330 from the window corner or from the screen corner.
    int drop_x = std::max(main_x, 0) + 300, drop_y = std::max(main_y, 0) + 330;
    xdotool("mousemove " + std::to_string(drop_x) + " " + std::to_string(drop_y));
    std::this_thread::sleep_for(300ms);
    // A second small move over the target gives it motion inside the window before the release.
    xdotool("mousemove " + std::to_string(drop_x + 5) + " " + std::to_string(drop_y + 5));
    std::this_thread::sleep_for(300ms);
    xdotool("mouseup 1");

    auto dropped = session->wait_for("return window.__drops.length > 0 && window.__drops[0]", 30000);
    // The helper is stopped whether or not a drop arrived, before any ASSERT can leave the test.
    kill(source, SIGTERM);
    waitpid(source, nullptr, 0);
    ASSERT_TRUE(dropped.has_value()) << dropped.error();
    ASSERT_TRUE(dropped->is_object()) << dropped->dump();
    // The payload lists the paths in the order the helper was given them.
    EXPECT_EQ((*dropped)["paths"], Json::array({first_path, second_path}));
    // A dropped file is the user's choice as a picked one is: the page may have its size.
    const Json size = invoke(*session, "plugin:fs|stat", {{"path", first_path}});
    EXPECT_EQ(size["ok"], true) << size.dump();
    // After the drop, stat succeeds and its size matches the bytes written above.
    EXPECT_EQ(size["value"]["size"], fs::file_size(first)) << size.dump();
    auto hovers = session->execute("return window.__hovers");
    ASSERT_TRUE(hovers.has_value());
    // At least one drag-over event reached the page before the drop.
    EXPECT_GT(hovers->get<int>(), 0);
    EXPECT_EQ(session->url().value_or(""), "calyvex://localhost/");
    EXPECT_TRUE(session->close().has_value());
}

TEST(ModulesE2e, the_drag_region_toggles_maximised_on_a_double_click_and_moves_the_window_on_a_drag) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    WindowManager manager;
    if (!manager.running())
        GTEST_SKIP() << "needs openbox";
    ModuleFolders folders;
    auto session = start(folders);
    ASSERT_TRUE(session.has_value()) << session.error();
    invoke(*session, "plugin:window|hide", {{"label", "splashscreen"}});
    invoke(*session, "plugin:window|set_resizable", {{"label", "main"}, {"value", true}});
    invoke(*session, "plugin:window|show", {{"label", "main"}});
    // Adds a fixed 300 by 40 element at the top left, above everything else and marked as a drag
    // region. The points at x+150, y+20 used below fall inside it.
    auto marked = session->execute(R"JS(
      const region = document.createElement('div');
      region.setAttribute('data-calyvex-drag-region', '');
      region.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:40px;z-index:2147483647';
      document.body.appendChild(region);
      return true;
    )JS");
    ASSERT_TRUE(marked.has_value()) << marked.error();
    std::this_thread::sleep_for(500ms);
    // Polls is_maximized every 100 ms for up to 5 s until it equals wanted.
    auto maximized_is = [&](bool wanted) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (invoke(*session, "plugin:window|is_maximized", {{"label", "main"}})["value"] == wanted)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    auto [x, y] = main_window_position();
    // An x of -1 means no titled window was found.
    ASSERT_GE(x, 0);
    // Two clicks 80 ms apart at 150, 20 inside the window, which is inside the region.
    xdotool("mousemove " + std::to_string(x + 150) + " " + std::to_string(y + 20) + " click --repeat 2 --delay 80 1");
    EXPECT_TRUE(maximized_is(true)) << "a double click on the drag region maximises";
    std::this_thread::sleep_for(300ms);
    // The position is read again, because maximising moved the window.
    auto [mx, my] = main_window_position();
    xdotool("mousemove " + std::to_string(mx + 150) + " " + std::to_string(my + 20) + " click --repeat 2 --delay 80 1");
    EXPECT_TRUE(maximized_is(false)) << "a second double click restores";
    std::this_thread::sleep_for(300ms);

    auto [before_x, before_y] = main_window_position();
    // Eight steps of 10 right and 8 down move the pointer 80 by 64 from the press point.
    xdotool("mousemove " + std::to_string(before_x + 150) + " " + std::to_string(before_y + 20) + " mousedown 1");
    for (int step = 1; step <= 8; ++step) {
        xdotool("mousemove " + std::to_string(before_x + 150 + step * 10) + " " +
                std::to_string(before_y + 20 + step * 8));
        std::this_thread::sleep_for(50ms);
    }
    xdotool("mouseup 1");
    std::this_thread::sleep_for(500ms);
    auto [after_x, after_y] = main_window_position();
    // Only a change of position is checked, not its amount.
    EXPECT_NE(std::make_pair(after_x, after_y), std::make_pair(before_x, before_y))
        << "a drag on the region moves the window";
    EXPECT_TRUE(session->close().has_value());
}

// How many visible windows carry the product's title (the main window, and dialogs that take its title).
std::size_t titled_windows() {
    return visible_windows_titled(PRODUCT_TITLE).size();
}

// Polls every 100 ms for up to 5 s; true once exactly wanted titled windows show, false on
// timeout.
bool wait_for_titled_windows(std::size_t wanted) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (titled_windows() == wanted)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST(ModulesE2e, alert_and_confirm_of_the_page_show_native_dialogs) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    WindowManager manager;
    if (!manager.running())
        GTEST_SKIP() << "needs openbox";
    ModuleFolders folders;
    auto session = start(folders);
    ASSERT_TRUE(session.has_value()) << session.error();
    invoke(*session, "plugin:window|hide", {{"label", "splashscreen"}});
    invoke(*session, "plugin:window|show", {{"label", "main"}});
    // Starting from one titled window, a count of two marks an open dialog.
    ASSERT_TRUE(wait_for_titled_windows(1));

    // alert must not block the script, since its return value arrives while the dialog is still
    // open.
    auto alerted = session->execute("alert('Saved to the desktop'); return 'returned at once';");
    ASSERT_TRUE(alerted.has_value()) << alerted.error();
    EXPECT_EQ(*alerted, "returned at once");
    ASSERT_TRUE(wait_for_titled_windows(2)) << "the alert shows a dialog";
    xdotool("key Return");
    EXPECT_TRUE(wait_for_titled_windows(1)) << "Enter closes it";

    // Escape must make confirm's promise resolve to false and Return to true, and the answer is
    // read through window.__choice.
    for (const auto& [key, choice] : std::vector<std::pair<std::string, bool>>{{"Escape", false}, {"Return", true}}) {
        auto asked = session->execute(
            "window.__choice = 'pending'; confirm('Go on?').then((v) => (window.__choice = v)); return true;");
        ASSERT_TRUE(asked.has_value()) << asked.error();
        ASSERT_TRUE(wait_for_titled_windows(2)) << "confirm shows a dialog";
        xdotool("key " + key);
        // The answer is wrapped in an array so that a false choice is not taken for "not yet".
        auto answered = session->wait_for("return window.__choice !== 'pending' && [window.__choice]", 30000);
        ASSERT_TRUE(answered.has_value()) << answered.error();
        EXPECT_EQ(*answered, Json::array({choice})) << key;
    }
    EXPECT_TRUE(session->close().has_value());
}

// The size of the visible main window on the screen.
std::pair<int, int> main_window_size() {
    WindowGeometry geometry = main_window_geometry();
    return {geometry.width, geometry.height};
}

TEST(ModulesE2e, the_undecorated_main_window_resizes_from_its_edge_once_it_is_resizable) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    WindowManager manager;
    if (!manager.running())
        GTEST_SKIP() << "needs openbox";
    ModuleFolders folders;
    auto session = start(folders);
    ASSERT_TRUE(session.has_value()) << session.error();
    invoke(*session, "plugin:window|hide", {{"label", "splashscreen"}});
    invoke(*session, "plugin:window|set_resizable", {{"label", "main"}, {"value", true}});
    invoke(*session, "plugin:window|show", {{"label", "main"}});
    // A pause for the window manager to place the window before its geometry is read.
    std::this_thread::sleep_for(500ms);
    auto [x, y] = main_window_position();
    auto [width, height] = main_window_size();
    // The window on the screen must measure exactly 1000 by 600 before the drag.
    ASSERT_EQ(std::make_pair(width, height), std::make_pair(1000, 600));
    // Two pixels inside the bottom-right corner; for example, a window at 460, 240 gives 1458,
    // 838.
    int edge_x = x + width - 2, edge_y = y + height - 2;
    xdotool("mousemove " + std::to_string(edge_x) + " " + std::to_string(edge_y) + " mousedown 1");
    // Eight steps of 10 by 8 pull the corner out by 80 by 64.
    for (int step = 1; step <= 8; ++step) {
        xdotool("mousemove " + std::to_string(edge_x + step * 10) + " " + std::to_string(edge_y + step * 8));
        std::this_thread::sleep_for(50ms);
    }
    xdotool("mouseup 1");
    // Both viewport sides must exceed their starting sizes, and the && chain returns the pair only
    // then.
    auto grown = session->wait_for("return innerWidth > 1000 && innerHeight > 600 && [innerWidth, innerHeight]", 30000);
    ASSERT_TRUE(grown.has_value()) << grown.error();
    EXPECT_TRUE(grown->is_array()) << "the bottom-right edge drag grows the window";
    EXPECT_TRUE(session->close().has_value());
}

}  // namespace
}  // namespace calyvex::e2e
