/*
 * Sorts one navigation into allow, hand to the default handler, or refuse. It checks own pages and
 * the two about: pages first, then blobs of the own origin, then the three web schemes.
 */
#include "framework/access/navigation_policy.h"

#include "framework/access/origin.h"

namespace calyvex::framework {

NavigationVerdict decide_navigation(std::string_view uri, bool link_clicked) {
    if (is_own_page(uri) || uri == "about:blank" || uri == "about:srcdoc")
        return NavigationVerdict::Allow;
    if (uri.starts_with("blob:") && is_own_page(uri.substr(5)))
        return NavigationVerdict::Allow;
    for (std::string_view scheme : {"http:", "https:", "mailto:"}) {
        if (uri.starts_with(scheme))
            return link_clicked ? NavigationVerdict::OpenExternally : NavigationVerdict::Refuse;
    }
    return NavigationVerdict::Refuse;
}

}  // namespace calyvex::framework
