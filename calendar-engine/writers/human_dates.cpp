/*
 * Formats dates for people: month and weekday names, English ordinals and day-month-year text. A
 * record time of the form YYYY-MM-DDTHH:MM, with an optional zone after the seconds, is split into
 * a weekday date, an HH:MM time and a UTC offset label. Date arithmetic goes through a count of
 * days, so a shift by days crosses the ends of months and years.
 */
#include "calendar-engine/writers/human_dates.h"

#include <array>

namespace calyvex::calendar_engine::writers {
namespace {

constexpr std::array<std::string_view, 12> MONTHS = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};
// Index 0 is Monday.
constexpr std::array<std::string_view, 7> WEEKDAYS = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                      "Friday", "Saturday", "Sunday"};

// Days since 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse, as in every calendar library).
long days_from_civil(int year, int month, int day) {
    // January and February count as the last months of the previous year. A leap day then falls at
    // the end of the shifted year, and the month lengths follow one fixed pattern from March on.
    year -= month <= 2;
    // Subtracting 399 for negative years makes the division round down, so years before year 0
    // fall into the right 400-year era of 146097 days.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long year_of_era = year - era * 400;
    // Maps the shifted month, with March as 0, to the offset of its first day in the year through
    // the 153-days-per-five-months pattern.
    const long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

void civil_from_days(long days, int& year, int& month, int& day) {
    // Reverses days_from_civil with the same March-based years and 400-year eras; the final (month
    // <= 2) moves January and February back into the following calendar year.
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long day_of_era = days - era * 146097;
    const long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long shifted_month = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    year = static_cast<int>(year_of_era + era * 400 + (month <= 2));
}

std::string weekday_date(int year, int month, int day) {
    const long days = days_from_civil(year, month, day);
    // 1970-01-01 was a Thursday (index 3).
    const long weekday = ((days % 7) + 7 + 3) % 7;
    return std::string(WEEKDAYS[static_cast<std::size_t>(weekday)]) + ", " + day_month_year(year, month, day);
}

bool digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    // Fails without reading when the field would run past the end of the text. On a non-digit,
    // `value` keeps a partial number, so only a true answer makes it usable.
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
    // Checks the length before each '-', so a short text fails instead of reading past its end.
    // Months outside 1..12 and days outside 1..31 are refused; the length of each month is not
    // checked.
    return digits(text, 0, 4, year) && text.size() > 4 && text[4] == '-' && digits(text, 5, 2, month) &&
           text.size() > 7 && text[7] == '-' && digits(text, 8, 2, day) && month >= 1 && month <= 12 && day >= 1 &&
           day <= 31;
}

}  // namespace

std::string month_name(int month) {
    // A month outside 1..12 gives an empty name instead of an out-of-range read.
    return month >= 1 && month <= 12 ? std::string(MONTHS[static_cast<std::size_t>(month - 1)]) : std::string();
}

std::string ordinal_number(int n) {
    const int last_two = n % 100;
    const char* suffix = "th";
    // Endings 11, 12 and 13 (also 111, 112 and 113) take "th"; otherwise the last digit chooses,
    // so 21 gives "21st" and 102 gives "102nd".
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
    // Needs at least 16 characters with 'T' at index 10. Hour and minute are read from indexes
    // 11-12 and 14-15, and those five characters are copied as the time.
    if (!read_date(text, year, month, day) || text.size() < 16 || text[10] != 'T' || !digits(text, 11, 2, hour) ||
        !digits(text, 14, 2, minute)) {
        return false;
    }
    out.date = weekday_date(year, month, day);
    out.time = std::string(text.substr(11, 5));
    // The zone starts at index 19, after the seconds. "Z" becomes "UTC", a six-character offset
    // such as +05:30 becomes "UTC+05:30", and anything else, no zone included, leaves the zone
    // empty.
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
    // Answers empty text when the date cannot be read. Otherwise the day count is shifted, so
    // adding 1 to the last day of a month gives the first day of the next.
    if (!read_date(text, year, month, day)) {
        return {};
    }
    civil_from_days(days_from_civil(year, month, day) + days, year, month, day);
    return weekday_date(year, month, day);
}

}  // namespace calyvex::calendar_engine::writers
