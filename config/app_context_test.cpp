/*
 * Checks that build_app_context yields the window specs in splash-then-main order with their
 * options, the identity and deep-link settings, and a window icon buffer of the expected length.
 * It also checks which sample texts parse_semantic_version accepts.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

namespace calyvex::config {
namespace {

TEST(AppContext, defines_splash_then_main_with_their_window_options) {
    AppContext ctx = build_app_context();
    ASSERT_EQ(ctx.config.windows.size(), 2u);
    const WindowSpec& splash = ctx.config.windows[0];
    const WindowSpec& main = ctx.config.windows[1];

    EXPECT_EQ(splash.label, "splashscreen");
    EXPECT_EQ(splash.page, "splashscreen.html");
    EXPECT_EQ(splash.width, 460);
    EXPECT_EQ(splash.height, 250);
    EXPECT_TRUE(splash.visible);
    EXPECT_TRUE(splash.always_on_top);
    EXPECT_TRUE(splash.skip_taskbar);
    EXPECT_FALSE(splash.decorations);
    EXPECT_FALSE(splash.shadow);
    EXPECT_FALSE(splash.resizable);

    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "/");
    EXPECT_EQ(main.width, 1000);
    EXPECT_EQ(main.height, 600);
    EXPECT_FALSE(main.visible);
    EXPECT_FALSE(main.always_on_top);
    EXPECT_FALSE(main.skip_taskbar);
    EXPECT_FALSE(main.decorations);
    EXPECT_TRUE(main.shadow);
    EXPECT_FALSE(main.resizable);
    // The window builders do not set create, drag_drop_enabled, incognito and the like, so these
    // checks pin the defaults of WindowSpec.
    for (const WindowSpec& w : ctx.config.windows) {
        EXPECT_EQ(w.title, "NorvaneSoft Calyvex");
        EXPECT_TRUE(w.create && w.center && w.transparent && w.drag_drop_enabled);
        EXPECT_FALSE(w.incognito || w.use_https_scheme || w.zoom_hotkeys_enabled);
    }
}

TEST(AppContext, carries_identity_and_deep_link_settings) {
    AppContext ctx = build_app_context();
    EXPECT_EQ(ctx.config.product_name, "NorvaneSoft Calyvex");
    EXPECT_EQ(ctx.config.version, "1.1.0");
    EXPECT_EQ(ctx.config.identifier, "com.norvanesoft.calyvex");
    EXPECT_EQ(ctx.identity.package_name, "NorvaneSoft-Calyvex");
    EXPECT_EQ(ctx.identity.version.major, 1u);
    EXPECT_EQ(ctx.identity.version.minor, 1u);
    EXPECT_EQ(ctx.identity.version.patch, 0u);
    EXPECT_TRUE(ctx.identity.version.pre_release.empty());
    EXPECT_EQ(ctx.config.plugins.at("deep-link"), nlohmann::json::parse(R"({"schemes":["norvanesoft"]})"));
    EXPECT_EQ(ctx.window_icon.rgba.size(), 1024u);
}

TEST(SemanticVersion, reads_only_well_formed_versions) {
    struct Case {
        const char* text;
        bool ok;
    };
    // "1.1" fails at the missing second dot, "01.1.0" on the leading zero, "1.1.0-" on the empty
    // pre-release, "1.1.0 " on leftover text, and "" on an empty first number. "10.0.3-beta.1+42"
    // exercises both optional parts.
    for (Case c : {Case{"1.1.0", true}, Case{"10.0.3-beta.1+42", true}, Case{"1.1", false}, Case{"01.1.0", false},
                   Case{"1.1.0-", false}, Case{"1.1.0 ", false}, Case{"", false}}) {
        SemanticVersion v;
        // The text is streamed into the failure message, so a failing case names itself.
        EXPECT_EQ(parse_semantic_version(c.text, v), c.ok) << c.text;
    }
}

}  // namespace
}  // namespace calyvex::config
