/*
 * Formats dates and times given as text of the form YYYY-MM-DD, optionally followed by THH:MM and
 * a zone, as English words. Parsing reads digits at fixed positions. Weekdays and shifts are
 * worked out as std::chrono day counts from the first of the month.
 */
#include "calendar-engine/writers/text/human_dates.h"

#include <array>
#include <chrono>

namespace calyvex::calendar_engine::writers {
namespace {

constexpr std::array<std::string_view, 12> MONTHS = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};
// Index 0 is Monday, as ISO numbers the days from 1.
constexpr std::array<std::string_view, 7> WEEKDAYS = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                      "Friday", "Saturday", "Sunday"};

// The day of a date whose day may run past its month's end (read_date allows up to 31): it counts on into the next
// month, so 31 February is 2 or 3 March.
std::chrono::sys_days day_of(int year, int month, int day) {
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) / 1) + days(day - 1);
}

std::string weekday_date(int year, int month, int day) {
    const std::chrono::weekday weekday(day_of(year, month, day));
    return std::string(WEEKDAYS[weekday.iso_encoding() - 1]) + ", " + day_month_year(year, month, day);
}

bool digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    // Fails when the text is too short for count digits or holds a non-digit; "2024-05-09" read at
    // 0 for 4 gives 2024.
    if (from + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool read_date(std::string_view text, int& year, int& month, int& day) {
    // A '-' must stand at positions 4 and 7; "2024-02-31" passes with day 31, which day_of carries
    // into March.
    return digits(text, 0, 4, year) && text.size() > 4 && text[4] == '-' && digits(text, 5, 2, month) &&
           text.size() > 7 && text[7] == '-' && digits(text, 8, 2, day) && month >= 1 && month <= 12 && day >= 1 &&
           day <= 31;
}

}  // namespace

std::string month_name(int month) {
    // A month outside 1 to 12 gives an empty name instead of failing.
    return month >= 1 && month <= 12 ? std::string(MONTHS[static_cast<std::size_t>(month - 1)]) : std::string();
}

std::string ordinal_number(int n) {
    // The teens 11 to 13 keep "th": 112 gives 112th, while 102 gives 102nd.
    const int last_two = n % 100;
    const char* suffix = "th";
    if (last_two < 11 || last_two > 13) {
        suffix = n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    }
    return std::to_string(n) + suffix;
}

std::string day_month_year(int year, int month, int day) {
    return std::to_string(day) + " " + month_name(month) + " " + std::to_string(year);
}

bool read_record_time(std::string_view text, HumanTime& out) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // Needs at least 16 characters: the date, 'T' at 10, hour digits at 11 and minute digits at
    // 14.
    if (!read_date(text, year, month, day) || text.size() < 16 || text[10] != 'T' || !digits(text, 11, 2, hour) ||
        !digits(text, 14, 2, minute)) {
        return false;
    }
    out.date = weekday_date(year, month, day);
    out.time = std::string(text.substr(11, 5));
    // The zone starts at 19, after the seconds: "Z" gives UTC, an offset such as +02:00 gives
    // UTC+02:00, and anything else gives no zone.
    const std::string_view zone = text.size() > 19 ? text.substr(19) : std::string_view();
    if (zone == "Z") {
        out.zone = "UTC";
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-')) {
        out.zone = "UTC" + std::string(zone);
    } else {
        out.zone.clear();
    }
    return true;
}

std::string shifted_date(std::string_view text, int days) {
    int year = 0, month = 0, day = 0;
    if (!read_date(text, year, month, day)) {
        return {};
    }
    // The shift adds whole days to the day count, so it crosses month and year ends: 2024-12-31
    // shifted by 1 gives Wednesday, 1 January 2025.
    const std::chrono::year_month_day shifted(day_of(year, month, day) + std::chrono::days(days));
    return weekday_date(static_cast<int>(shifted.year()), static_cast<int>(static_cast<unsigned>(shifted.month())),
                        static_cast<int>(static_cast<unsigned>(shifted.day())));
}

}  // namespace calyvex::calendar_engine::writers
