/*
 * Parses "PROGRESS:<current>:<total>:<message>" lines from an engine's standard error into
 * ProgressLine values. read_progress_line splits the text after the prefix at colons and hands the
 * first two fields to read_count. read_count accepts only an optionally signed decimal within
 * 32-bit range and otherwise yields 0.
 */
#include "engine/progress_line.h"

#include <limits>

namespace calyvex::engine {
namespace {

constexpr std::string_view PREFIX = "PROGRESS:";

// At most one sign, then digits only, within range; anything else is 0 rather than an error, so that one odd field
// never hides the rest of the line.
std::int32_t read_count(std::string_view field) {
    // A lone sign leaves an empty field, which reads as 0, just as an empty field does.
    bool negative = false;
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    if (field.empty()) {
        return 0;
    }
    std::int64_t magnitude = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return 0;
        }
        magnitude = magnitude * 10 + (c - '0');
        // The magnitude may reach INT32_MAX + 1 so that -2147483648 can be read, and stopping
        // there keeps a long run of digits from overflowing int64. An unsigned 2147483648 passes
        // this check and is turned into 0 by the range check below.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return 0;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<ProgressLine> read_progress_line(std::string_view line) {
    if (!line.starts_with(PREFIX)) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(PREFIX.size());
    const std::size_t first = rest.find(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    ProgressLine progress;
    progress.current = read_count(rest.substr(0, first));
    rest.remove_prefix(first + 1);
    const std::size_t second = rest.find(':');
    // With no second colon, substr(0, npos) takes the whole rest as the total and the message
    // stays empty; for example, "PROGRESS:3:10" gives 3, 10 and "".
    progress.total = read_count(rest.substr(0, second));
    if (second != std::string_view::npos) {
        rest.remove_prefix(second + 1);
        // The message stops at its next colon, so "Item: Weekly meeting" keeps only "Item".
        progress.message = std::string(rest.substr(0, rest.find(':')));
    }
    return progress;
}

}  // namespace calyvex::engine
