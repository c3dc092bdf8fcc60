/*
 * Reads an engine run's output as JSON. The whole trimmed text is tried first, then each line
 * shaped like an object, so a value printed among log lines is still found.
 */
#include "engine/backend_output.h"

#include <cstdio>

#include "engine/json_text.h"
#include "platform/utf8.h"

namespace calyvex::engine {
namespace {

// The most characters of output quoted in the failure message.
constexpr std::size_t OUTPUT_START_CHARS = 200;

bool is_object_candidate(std::string_view line) {
    return !line.empty() && line.front() == '{' && line.back() == '}';
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_backend_output(std::string_view stdout_bytes) {
    const std::string decoded = platform::utf8_lossy(stdout_bytes);
    const std::string_view text = platform::trim_unicode_whitespace(decoded);
    auto whole = read_json_text(text);
    if (whole) {
        return whole;
    }
    // The bound is inclusive, so the last piece after the final newline is also examined. For
    // example, "log\n{}" yields the pieces "log" and "{}", and start then passes the end.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = platform::trim_unicode_whitespace(text.substr(start, end - start));
        start = end + 1;
        if (!is_object_candidate(line)) {
            continue;
        }
        auto value = read_json_text(line);
        if (value) {
            return value;
        }
        // A candidate that fails is reported, and the search goes on to the next line.
        const std::string message =
            "Failed to parse potential JSON line: " + std::string(line) + ". Error: " + value.error() + "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
    }
    // The error carries the whole text's reading error, not any line's.
    return std::unexpected("Failed to parse backend output as JSON: " + whole.error() + ". Output start: '" +
                           std::string(platform::utf8_prefix_chars(text, OUTPUT_START_CHARS)) + "'");
}

}  // namespace calyvex::engine
