#pragma once

// The program's own origin: the scheme and address of the pages it serves itself.

#include <string>
#include <string_view>

namespace calyvex::framework {

// The scheme under which the program serves its own pages from the embedded assets.
inline constexpr char APP_SCHEME[] = "calyvex";
// The origin of every page that the program serves itself; only its pages get the bridge.
inline constexpr char APP_ORIGIN[] = "calyvex://localhost";
// The prefix of a module command's name, "plugin:<module>|<command>"; other names are the program's own commands.
inline constexpr std::string_view PLUGIN_PREFIX = "plugin:";

// True for a page that the program serves itself: an address on the app origin, with nothing but a path, a query or
// a fragment after it.
bool is_own_page(std::string_view page_url);

// The address of one page of the embedded assets, from its path with or without the leading slash.
std::string own_page_url(std::string_view page_path);

// The pattern that matches every own page in WebKit's allow-lists of user scripts ("<origin>/*").
std::string own_pages_pattern();

}  // namespace calyvex::framework
