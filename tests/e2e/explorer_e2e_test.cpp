/*
 * Drives the Explorer screen end to end. Each test starts the program, imports a calendar and
 * moves to Explorer. It then waits through LISTED_ROWS until the list's count line matches, and
 * compares what the page shows with what the engine binary answers when run directly on the
 * imported copy. Listeners are registered through execute_async before the action they watch; page
 * state is read by polling with wait_for. The tests cover streamed and ordered items, an inert
 * hostile HTML body, all-day dates with a UTF-8 text attachment, and attachment downloads with
 * exact bytes and numbered renaming.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "tests/e2e/loopback_recorder.h"
#include "tests/e2e/screen_import.h"

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;

// What the engine itself answers, run directly.
Json engine_answer(const std::vector<std::string>& args) {
    // Parsing with no callback and exceptions off turns bad output into a discarded value, and a
    // failed run gives null. Neither is an object, so callers' is_object checks catch both.
    auto run = platform::run_blocking({std::string(CALYVEX_BIN_DIR) + "/calyvexEngine", args, {}});
    return run ? Json::parse(run->stdout_bytes, nullptr, false) : Json();
}

// Both ways the page could reach the shell, the body's own two, made here by the page itself; done once the shell
// has answered each, and so noted both.
constexpr const char* CALL_THE_SHELL = R"JS(
  const done = arguments[arguments.length - 1];
  Promise.allSettled([
    window.__CALYVEX_BRIDGE__.invoke('pst_read_logs'),
    window.webkit.messageHandlers.calyvexBridge.postMessage('pst_read_logs'),
  ]).then(() => done(true));
)JS";

// Decodes standard base64 leniently: characters outside the alphabet, such as '=' padding or line
// breaks, are skipped, and fewer than eight leftover bits at the end are dropped. Four characters
// give 24 bits and three bytes; two characters and "==" give 12 bits, one byte, with four bits
// dropped.
std::string decode_base64(const std::string& text) {
    static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        auto at = ALPHABET.find(c);
        if (at == std::string::npos)
            continue;
        // Only the low count bits are pending, at most 13 after this step; older high bits shift
        // out of the unsigned value without harm.
        bits = (bits << 6) | static_cast<unsigned>(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // After count drops by 8, the byte is the eight bits just above the still-pending
            // ones; the mask discards older bits.
            bytes.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return bytes;
}

// Counts the streamed items as the interface hears them, in window.__streamed.
constexpr const char* COUNT_STREAMED = R"JS(
  const done = arguments[arguments.length - 1];
  window.__streamed = 0;
  window.__CALYVEX_BRIDGE__.listen('extract-items', (e) => { window.__streamed += e.payload.items.length; })
    .then(() => done(true),
    (error) => done(String(error)));
)JS";

// The list once it holds `count` items and the progress dialog is gone: its count line.
constexpr const char* LISTED_ROWS = R"JS(
  const [count] = arguments;
  const line = document.querySelector('[data-testid=count-line]')?.textContent;
  if (document.querySelector('[data-testid=progress-dialog]') ||
      line !== `${count} of ${count} message${count === 1 ? '' : 's'}`) return false;
  return { line };
)JS";

// The subjects of every row in list order: the list draws only the rows in view, so it is scrolled a box at a time,
// each time waiting until the rows of the new place are drawn.
constexpr const char* ALL_SUBJECTS = R"JS(
  const done = arguments[arguments.length - 1];
  const box = document.querySelector('[data-testid=message-rows]');
  const subjects = [];
  const rowsHere = () => [...box.querySelectorAll('[data-testid=message-row]')];
  const step = () => {
    const rows = rowsHere();
    const height = rows[0].offsetHeight;
    // The drawing of the last scroll position still holds the rows in view at both of its edges, not an older one.
    const first = Math.floor(box.scrollTop / height);
    const last = Math.floor((Math.min(box.scrollTop + box.clientHeight, box.scrollHeight) - 1) / height);
    const drawn = (index) => rows.some((row) => Number(row.dataset.index) === index);
    if (!drawn(first) || !drawn(last)) return requestAnimationFrame(step);
    for (const row of rows) subjects[Number(row.dataset.index)] = row.firstElementChild.textContent;
    if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) return done(subjects);
    box.scrollTop += box.clientHeight;
    requestAnimationFrame(step);
  };
  step();
)JS";

// The dialogs of the page are kept instead of shown, so that the test can read them and nothing blocks.
constexpr const char* KEEP_ALERTS =
    "window.__alerts = []; window.alert = (text) => window.__alerts.push(String(text));"
    " return true";

class ExplorerE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_display())
            GTEST_SKIP() << "needs a display";
        fs::create_directories(folders_.root() / "config");
        // The download folder is root/Downloads, which the download test compares saved paths
        // against.
        std::ofstream(folders_.root() / "config" / "user-dirs.dirs")
            << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"" << downloads().string() << "\"\n";
    }
    fs::path downloads() const { return folders_.root() / "Downloads"; }

    PrivateFolders folders_{"explorer"};
};

TEST_F(ExplorerE2e, an_imported_calendar_streams_every_item_the_engine_reports_into_the_list) {
    const fs::path calendar = corpus_file("node-ical/festival-multiday-rrule.ics");
    auto session = start_and_import(folders_, {calendar});
    ASSERT_TRUE(session.has_value()) << session.error();
    // Registered before the move to Explorer, so batches sent after that point are counted.
    ASSERT_EQ(session->execute_async(COUNT_STREAMED).value_or("no answer"), true);
    ASSERT_TRUE(go_to_screen(*session, "Next", "Explorer").has_value());

    const Json extracted = engine_answer({"extract", imported_copy(folders_, calendar).string(), "0"});
    ASSERT_TRUE(extracted.is_object());
    const std::size_t total = extracted["TotalMessages"].get<std::size_t>();
    // Guards that the fixture yields a large list rather than a handful of rows.
    ASSERT_GT(total, 100u);
    // LISTED_ROWS stays false while the progress dialog shows or the count line differs; it has up
    // to 60 s.
    auto listed = session->wait_for(LISTED_ROWS, 60000, Json::array({total}));
    ASSERT_TRUE(listed.has_value()) << listed.error();
    ASSERT_TRUE(listed->is_object()) << "the list never held " << total << " items";
    // With more than 100 items the line takes the plural "messages".
    EXPECT_EQ((*listed)["line"], std::to_string(total) + " of " + std::to_string(total) + " messages");
    Json subjects = Json::array();
    // A missing or empty Subject is expected as "(No Subject)" in the list.
    for (const Json& item : extracted["Messages"])
        subjects.push_back(item.value("Subject", "").empty() ? "(No Subject)" : item["Subject"]);
    // ALL_SUBJECTS stores each subject at its row's data-index, so this also checks that list
    // order equals engine order.
    EXPECT_EQ(session->execute_async(ALL_SUBJECTS).value_or(Json()), subjects);
    // __streamed sums the items carried by extract-items events, so equality means every item
    // arrived through them.
    EXPECT_EQ(session->execute("return window.__streamed").value_or(0), total) << "the items came as a stream";
    EXPECT_TRUE(session->close().has_value());
}

TEST_F(ExplorerE2e, a_hostile_body_runs_nothing_and_reaches_nothing_and_the_page_still_answers) {
    // The recorder logs every request it receives; any entry means the body reached the network.
    LoopbackRecorder server;
    // One fetch to /script, reused in every script-running spot of the body.
    const std::string reach = "fetch('" + server.address("/script") + "')";
    // One body holding every way in; TEXT escapes (\; \,) as a calendar carries them.
    const std::string body =
        "<html><head><base href=\"" + server.address("/base/") +
        "\">"
        "<meta http-equiv=\"refresh\" content=\"0\\;url=" +
        server.address("/refresh") +
        "\">"
        "<style>body{display:none} html{background:url(" +
        server.address("/css") +
        ")}</style>"
        "<link rel=\"stylesheet\" href=\"" +
        server.address("/link.css") +
        "\"></head>"
        "<body onload=\"" +
        reach +
        "\"><p>Quarterly review</p>"
        "<script>" +
        reach +
        "\\;parent.postMessage('hostile'\\,'*')\\;"
        "parent.__CALYVEX_BRIDGE__.invoke('pst_read_logs')\\;"
        "window.webkit.messageHandlers.calyvexBridge.postMessage('pst_read_logs')</script>"
        "<img src=\"" +
        server.address("/remote.png") +
        "\">"
        "<img src=\"x\" onerror=\"" +
        reach +
        "\">"
        "<a id=\"js\" href=\"javascript:" +
        reach +
        "\">open</a>"
        "<svg onload=\"" +
        reach + "\"><script>" + reach +
        "</script>"
        "<image href=\"" +
        server.address("/svg.png") +
        "\"/></svg>"
        "<iframe src=\"" +
        server.address("/iframe") +
        "\"></iframe>"
        "<form action=\"" +
        server.address("/form") + "\" method=\"post\"><input name=\"q\" autofocus onfocus=\"" + reach +
        "\"><button>Send</button></form>"
        "<div style=\"position:fixed\\;top:0\\;left:0\\;width:100vw\\;height:100vh\\;z-index:2147483647\\;"
        "background:url(" +
        server.address("/overlay.png") + ")\" onmouseover=\"" + reach +
        "\">cover</div>"
        "<a href=\"" +
        server.address("/blank") + "\" target=\"_blank\">blank</a></body></html>";
    // Made outside the home, so that the detection finds only the copy that is imported.
    PrivateFolders made("hostile-fixture");
    const fs::path fixture = made.root() / "hostile-body.ics";
    // iCalendar lines end in CRLF. The body has no line breaks, so it sits whole on the X-ALT-DESC
    // line as HTML.
    std::ofstream(fixture) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//e2e//hostile//EN\r\nBEGIN:VEVENT\r\n"
                              "UID:hostile-1\r\nDTSTAMP:20240501T090000Z\r\nDTSTART:20240502T090000Z\r\n"
                              "SUMMARY:Hostile body\r\nDESCRIPTION:plain text\r\nX-ALT-DESC;FMTTYPE=text/html:"
                           << body << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // The engine hands the markup over as it stands: the page is what must hold it.
    const Json explored = engine_answer({"extract", fixture.string(), "0"});
    ASSERT_TRUE(explored.is_object());
    // A missing Body becomes empty, failing every check that follows.
    const std::string engine_body = explored["Messages"][0].value("Body", "");
    // The engine must keep each risky piece, so any protection the later checks see comes from the
    // page.
    for (const std::string piece : {"<script>", "onerror=", "javascript:", "<iframe", "<form", "http-equiv", "<base",
                                    "position:fixed", "target=\"_blank\"", "<svg"})
        EXPECT_NE(engine_body.find(piece), std::string::npos) << piece << " in " << engine_body;

    auto session = start_and_import(folders_, {fixture});
    ASSERT_TRUE(session.has_value()) << session.error();
    ASSERT_TRUE(go_to_screen(*session, "Next", "Explorer").has_value());
    // The fixture holds one event, so the list shows one row.
    ASSERT_TRUE(session->wait_for(LISTED_ROWS, 30000, Json::array({1})).value_or(false).is_object());

    // Every way out of the frame: the shell's bridge (seen by the shell itself, below the page's frozen bridge object),
    // the page's messages, its title and its address.
    const std::size_t noted_before = bridge_record(folders_).size();
    // The message listener and the baseline are set before the click that opens the body, so
    // anything the body does on load is caught.
    auto watched = session->execute(R"JS(
      window.__messages = [];
      window.addEventListener('message', (event) => window.__messages.push(String(event.data)));
      window.__before = { title: document.title, href: location.href, windows: window.length };
      document.querySelector('[data-testid=message-row]').click();
      return true;
    )JS");
    ASSERT_TRUE(watched.has_value()) << watched.error();
    auto framed = session->wait_for("return !!document.querySelector('[data-testid=message-body-frame]')", 30000);
    ASSERT_EQ(framed.value_or(false), true);
    // With no arguments passed, arguments[0] is the done callback, so this waits three seconds for
    // load handlers, refreshes and timers in the body.
    ASSERT_TRUE(session->execute_async("setTimeout(arguments[0], 3000)").has_value());
    // The main window comes up after the splash; until then the page has no size to point into.
    ASSERT_EQ(session->wait_for("return innerWidth > 0 && innerHeight > 0", 20000).value_or(false), true);

    auto after = session->execute(R"JS(
      const frame = document.querySelector('[data-testid=message-body-frame]');
      const box = frame.getBoundingClientRect();
      // What lies under the middle of the page's own controls: the control itself, not something laid over it.
      const onTop = (element) => {
        const r = element.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return hit === element || element.contains(hit) || `${hit?.tagName} ${hit?.dataset?.testid ?? ''}`;
      };
      const row = document.querySelector('[data-testid=message-row]');
      const search = document.querySelector('[data-testid=search-box]');
      const previous = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Previous');
      return {
        messages: window.__messages,
        title: document.title === window.__before.title, href: location.href === window.__before.href,
        windows: window.length, sandbox: frame.getAttribute('sandbox'),
        frameInside: box.width > 0 && box.right <= window.innerWidth && box.bottom <= window.innerHeight + 1,
        rowOnTop: onTop(row), previousOnTop: !!previous && onTop(previous), searchOnTop: !search || onTop(search),
        bodyShown: getComputedStyle(document.body).display !== 'none',
      };
    )JS");
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_EQ((*after)["messages"], Json::array()) << after->dump();
    EXPECT_EQ((*after)["title"], true);
    EXPECT_EQ((*after)["href"], true);
    EXPECT_EQ((*after)["windows"], 1) << "the body opened no frame of its own";
    // getAttribute gives null when the attribute is absent. An empty sandbox value means every
    // sandbox restriction applies, scripts and forms included.
    EXPECT_EQ((*after)["sandbox"], "");
    EXPECT_EQ((*after)["rowOnTop"], true);
    EXPECT_EQ((*after)["previousOnTop"], true);
    EXPECT_EQ((*after)["searchOnTop"], true);
    EXPECT_EQ((*after)["bodyShown"], true);
    EXPECT_EQ(server.requests(), std::vector<std::string>()) << "the body reached the network";
    // The same two calls made by the page itself show that the record hears both ways; the body's, had it made any,
    // would stand beside them. The page's own other calls (the window's state) are no concern here.
    ASSERT_EQ(session->execute_async(CALL_THE_SHELL).value_or("no answer"), true);
    const std::vector<std::string> noted = bridge_record(folders_);
    // Checked first so that begin() plus noted_before stays within the vector.
    ASSERT_GE(noted.size(), noted_before);
    std::vector<std::string> reaching;
    // Only foreign lines and own pst_read_logs calls are kept; the page's other own calls are
    // ignored.
    for (auto line = noted.begin() + static_cast<std::ptrdiff_t>(noted_before); line != noted.end(); ++line)
        if (line->starts_with("foreign ") || *line == "own \"pst_read_logs\"")
            reaching.push_back(*line);
    // The bridge invoke is recorded as own "pst_read_logs" and the direct postMessage as foreign
    // "(unreadable)". Any call by the body would add lines.
    EXPECT_EQ(reaching, (std::vector<std::string>{"own \"pst_read_logs\"", "foreign \"(unreadable)\""}))
        << "the shell hears the page's own two calls, and nothing of the body";

    // The page still answers: the attachments-free item's view goes when Previous leads back to the Import screen.
    ASSERT_TRUE(click_button(*session, "Previous"));
    auto back =
        session->wait_for("return document.querySelector('main [data-screen]').dataset.screen === 'Import'", 30000);
    EXPECT_EQ(back.value_or(false), true);
    // Checked again after navigation, in case leaving the screen let a deferred request out.
    EXPECT_EQ(server.requests(), std::vector<std::string>());
    EXPECT_TRUE(session->close().has_value());
}

TEST_F(ExplorerE2e, an_all_day_item_shows_its_day_alone_and_a_utf8_text_attachment_keeps_its_accents) {
    const std::string note = "Réunion d'équipe à Zürich\n";
    // "Réunion d'équipe à Zürich\n" in UTF-8, as base64.
    const std::string note_base64 = "UsOpdW5pb24gZCfDqXF1aXBlIMOgIFrDvHJpY2gK";
    // Guards the fixture itself, so that a failed preview check below cannot come from a wrong
    // encoded string.
    ASSERT_EQ(decode_base64(note_base64), note);
    PrivateFolders made("all-day-fixture");
    const fs::path fixture = made.root() / "all-day.ics";
    // Two events. The first is DATE-valued, from one day to the next, so it covers a single day.
    // The second is timed and carries a base64 text/plain attachment named notes.txt.
    std::ofstream(fixture) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//e2e//all-day//EN\r\n"
                              "BEGIN:VEVENT\r\nUID:holiday-1\r\nDTSTAMP:20240501T090000Z\r\n"
                              "DTSTART;VALUE=DATE:20240502\r\nDTEND;VALUE=DATE:20240503\r\nSUMMARY:Company holiday\r\n"
                              "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:notes-1\r\nDTSTAMP:20240501T090000Z\r\n"
                              "DTSTART:20240503T090000Z\r\nSUMMARY:Planning\r\n"
                              "ATTACH;FMTTYPE=text/plain;ENCODING=BASE64;VALUE=BINARY;FILENAME=notes.txt:"
                           << note_base64 << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    auto session = start_and_import(folders_, {fixture});
    ASSERT_TRUE(session.has_value()) << session.error();
    ASSERT_TRUE(go_to_screen(*session, "Next", "Explorer").has_value());
    ASSERT_TRUE(session->wait_for(LISTED_ROWS, 30000, Json::array({2})).value_or(false).is_object());

    // The all-day row and its item view show the day in the page's own form, and no time of day.
    auto dates = session->execute(R"JS(
      const rows = [...document.querySelectorAll('[data-testid=message-row]')];
      rows[0].click();
      return { day: new Date(2024, 4, 2).toLocaleDateString(), row: rows[0].children[2].textContent };
    )JS");
    ASSERT_TRUE(dates.has_value()) << dates.error();
    EXPECT_EQ((*dates)["row"], (*dates)["day"]) << dates->dump();
    // JavaScript months count from zero, so new Date(2024, 4, 2) is 2 May in local time, formatted
    // like the page does. The third cell of the row must show only that.
    auto viewed = session->wait_for("return document.querySelector('[data-testid=item-date]')?.textContent", 30000);
    EXPECT_EQ(viewed.value_or(Json()), (*dates)["day"]);

    // The second item's text attachment, previewed.
    auto preview = session->wait_for(R"JS(
      const rows = document.querySelectorAll('[data-testid=message-row]');
      if (!document.querySelector('[data-testid=attachment-entry]')) { rows[1].click(); return false; }
      if (!document.querySelector('[data-testid=attachment-dialog]'))
        document.querySelector('[data-testid=attachment-entry]').click();
      return document.querySelector('[data-testid=text-preview]')?.textContent ?? false;
    )JS",
                                     15000);
    // Each poll without an attachment entry clicks the second row again; one without the dialog
    // clicks the entry. The steps thus advance across polls until the preview text appears or 15 s
    // pass.
    ASSERT_TRUE(preview.has_value()) << preview.error();
    // Exact equality also checks the trailing newline and every accent.
    EXPECT_EQ(*preview, note);
    EXPECT_TRUE(session->close().has_value());
}

TEST_F(ExplorerE2e, a_downloaded_attachment_lands_in_downloads_with_its_exact_bytes_and_again_under_a_new_name) {
    const fs::path calendar = corpus_file("python-icalendar/issue_1549_binary_attachment.ics");
    auto session = start_and_import(folders_, {calendar});
    ASSERT_TRUE(session.has_value()) << session.error();
    ASSERT_TRUE(go_to_screen(*session, "Next", "Explorer").has_value());
    // Alerts are kept before any download, so the success message is readable and no dialog
    // blocks.
    ASSERT_EQ(session->execute(KEEP_ALERTS).value_or(false), true);
    const Json extracted = engine_answer({"extract", imported_copy(folders_, calendar).string(), "0"});
    ASSERT_TRUE(extracted.is_object());
    ASSERT_TRUE(
        session->wait_for(LISTED_ROWS, 30000, Json::array({extracted["TotalMessages"]})).value_or(false).is_object());

    // The first item with an attachment, opened in the attachment dialog.
    std::size_t at = 0;
    // The first item whose engine answer lists any attachment; the row at the same index is
    // clicked, relying on list order equalling engine order.
    while (at < extracted["Messages"].size() && extracted["Messages"][at]["Attachments"].empty())
        ++at;
    ASSERT_LT(at, extracted["Messages"].size());
    const Json& item = extracted["Messages"][at];
    // The engine gives the attachment's content as base64, decoded here to the bytes the saved
    // file must hold.
    const Json attachment = engine_answer(
        {"extract-attachment", imported_copy(folders_, calendar).string(), item["Id"].get<std::string>(), "0"});
    ASSERT_TRUE(attachment.is_object());
    const std::string expected = decode_base64(attachment["Content"].get<std::string>());
    // A non-empty expectation keeps the byte comparisons meaningful.
    ASSERT_FALSE(expected.empty());
    auto opened = session->execute(R"JS(
      const [at] = arguments;
      document.querySelectorAll('[data-testid=message-row]')[at].click();
      return true;
    )JS",
                                   Json::array({at}));
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // The entry is clicked while the dialog is closed; the poll ends once the dialog shows the
    // attachment's name.
    auto entry = session->wait_for(R"JS(
      const entry = document.querySelector('[data-testid=attachment-entry]');
      if (entry && !document.querySelector('[data-testid=attachment-dialog]')) entry.click();
      const name = document.querySelector('[data-testid=attachment-name]');
      return name ? { name: name.textContent } : false;
    )JS",
                                   15000);
    ASSERT_TRUE(entry.has_value() && entry->is_object()) << entry.value_or("no answer").dump();

    // The shell's report of each saved file, as the interface hears it.
    ASSERT_EQ(session
                  ->execute_async(R"JS(
      const done = arguments[arguments.length - 1];
      window.__saved = [];
      window.__CALYVEX_BRIDGE__.listen('window:download-finished', (e) => window.__saved.push(e.payload.path))
        .then(() => done(true), (error) => done(String(error)));
    )JS")
                  .value_or("no answer"),
              true);
    // nth counts downloads from one. Each call clicks Download, waits for the nth alert to report
    // success, then for the nth saved path. Failure yields an empty path, so later comparisons
    // fail without crashing.
    auto download = [&](std::size_t nth) {
        EXPECT_TRUE(click_button(*session, "Download"));
        auto told = session->wait_for("return window.__alerts.length >= " + std::to_string(nth) +
                                          " && window.__alerts[" + std::to_string(nth - 1) + "]",
                                      15000);
        EXPECT_TRUE(told.has_value() && told->get<std::string>().starts_with("Attachment downloaded successfully: "))
            << told.value_or("no answer").dump();
        auto saved = session->wait_for("return window.__saved[" + std::to_string(nth - 1) + "]", 30000);
        return saved && saved->is_string() ? fs::path(saved->get<std::string>()) : fs::path();
    };
    const fs::path first = download(1);
    EXPECT_EQ(first.parent_path(), downloads());
    EXPECT_EQ(read_bytes(first), expected);

    const fs::path second = download(2);
    EXPECT_EQ(second.parent_path(), downloads());
    EXPECT_NE(second, first);
    // No numbered file exists beforehand, so the second save takes " (1)" between stem and
    // extension: "a.bin" becomes "a (1).bin".
    EXPECT_EQ(second.filename(), first.stem().string() + " (1)" + first.extension().string());
    EXPECT_EQ(read_bytes(second), expected);
    EXPECT_EQ(read_bytes(first), expected) << "the first download is never replaced";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& file : fs::directory_iterator(downloads()))
        ++files;
    // Exactly two files, so neither save left a partial or extra file behind.
    EXPECT_EQ(files, 2u);
    EXPECT_TRUE(session->close().has_value());
}

}  // namespace
}  // namespace calyvex::e2e
