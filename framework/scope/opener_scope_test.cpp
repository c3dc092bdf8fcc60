/*
 * Checks the opener scope from the real command access table against a table of addresses. Each
 * address is expected either to open or to fail with an exact message.
 */
#include "framework/scope/opener_scope.h"

#include <gtest/gtest.h>

#include "config/access_table.h"

namespace calyvex::framework {
namespace {

TEST(OpenerScope, opens_web_mail_and_phone_addresses_only) {
    struct Case {
        std::string url;
        std::optional<std::string> with;
        std::string error;  // empty: opened
    };
    // Because the configured scope is used rather than a hand-made one, these cases pin down what
    // the shipped allow and deny patterns admit.
    OpenerScope scope(config::build_command_access_table().global_scopes.at("opener"));
    // The uppercase scheme and the scheme without slashes are refused, showing that the patterns
    // count letter case and match the literal form.
    const Case cases[] = {
        {"https://example.com/guide?x=1", std::nullopt, ""},
        {"http://example.com", std::nullopt, ""},
        {"mailto:help@example.com", std::nullopt, ""},
        {"tel:+4912345", std::nullopt, ""},
        {"HTTPS://example.com", std::nullopt, "Not allowed to open url HTTPS://example.com"},
        {"file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
        {"javascript:alert(1)", std::nullopt, "Not allowed to open url javascript:alert(1)"},
        {"ftp://example.com", std::nullopt, "Not allowed to open url ftp://example.com"},
        {"https:example.com", std::nullopt, "Not allowed to open url https:example.com"},
        {"", std::nullopt, "Not allowed to open url "},
        {"https://example.com", "firefox", "Not allowed to open url https://example.com with firefox"},
    };
    for (const Case& c : cases) {
        Result<> decision = scope.check_url(c.url, c.with);
        if (c.error.empty()) {
            EXPECT_TRUE(decision) << c.url;
        } else {
            // ASSERT_FALSE ends this case before error() is read from a result that holds no
            // error.
            ASSERT_FALSE(decision) << c.url;
            EXPECT_EQ(decision.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace calyvex::framework
