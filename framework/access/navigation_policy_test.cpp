/*
 * Table test of the navigation policy, with one case for each address and click state.
 */
#include "framework/access/navigation_policy.h"

#include <gtest/gtest.h>

namespace calyvex::framework {
namespace {

TEST(NavigationPolicy, keeps_the_view_on_our_origin_and_hands_clicked_web_links_over) {
    using V = NavigationVerdict;
    struct Case {
        const char* uri;
        bool clicked;
        V verdict;
    };
    // The click flag matters only for http, https and mailto. tel:, file:, data: and javascript:
    // are refused even when clicked, and so are a host that merely begins with the app origin and
    // a blob of another origin.
    const Case cases[] = {
        {"calyvex://localhost/", false, V::Allow},
        {"calyvex://localhost/index.html#x", true, V::Allow},
        {"blob:calyvex://localhost/3f1c", true, V::Allow},
        {"about:blank", false, V::Allow},
        {"about:srcdoc", false, V::Allow},
        {"https://example.com/", true, V::OpenExternally},
        {"http://example.com/", true, V::OpenExternally},
        {"mailto:help@example.com", true, V::OpenExternally},
        {"https://example.com/", false, V::Refuse},
        {"tel:12345", true, V::Refuse},
        {"file:///home/u/dropped.ics", true, V::Refuse},
        {"file:///home/u/dropped.ics", false, V::Refuse},
        {"calyvex://localhost.example.com/", true, V::Refuse},
        {"blob:https://example.com/3f1c", true, V::Refuse},
        {"data:text/html,<script>1</script>", true, V::Refuse},
        {"javascript:alert(1)", true, V::Refuse},
        {"about:config", false, V::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide_navigation(c.uri, c.clicked), c.verdict) << c.uri;
}

}  // namespace
}  // namespace calyvex::framework
