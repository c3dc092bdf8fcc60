/*
 * Derives the own-page check, page addresses and the allow-list pattern from the one app-origin
 * constant.
 */
#include "framework/access/origin.h"

namespace calyvex::framework {

bool is_own_page(std::string_view page_url) {
    const std::string_view origin = APP_ORIGIN;
    if (!page_url.starts_with(origin))
        return false;
    std::string_view rest = page_url.substr(origin.size());
    // "calyvex://localhost.example/" or "calyvex://localhost:80@x/" name another host.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string own_page_url(std::string_view page_path) {
    if (page_path.starts_with('/'))
        page_path.remove_prefix(1);
    return std::string(APP_ORIGIN) + "/" + std::string(page_path);
}

std::string own_pages_pattern() {
    return std::string(APP_ORIGIN) + "/*";
}

}  // namespace calyvex::framework
