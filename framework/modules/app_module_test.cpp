/*
 * Checks through the harness that the app module answers the compiled-in identity, that both
 * unoffered app commands and commands of placeholder modules get the not-supported error, and that
 * an ungranted command is refused by the access check.
 */
#include "framework/modules/app_module.h"

#include <gtest/gtest.h>

#include "framework/modules/core_modules.h"
#include "framework/modules/module_test_harness.h"

namespace calyvex::framework::modules {
namespace {

TEST(AppModule, answers_the_compiled_in_identity_and_nothing_else) {
    ModuleHarness h(core_modules());
    EXPECT_EQ(h.call("plugin:app|name", Json::object()).value, "NorvaneSoft Calyvex");
    // The version is asked from the splashscreen window, so the answer is shown not to depend on
    // which window calls.
    EXPECT_EQ(h.call("plugin:app|version", Json::object(), "splashscreen").value, "1.1.0");
    EXPECT_EQ(h.call("plugin:app|identifier", Json::object()).value, "com.norvanesoft.calyvex");
    EXPECT_EQ(h.call("plugin:app|framework_version", Json::object()).value, FRAMEWORK_VERSION);
    const char* unsupported[] = {"plugin:app|bundle_type",
                                 "plugin:app|register_listener",
                                 "plugin:image|new",
                                 "plugin:menu|popup",
                                 "plugin:resources|close",
                                 "plugin:tray|new",
                                 "plugin:webview|get_all_webviews"};
    for (const char* command : unsupported)
        EXPECT_EQ(h.call(command, Json::object()).error(), std::string("Command ") + command + " is not supported");
    // set_app_theme is not granted, so the error is the access refusal and not the not-supported
    // answer.
    EXPECT_EQ(h.call("plugin:app|set_app_theme", Json::object()).error(),
              "Command plugin:app|set_app_theme not allowed by ACL");
}

}  // namespace
}  // namespace calyvex::framework::modules
