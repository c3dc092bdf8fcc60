/*
 * Turns record times into Unix seconds and tells absolute times from floating ones. Both functions
 * read the text at fixed positions, using digits_at to check the digits and two_digits to read
 * them.
 */
#include "calendar-engine/writers/text/record_time.h"

#include <ctime>
#include <initializer_list>

namespace calyvex::calendar_engine::writers {
namespace {

int two_digits(std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool digits_at(std::string_view text, std::initializer_list<std::size_t> positions) {
    for (std::size_t at : positions) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::int64_t> record_time_to_unix(std::string_view text) {
    // Only the digit positions are checked; the separators at 4, 7, 10, 13 and 16 are not looked
    // at.
    if (text.size() < 19 || !digits_at(text, {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})) {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = two_digits(text, 0) * 100 + two_digits(text, 2) - 1900;
    parts.tm_mon = two_digits(text, 5) - 1;
    parts.tm_mday = two_digits(text, 8);
    parts.tm_hour = two_digits(text, 11);
    parts.tm_min = two_digits(text, 14);
    parts.tm_sec = two_digits(text, 17);
    std::string_view zone = text.substr(19);
    if (zone.empty()) {
        // With no suffix, the wall time is read in the local zone, and tm_isdst of -1 lets mktime
        // settle daylight saving.
        parts.tm_isdst = -1;
        return static_cast<std::int64_t>(std::mktime(&parts));
    }
    // timegm reads the same fields as UTC; any offset is then applied to that value.
    std::int64_t utc = static_cast<std::int64_t>(timegm(&parts));
    if (zone == "Z") {
        return utc;
    }
    if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, {1, 2, 4, 5})) {
        std::int64_t offset = two_digits(zone, 1) * 3600 + two_digits(zone, 4) * 60;
        // "10:00:00+02:00" is 08:00 UTC, so a plus offset is subtracted, here 7200 seconds.
        return zone[0] == '+' ? utc - offset : utc + offset;
    }
    return std::nullopt;
}

bool is_absolute_record_time(std::string_view text) {
    if (text.size() <= 19) {
        return false;
    }
    std::string_view zone = text.substr(19);
    // Only the shape of the suffix is checked here, not its digits.
    return zone == "Z" || (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-'));
}

}  // namespace calyvex::calendar_engine::writers
