#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/private_folders.h"
#include "tests/e2e/webdriver.h"

namespace calyvex::e2e {

// The shared corpus of real calendars: in CALYVEX_SHARED_DIR when set, else beside the source tree.
std::filesystem::path corpus_file(const std::string& relative);

// Waits for the main page to show the frame (title bar, header and a screen): true once it does, false when the page
// is the one a program built without the interface shows, an error when neither appears within a minute.
std::expected<bool, std::string> frame_shown(WebDriverSession& session);

// Starts the program with `folders`' environment and `environment` added, and waits for the frame and its first
// screen, the Import screen.
std::expected<WebDriverSession, std::string> start_on_import_screen(
    const PrivateFolders& folders, const std::map<std::string, std::string>& environment = {});

// Copies `files` into the Documents folder of `folders`' home, starts the program there with `environment` added,
// lets the detection find them and imports every one through the Import screen. Answers the session once each file
// is listed as Ready, still on the Import screen. The copies keep their file names.
std::expected<WebDriverSession, std::string> start_and_import(
    const PrivateFolders& folders, const std::vector<std::filesystem::path>& files,
    const std::map<std::string, std::string>& environment = {});

// Where start_and_import put the copy of `file`.
std::filesystem::path imported_copy(const PrivateFolders& folders, const std::filesystem::path& file);

// Every message that reached the shell's bridge, as the driven program notes them: "own" (sent with the page
// script's token) or "foreign", then the command named.
std::vector<std::string> bridge_record(const PrivateFolders& folders);

// Clicks the first enabled button whose text starts with `text`; answers whether there was one.
bool click_button(WebDriverSession& session, const std::string& text);

// Clicks the footer's Next until the screen `screen` ("Explorer", "Conversion") is shown.
std::expected<void, std::string> go_to_screen(WebDriverSession& session, const std::string& button,
                                              const std::string& screen);

}  // namespace calyvex::e2e
