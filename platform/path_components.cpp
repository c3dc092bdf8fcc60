/*
 * Splits a path at each "/" into views of the input, dropping empty pieces, without allocating the
 * pieces themselves.
 */
#include "platform/path_components.h"

namespace calyvex::platform {

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        // After a final component, at passes size, which ends the loop.
        at = slash + 1;
    }
    return parts;
}

}  // namespace calyvex::platform
