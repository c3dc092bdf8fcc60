/*
 * Reads a build-output folder into memory as key and byte pairs, and supplies a one-page fallback
 * for when nothing was built. Keys are root-relative paths with forward slashes and a leading "/".
 * The result is sorted so the generated table always comes out in the same order.
 */
#include "config/asset_gen/build_output.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

namespace calyvex::config::asset_gen {

std::expected<std::vector<BuiltFile>, std::string> read_build_output(const std::filesystem::path& root) {
    std::vector<BuiltFile> files;
    std::error_code error;
    // Errors come back through the error code, both on opening and on each increment, and are
    // returned as text rather than thrown.
    std::filesystem::recursive_directory_iterator it(root, error), end;
    if (error)
        return std::unexpected("cannot list " + root.string() + ": " + error.message());
    for (; it != end; it.increment(error)) {
        if (error)
            return std::unexpected("cannot list " + root.string() + ": " + error.message());
        // Folders themselves are skipped, but the recursive walk still visits their contents.
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        if (!in)
            return std::unexpected("cannot read " + it->path().string());
        BuiltFile file;
        // For example, root/assets/main-x.js becomes "/assets/main-x.js". generic_string gives '/'
        // separators on every platform.
        file.key = "/" + it->path().lexically_relative(root).generic_string();
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return std::unexpected("cannot read " + it->path().string());
        files.push_back(std::move(file));
    }
    // Plain byte-wise order, so the result does not depend on the order in which the file system
    // lists entries.
    std::sort(files.begin(), files.end(), [](const BuiltFile& a, const BuiltFile& b) { return a.key < b.key; });
    return files;
}

BuiltFile fallback_main_page() {
    constexpr std::string_view PAGE =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Calyvex</title></head>"
        "<body style=\"font-family:sans-serif;background:#fff\"><p>The interface was not built into this program. "
        "Run scripts/build, which builds ui/ before the programs.</p></body></html>";
    return BuiltFile{"/index.html", std::vector<std::uint8_t>(PAGE.begin(), PAGE.end())};
}

}  // namespace calyvex::config::asset_gen
