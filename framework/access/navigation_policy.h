#pragma once

// Where a web view may navigate, and which links go to the default handler instead.

#include <string_view>

namespace calyvex::framework {

enum class NavigationVerdict {
    Allow,           // our own pages, blobs of our origin, about:blank and about:srcdoc frames
    OpenExternally,  // a clicked http, https or mailto link: the default handler opens it, the view stays
    Refuse,          // everything else: the view stays where it is
};

// What a web view does with one navigation of its main frame or a sub-frame. Only a link that the user clicked goes
// to the default handler, so that a redirect or a script can never launch another program.
NavigationVerdict decide_navigation(std::string_view uri, bool link_clicked);

}  // namespace calyvex::framework
