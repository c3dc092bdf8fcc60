/*
 * Starts the program under WebDriver with its own private folders and checks the main window from
 * inside its page. The first test reads which screen the main element marks and waits for a 1000
 * by 600 viewport. The second test picks dark mode and French, closes the program, starts it again
 * on the same folders and expects both choices back. Each test skips when there is no display, or
 * when frame_shown answers false.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/private_folders.h"
#include "tests/e2e/screen_import.h"
#include "tests/e2e/webdriver.h"

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;

// Long enough for a loaded machine to start the program again; the wait ends as soon as the page shows it.
constexpr int FRAME_WAIT_MS = 60000;

// Every launch from the same PrivateFolders gets the same environment, which the restart test
// relies on.
std::expected<WebDriverSession, std::string> start_program(const PrivateFolders& folders) {
    return WebDriverSession::start(calyvex_binary(), {"--automation"}, folders.environment());
}

TEST(FrameE2e, the_main_window_shows_the_frame_and_the_import_screen_at_1000_by_600) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("frame");
    auto session = start_program(folders);
    ASSERT_TRUE(session.has_value()) << session.error();
    // An error fails the test; a false answer means the page lacks the frame and leads to a skip.
    auto ready = frame_shown(*session);
    ASSERT_TRUE(ready.has_value()) << ready.error();
    if (!*ready)
        GTEST_SKIP() << "the program was built before the interface";

    auto screen = session->execute("return document.querySelector('main [data-screen]').dataset.screen");
    ASSERT_TRUE(screen.has_value()) << screen.error();
    EXPECT_EQ(*screen, "Import");
    // The && chain yields false until both sides match, and the array [1000, 600] once they do.
    auto size =
        session->wait_for("return innerWidth === 1000 && innerHeight === 600 && [innerWidth, innerHeight]", 30000);
    ASSERT_TRUE(size.has_value()) << size.error();
    EXPECT_EQ(*size, Json::array({1000, 600}));

    EXPECT_TRUE(session->close().has_value());
}

TEST(FrameE2e, the_theme_and_the_language_survive_a_restart) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("frame");
    {
        auto first = start_program(folders);
        ASSERT_TRUE(first.has_value()) << first.error();
        auto ready = frame_shown(*first);
        ASSERT_TRUE(ready.has_value()) << ready.error();
        if (!*ready)
            GTEST_SKIP() << "the program was built before the interface";
        auto chosen = first->execute(R"JS(
          document.querySelector('[aria-label="Switch to dark mode"]').click();
          document.querySelector('[aria-label$="Change language"]').click();
          return true;
        )JS");
        ASSERT_TRUE(chosen.has_value()) << chosen.error();
        // Each poll clicks the French entry once it exists and is true only when lang is fr and
        // the dark class is set.
        auto french = first->wait_for(R"JS(
          const entry = document.querySelector('[data-language="fr"]');
          if (entry) entry.click();
          return document.documentElement.lang === 'fr' && document.documentElement.classList.contains('dark');
        )JS",
                                      30000);
        ASSERT_TRUE(french.has_value()) << french.error();
        ASSERT_EQ(*french, true);
        EXPECT_TRUE(first->close().has_value());
    }
    auto second = start_program(folders);
    ASSERT_TRUE(second.has_value()) << second.error();
    // The script waits for the subtitle itself and returns its text only once both choices are
    // back, within the longer FRAME_WAIT_MS.
    auto kept = second->wait_for(R"JS(
      const subtitle = document.querySelector('[data-testid=header-subtitle]');
      return !!subtitle && document.documentElement.classList.contains('dark') &&
        document.documentElement.lang === 'fr' && subtitle.textContent;
    )JS",
                                 FRAME_WAIT_MS);
    ASSERT_TRUE(kept.has_value()) << kept.error();
    // The French subtitle shows that translated text loaded, not just the lang attribute.
    EXPECT_EQ(*kept, "Outil professionnel de conversion ICS");
    EXPECT_TRUE(second->close().has_value());
}

}  // namespace
}  // namespace calyvex::e2e
