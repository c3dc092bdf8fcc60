/*
 * Tests the opener module with a launcher that records each address and fails any address
 * containing "broken". This lets the tests see which addresses reached the handler and how a
 * handler failure is reported.
 */
#include "framework/modules/opener_module.h"

#include <gtest/gtest.h>

#include <mutex>

#include "framework/modules/module_test_harness.h"

namespace calyvex::framework::modules {
namespace {

class OpenerModuleTest : public ::testing::Test {
  protected:
    std::mutex mutex;
    std::vector<std::string> opened;
    ModuleHarness h{{make_opener_module()}, [this](const std::string& url) -> Result<> {
                        std::lock_guard lock(mutex);
                        // Returning here keeps the broken address out of opened, so the later
                        // check sees only handled addresses.
                        if (url.find("broken") != std::string::npos)
                            return fail("no handler for " + url);
                        opened.push_back(url);
                        return {};
                    }};
};

TEST_F(OpenerModuleTest, opens_addresses_of_its_scope_with_the_default_handler) {
    EXPECT_TRUE(h.call("plugin:opener|open_url", {{"url", "https://example.com/guide"}}).ok);
    // The same command is admitted from the splashscreen window as well as from main.
    EXPECT_TRUE(h.call("plugin:opener|open_url", {{"url", "mailto:help@example.com"}}, "splashscreen").ok);
    struct Case {
        Json args;
        std::string error;
    };
    // Errors come from three places: the scope (a file address, or a named program), the launcher
    // (broken), and the argument reader (a missing url).
    const Case cases[] = {
        {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
        {{{"url", "https://example.com"}, {"with", "firefox"}},
         "Not allowed to open url https://example.com with firefox"},
        {{{"url", "https://broken.example"}}, "no handler for https://broken.example"},
        {Json::object(), "invalid args `url` for command `open_url`: missing required key url"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.call("plugin:opener|open_url", c.args).error(), c.error);
    std::lock_guard lock(mutex);
    // Only the two admitted calls were recorded; refused and failing addresses never reach the
    // list.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/guide", "mailto:help@example.com"}));
}

TEST_F(OpenerModuleTest, refuses_to_open_or_reveal_paths) {
    // With no `with` argument, the refusal has no " with" suffix.
    EXPECT_EQ(h.call("plugin:opener|open_path", {{"path", "/home/u/a.ics"}}).error(),
              "Not allowed to open path /home/u/a.ics");
    EXPECT_EQ(h.call("plugin:opener|reveal_item_in_dir", {{"path", "/home/u/a.ics"}}).error(),
              "Not allowed to reveal path /home/u/a.ics");
    std::lock_guard lock(mutex);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace calyvex::framework::modules
