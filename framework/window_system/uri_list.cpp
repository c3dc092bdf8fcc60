/*
 * Extracts local file paths from a dropped text/uri-list. The text is split into lines, trailing
 * CR and spaces are trimmed, and empty lines and "#" lines are skipped. Each remaining line goes
 * to a parser that accepts only file URIs for this host and yields the percent-decoded path with
 * any query or fragment cut off.
 */
#include "framework/window_system/uri_list.h"

#include <cctype>
#include <optional>

#include "framework/window_system/asset_server.h"

namespace calyvex::framework {
namespace {

std::optional<std::string> local_path_of(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i])
            return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    std::string_view path = rest.substr(slash);
    if (std::size_t cut = path.find_first_of("?#"); cut != std::string_view::npos)
        path = path.substr(0, cut);
    std::string decoded = percent_decode(path);
    // A "%00" decodes to a NUL byte, which no path can hold, so the whole URI is left out.
    if (decoded.find('\0') != std::string::npos)
        return std::nullopt;
    return decoded;
}

}  // namespace

std::vector<std::string> local_paths_of_uri_list(std::string_view text) {
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Trimming here lets CR LF and LF line ends both work, and it also handles a last line
        // that has no newline.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (auto path = local_path_of(line))
            paths.push_back(*path);
    }
    return paths;
}

}  // namespace calyvex::framework
