/*
 * Tests the shell's download handling end to end. SetUp points the XDG download folder at a
 * private folder. The test then registers listeners for the shell's finished and failed reports
 * and makes the page click object-URL links so that the web view downloads the bytes. Each report
 * is awaited by its position in window.__downloads, so calls must pass a running count. The single
 * test checks exact bytes, numbered renaming around taken names, a climbing dotted name, an
 * uncreatable folder, and that no partial files remain.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/page_bridge.h"
#include "tests/e2e/private_folders.h"
#include "tests/e2e/webdriver.h"

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;

// Listens to the shell's reports of download ends, as the interface does, and keeps them in window.__downloads.
constexpr const char* LISTEN_FOR_DOWNLOADS = R"JS(
  const done = arguments[arguments.length - 1];
  const bridge = window.__CALYVEX_BRIDGE__;
  window.__downloads = [];
  Promise.all([
    bridge.listen('window:download-finished', (e) => window.__downloads.push({ ok: true, ...e.payload })),
    bridge.listen('window:download-failed', (e) => window.__downloads.push({ ok: false, ...e.payload })),
  ]).then(() => done(true), (error) => done(String(error)));
)JS";

// Hands bytes to the web view's own download handling, as the interface saves an attachment.
constexpr const char* DOWNLOAD = R"JS(
  const [bytes, name] = arguments;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: 'application/octet-stream' }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  return true;
)JS";

class DownloadsE2e : public ::testing::Test {
  protected:
    // The config folder is made first because std::ofstream does not create parent folders;
    // without it user-dirs.dirs would silently not be written.
    void SetUp() override {
        if (!have_display())
            GTEST_SKIP() << "needs a display";
        fs::create_directories(folders_.root() / "config");
        point_downloads_at(downloads());
    }

    // The name holds a space, which the quoted value written into user-dirs.dirs carries as it
    // stands.
    fs::path downloads() const { return folders_.root() / "fixture downloads"; }
    // The stream truncates, so each call replaces the whole file, keeping the desktop line. The
    // failure case relies on a second call taking effect within the running session.
    void point_downloads_at(const fs::path& folder) const {
        std::ofstream(folders_.root() / "config" / "user-dirs.dirs")
            << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"" << folder.string() << "\"\n";
    }

    // Starts a download from the page and answers the shell's report of its end.
    Json download(WebDriverSession& session, const Json& bytes, const std::string& name, std::size_t nth) {
        // The bytes go over as a JSON array of numbers, which the script wraps in a Uint8Array.
        auto started = session.execute(DOWNLOAD, Json::array({bytes, name}));
        if (!started)
            return Json{{"error", started.error()}};
        // The condition is false until the nth report exists, then yields the report object
        // itself. nth counts from one across the whole session, so nth 3 reads index 2.
        auto ended = session.wait_for("return window.__downloads.length >= " + std::to_string(nth) +
                                          " && window.__downloads[" + std::to_string(nth - 1) + "]",
                                      15000);
        // Errors come back as an object with "error" and no "ok", so the caller's ok check fails
        // and its dump shows why.
        if (!ended)
            return Json{{"error", ended.error()}};
        return *ended;
    }

    PrivateFolders folders_{"downloads"};
};

TEST_F(DownloadsE2e, saves_the_exact_bytes_under_a_new_name_each_time_and_reports_a_failed_save) {
    auto session = start_with_bridge(folders_.environment());
    ASSERT_TRUE(session.has_value()) << session.error();
    // The listeners must be in place before the first download or its report is lost; value_or
    // gives "no answer", which never equals true.
    ASSERT_EQ(session->execute_async(LISTEN_FOR_DOWNLOADS).value_or("no answer"), true);

    // All 256 byte values, including zero and those above 127, so any text conversion on the way
    // would show.
    Json bytes = Json::array();
    std::string expected;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(i);
        expected.push_back(static_cast<char>(i));
    }
    // A file already named "report (1).bin" forces the second save past that taken number.
    fs::create_directories(downloads());
    std::ofstream(downloads() / "report (1).bin") << "already here";

    // No report.bin exists yet, so the first save keeps its name.
    Json first = download(*session, bytes, "report.bin", 1);
    EXPECT_EQ(first["ok"], true) << first.dump();
    EXPECT_EQ(first["name"], "report.bin");
    EXPECT_EQ(first["path"], (downloads() / "report.bin").string());
    EXPECT_EQ(read_bytes(downloads() / "report.bin"), expected);

    // report.bin and report (1).bin are both taken, so this save must land as report (2).bin.
    Json second = download(*session, Json::array({1, 2, 3}), "report.bin", 2);
    EXPECT_EQ(second["ok"], true) << second.dump();
    EXPECT_EQ(second["path"], (downloads() / "report (2).bin").string());
    EXPECT_EQ(read_bytes(downloads() / "report (2).bin"), std::string("\x01\x02\x03"));
    EXPECT_EQ(read_bytes(downloads() / "report.bin"), expected) << "the first file is never replaced";
    EXPECT_EQ(read_bytes(downloads() / "report (1).bin"), "already here");

    // A name that would hide the file or climb out of the folder lands inside it, visible.
    Json hidden = download(*session, Json::array({65}), "../.profile", 3);
    EXPECT_EQ(hidden["ok"], true) << hidden.dump();
    fs::path saved = hidden["path"].get<std::string>();
    EXPECT_EQ(saved.parent_path(), downloads());
    EXPECT_NE(saved.filename().string().front(), '.');
    // "../" from the download folder would reach the private root, so nothing may appear there.
    EXPECT_FALSE(fs::exists(folders_.root() / ".profile"));

    // A Downloads folder that cannot be made: the page hears of the failure, and nothing is left behind.
    std::ofstream(folders_.root() / "blocker") << "a file, not a folder";
    // "blocker" is a plain file, so a Downloads folder beneath it cannot be created.
    point_downloads_at(folders_.root() / "blocker" / "Downloads");
    // A failed save still appends to window.__downloads, so this is report four.
    Json failed = download(*session, bytes, "report.bin", 4);
    EXPECT_EQ(failed["ok"], false) << failed.dump();
    EXPECT_EQ(failed["name"], "report.bin");
    EXPECT_NE(failed["error"].get<std::string>().find("cannot create"), std::string::npos) << failed.dump();

    // report.bin, report (1).bin, report (2).bin and the saved dotted-name file make four. A
    // leftover .wkdownload partial file would fail its check and raise the count.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(downloads())) {
        EXPECT_FALSE(entry.path().extension() == ".wkdownload") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 4u);

    // Optional chaining makes typeof answer "undefined" when there is no clipboard, rather than
    // throwing.
    auto clipboard = session->execute("return typeof navigator.clipboard?.write");
    ASSERT_TRUE(clipboard.has_value()) << clipboard.error();
    EXPECT_EQ(*clipboard, "function") << "the clipboard can be written on our origin";
    EXPECT_TRUE(session->close().has_value());
}

}  // namespace
}  // namespace calyvex::e2e
