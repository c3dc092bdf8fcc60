/*
 * Turns an RRULE value into English. recurrence_in_words splits the rule on ';', and the helpers
 * here turn each NAME=value part into a phrase. The phrases are then joined in a fixed order. Each
 * part that cannot be put into words is kept as written and added in parentheses. A rule without a
 * recognised FREQ comes back unchanged. Ordinals, month names and dates come from human_dates.h.
 */
#include "calendar-engine/writers/text/recurrence_words.h"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "calendar-engine/text.h"
#include "calendar-engine/writers/text/human_dates.h"

namespace calyvex::calendar_engine::writers {
namespace {

// Pairs a FREQ value with the unit it counts; plural adds the "s".
struct Frequency {
    std::string_view name;
    std::string_view unit;  // singular
};

constexpr std::array<Frequency, 7> FREQUENCIES = {{{"SECONDLY", "second"},
                                                   {"MINUTELY", "minute"},
                                                   {"HOURLY", "hour"},
                                                   {"DAILY", "day"},
                                                   {"WEEKLY", "week"},
                                                   {"MONTHLY", "month"},
                                                   {"YEARLY", "year"}}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> WEEKDAYS = {{{"MO", "Monday"},
                                                                                    {"TU", "Tuesday"},
                                                                                    {"WE", "Wednesday"},
                                                                                    {"TH", "Thursday"},
                                                                                    {"FR", "Friday"},
                                                                                    {"SA", "Saturday"},
                                                                                    {"SU", "Sunday"}}};

// Always yields at least one part and keeps empty ones: "" gives one empty part and "1,,2" gives
// three.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Accepts an optional leading '+', as in the "+1" of "+1MO". Empty text, trailing characters or a
// value outside int give nullopt.
std::optional<int> integer(std::string_view text) {
    int value = 0;
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return value;
}

// "A", "A and B", "A, B and C".
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            // No comma comes before the final "and": three words give "A, B and C".
            out += i + 1 == words.size() ? " and " : ", ";
        }
        out += words[i];
    }
    return out;
}

// 1 gives "1st", -1 "last", -2 "2nd to last".
std::string ordinal_position(int n) {
    if (n == -1) {
        return "last";
    }
    if (n < 0) {
        return ordinal_number(-n) + " to last";
    }
    return ordinal_number(n);
}

std::optional<std::string> weekday_words(std::string_view code) {
    if (code.size() < 2) {
        return std::nullopt;
    }
    // The day is always the last two characters, upper-cased, so "-1fr" reads as FR with position
    // "-1", giving "the last Friday".
    const std::string day_code = ascii_upper(code.substr(code.size() - 2));
    std::string_view day;
    for (const auto& [short_name, name] : WEEKDAYS) {
        if (short_name == day_code) {
            day = name;
        }
    }
    if (day.empty()) {
        return std::nullopt;
    }
    const std::string_view position = code.substr(0, code.size() - 2);
    if (position.empty()) {
        return std::string(day);
    }
    auto n = integer(position);
    // Position 0 names no day and is refused, as is any position that is not a number.
    if (!n || *n == 0) {
        return std::nullopt;
    }
    return "the " + ordinal_position(*n) + " " + std::string(day);
}

// A list of numbers as ordinals ("the 1st and 15th"), or nullopt when one is not a number.
std::optional<std::string> ordinal_list(std::string_view value, std::string_view suffix) {
    std::vector<std::string> words;
    for (auto part : split(value, ',')) {
        auto n = integer(part);
        if (!n || *n == 0) {
            return std::nullopt;
        }
        words.push_back(ordinal_position(*n));
    }
    // "1,15" gives "the 1st and 15th"; BYYEARDAY passes " day of the year" as the suffix.
    return "the " + joined(words) + std::string(suffix);
}

std::optional<std::string> month_list(std::string_view value) {
    std::vector<std::string> words;
    for (auto part : split(value, ',')) {
        auto n = integer(part);
        // A month outside 1..12 leaves the whole list unexplained.
        if (!n || *n < 1 || *n > 12) {
            return std::nullopt;
        }
        words.push_back(month_name(*n));
    }
    return joined(words);
}

// "UNTIL=20240502" or "20240502T100000Z": the date, with the time when it is not midnight.
std::optional<std::string> until_words(std::string_view value) {
    if (value.size() < 8) {
        return std::nullopt;
    }
    auto year = integer(value.substr(0, 4));
    auto month = integer(value.substr(4, 2));
    auto day = integer(value.substr(6, 2));
    // The day is checked against 1..31 only, not against the month.
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    std::string out = day_month_year(*year, *month, *day);
    // Seconds are dropped from the shown time: "20240502T100000Z" gives "2 May 2024, 10:00 UTC". A
    // midnight time shows only the date.
    if (value.size() >= 15 && value[8] == 'T' && value.substr(9, 6) != "000000") {
        out += ", " + std::string(value.substr(9, 2)) + ":" + std::string(value.substr(11, 2));
        if (value.ends_with('Z')) {
            out += " UTC";
        }
    }
    return out;
}

std::string plural(int count, std::string_view unit) {
    // Always adds "s"; it is called only for intervals other than 1.
    return std::to_string(count) + " " + std::string(unit) + "s";
}

}  // namespace

std::string recurrence_in_words(std::string_view rule) {
    std::optional<Frequency> frequency;
    int interval = 1;
    std::optional<std::string> count_words, until, by_day, by_month_day, by_month, by_year_day, by_set_pos;
    std::string set_pos_part;
    std::vector<std::string> unexplained;
    // A repeated part overwrites what an earlier part of the same name set. The exception is a
    // FREQ matching no known value, which leaves an earlier FREQ in place and goes into the
    // parentheses.
    for (auto part : split(rule, ';')) {
        if (part.empty()) {
            continue;
        }
        const std::size_t equals = part.find('=');
        const std::string name = ascii_upper(part.substr(0, equals));
        // A part without '=' gets an empty value, which every known name except WKST refuses.
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
        bool understood = false;
        if (name == "FREQ") {
            for (const auto& known : FREQUENCIES) {
                if (known.name == ascii_upper(value)) {
                    frequency = known;
                    understood = true;
                }
            }
        } else if (name == "INTERVAL") {
            auto n = integer(value);
            understood = n && *n >= 1;
            // A bad INTERVAL falls back to 1, and its text goes into the parentheses.
            interval = understood ? *n : 1;
        } else if (name == "COUNT") {
            auto n = integer(value);
            understood = n && *n >= 1;
            if (understood) {
                // 1 and 2 read "once" and "twice"; larger counts read "N times".
                count_words = *n == 1 ? "once" : *n == 2 ? "twice" : std::to_string(*n) + " times";
            }
        } else if (name == "UNTIL") {
            until = until_words(value);
            understood = until.has_value();
        } else if (name == "BYDAY") {
            std::vector<std::string> days;
            understood = true;
            for (auto code : split(value, ',')) {
                auto words = weekday_words(code);
                // One bad day code leaves the whole BYDAY unexplained. The empty placeholder is
                // then never shown, because by_day is set only when every code was understood.
                understood = understood && words.has_value();
                days.push_back(words.value_or(""));
            }
            if (understood) {
                by_day = joined(days);
            }
        } else if (name == "BYMONTHDAY") {
            // A lone "-1" reads "the last day". Other values read as ordinals, including lists
            // that hold -1: "1,-1" gives "the 1st and last".
            by_month_day = value == "-1" ? std::optional<std::string>("the last day") : ordinal_list(value, "");
            understood = by_month_day.has_value();
        } else if (name == "BYMONTH") {
            by_month = month_list(value);
            understood = by_month.has_value();
        } else if (name == "BYYEARDAY") {
            by_year_day = ordinal_list(value, " day of the year");
            understood = by_year_day.has_value();
        } else if (name == "BYSETPOS") {
            by_set_pos = ordinal_list(value, "");
            // Keeps the part as written, so it can go into the parentheses if there is no BYDAY
            // for it to pick from.
            set_pos_part = part;
            understood = by_set_pos.has_value();
        } else if (name == "WKST") {
            // Only changes which weeks count in rare rules; it is no part of how a person says the rule.
            understood = true;
        }
        if (!understood) {
            unexplained.emplace_back(part);
        }
    }
    // Without FREQ nothing is put into words, not even the parts that parsed.
    if (!frequency) {
        return std::string(rule);
    }

    // Gives "Every week", or "Every 2 weeks" with INTERVAL=2.
    std::string out =
        interval == 1 ? "Every " + std::string(frequency->unit) : "Every " + plural(interval, frequency->unit);
    if (by_month) {
        out += " in " + *by_month;
    }
    if (by_set_pos && by_day) {
        // BYSETPOS picks among the days the rule gives in each period: "the last of Monday, ... and Friday".
        out += " on " + *by_set_pos + " of " + *by_day;
    } else {
        if (by_day) {
            out += " on " + *by_day;
        }
        if (by_set_pos) {
            // A BYSETPOS without BYDAY is written as given, after the other unexplained parts. The
            // loop marked it as understood, so it is listed only once.
            unexplained.push_back(set_pos_part);
        }
    }
    if (by_month_day) {
        // With both parts, the day of the month narrows the weekdays:
        // "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13" gives "Every month on Friday falling on the 13th".
        out += (by_day ? " falling on " : " on ") + *by_month_day;
    }
    if (by_year_day) {
        out += " on " + *by_year_day;
    }
    if (count_words) {
        // COUNT and UNTIL are both written when both appear.
        out += ", " + *count_words;
    }
    if (until) {
        out += ", until " + *until;
    }
    if (!unexplained.empty()) {
        std::string rest;
        for (const auto& part : unexplained) {
            // Unexplained parts keep their original case and order and are joined by ';'.
            rest += (rest.empty() ? "" : ";") + part;
        }
        out += " (" + rest + ")";
    }
    return out;
}

}  // namespace calyvex::calendar_engine::writers
