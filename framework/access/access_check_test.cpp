/*
 * Tests the access check in two ways: against the table built from the program's context, and
 * against hand-made tables. It also tests the wildcard matcher on its own. The cases pin exact
 * command names, window labels and page addresses, so any change to the built table or to the
 * origin rules fails as one named case.
 */
#include "framework/access/access_check.h"

#include <gtest/gtest.h>

#include "config/app_context.h"

namespace calyvex::framework {
namespace {

const config::CommandAccessTable& table() {
    // Built once on first use and then only read by every test.
    static const config::CommandAccessTable t = config::build_app_context().access;
    return t;
}

// Pins the whole shape of the built table: adding or removing a permission changes the count of
// 133, and any change to a window list or a global scope list must be matched here word for word.
TEST(CommandAccessTable, grants_133_keys_to_both_windows_for_own_pages_only) {
    EXPECT_EQ(table().allowed.size(), 133u);
    EXPECT_TRUE(table().denied.empty());
    EXPECT_TRUE(table().command_scopes.empty());
    EXPECT_FALSE(table().checks_own_commands);
    for (const auto& [key, grants] : table().allowed) {
        EXPECT_TRUE(key.starts_with("plugin:")) << key;
        ASSERT_FALSE(grants.empty()) << key;
        for (const config::AccessGrant& g : grants) {
            EXPECT_EQ(g.windows, (std::vector<std::string>{"main", "splashscreen"})) << key;
            EXPECT_TRUE(g.webviews.empty()) << key;
            EXPECT_FALSE(g.scope) << key;
        }
    }
    ASSERT_EQ(table().global_scopes.size(), 2u);
    EXPECT_EQ(table().global_scopes.at("fs").allow,
              (std::vector<std::string>{"$DOWNLOAD", "$DOWNLOAD/*", "$DESKTOP", "$DESKTOP/*", "$DOCUMENT",
                                        "$DOCUMENT/*", "$HOME", "$HOME/*"}));
    EXPECT_EQ(table().global_scopes.at("opener").allow,
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

// One expected outcome; the window label is passed as both the window and the web-view label.
struct Decision {
    std::string command;
    std::string window;
    std::string page;
    bool allowed;
};

TEST(CheckCommandAccess, decides_each_call_as_the_table_says) {
    const std::string own = "calyvex://localhost/";
    const Decision cases[] = {
        {"plugin:window|set_size", "main", own, true},
        {"plugin:window|set_size", "splashscreen", own, true},
        {"plugin:event|listen", "main", "calyvex://localhost/index.html?x#y", true},
        {"plugin:fs|stat", "main", "calyvex://localhost", true},
        {"plugin:app|framework_version", "main", own, true},
        {"plugin:window|set_title", "main", own, false},
        {"plugin:window|set_decorations", "main", own, false},
        {"plugin:deep-link|get_current", "main", own, false},
        {"plugin:fs|size", "main", own, false},
        {"plugin:window|Set_Size", "main", own, false},
        {"plugin:window|set_size ", "main", own, false},
        {"plugin:windows|set_size", "main", own, false},
        {"plugin:window|", "main", own, false},
        {"plugin:window|set_size", "Main", own, false},
        {"plugin:window|set_size", "other", own, false},
        {"plugin:window|set_size", "main", "https://example.com/", false},
        {"plugin:window|set_size", "main", "calyvex://localhost.example.com/", false},
        {"plugin:window|set_size", "main", "calyvex://localhost@example.com/", false},
        {"plugin:window|set_size", "main", "about:blank", false},
        {"plugin:window|set_size", "main", "", false},
        // The program's own commands are not looked up: any window, any page.
        {"pst_explore", "main", own, true},
        {"confirm_close_app", "splashscreen", own, true},
        {"greet", "other", "https://example.com/", true},
    };
    for (const Decision& c : cases) {
        // With the same label in both places, a grant may match through either its window or its
        // web-view list.
        auto decision = check_command_access(table(), c.command, c.window, c.window, c.page);
        EXPECT_EQ(decision.has_value(), c.allowed) << c.command << " from " << c.window << " at " << c.page;
        // Only refusals have their text checked, and it must be exactly the text command_refusal
        // builds.
        if (!c.allowed && !decision) {
            EXPECT_EQ(decision.error(), "Command " + c.command + " not allowed by ACL");
        }
    }
}

TEST(CheckCommandAccess, own_commands_answer_no_grants_and_plugin_commands_their_grants) {
    // An own command succeeds with no grants, while a granted plugin command returns the one grant
    // that matched.
    auto own = check_command_access(table(), "pst_convert", "main", "main", "calyvex://localhost/");
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->empty());
    auto granted = check_command_access(table(), "plugin:dialog|open", "main", "main", "calyvex://localhost/");
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->size(), 1u);
}

TEST(CheckCommandAccess, denied_entries_and_web_view_patterns_apply) {
    config::CommandAccessTable t;
    // The second list holds web-view patterns, so this grant can match only through the web-view
    // label.
    config::AccessGrant by_view{{}, {"view-*"}, std::nullopt};
    t.allowed["plugin:x|a"] = {by_view};
    t.allowed["plugin:x|c"] = {by_view};
    t.denied["plugin:x|c"] = {by_view};
    const std::string own = "calyvex://localhost/";
    EXPECT_TRUE(check_command_access(t, "plugin:x|a", "w", "view-1", own));
    // Window "w" has no pattern to match and "other" misses "view-*", so the call is refused.
    EXPECT_FALSE(check_command_access(t, "plugin:x|a", "w", "other", own));
    EXPECT_FALSE(check_command_access(t, "plugin:x|a", "w", "view-1", "https://app.example/page"));
    // plugin:x|c is both allowed and denied; the denial wins before the allowed list is read.
    EXPECT_FALSE(check_command_access(t, "plugin:x|c", "w", "view-1", own));
    t.checks_own_commands = true;
    // Once own commands are checked, "greet" is looked up, is absent from allowed, and is refused.
    EXPECT_FALSE(check_command_access(t, "greet", "main", "main", own));
}

TEST(WildcardMatch, star_stands_for_any_text_and_case_counts) {
    EXPECT_TRUE(wildcard_match("https://*", "https://a/b?c"));
    EXPECT_TRUE(wildcard_match("a*b*c", "axxbyyc"));
    EXPECT_TRUE(wildcard_match("*", ""));
    EXPECT_FALSE(wildcard_match("a*b", "acbx"));
    EXPECT_FALSE(wildcard_match("https://*", "HTTPS://a"));
    EXPECT_FALSE(wildcard_match("main", "main2"));
}

}  // namespace
}  // namespace calyvex::framework
