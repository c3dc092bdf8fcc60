#include "calendar-engine/writers/mapi/recurrence_pattern.h"

#include <libical/ical.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "calendar-engine/reader/recurrence_rules.h"
#include "calendar-engine/writers/mapi/property_types.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

constexpr std::int64_t seconds_1601_to_1970 = 11644473600LL;
constexpr std::uint32_t never_ending_date = 0x5AE980DF;  // 4500-08-31, what the format writes for "no end"
constexpr int most_occurrences = 10000;                  // the engine's bound on any expansion

enum Frequency : std::uint16_t { daily = 0x200A, weekly = 0x200B, monthly = 0x200C, yearly = 0x200D };
enum PatternType : std::uint16_t { by_day = 0x0000, by_week = 0x0001, by_month_day = 0x0002, by_month_nth = 0x0003 };
enum EndType : std::uint32_t { end_by_date = 0x2021, end_after_count = 0x2022, no_end = 0x2023 };

// Minutes since 1601-01-01 of a wall-clock moment given as Unix seconds read as UTC.
std::uint32_t minutes_1601(std::int64_t wall_seconds) {
    return static_cast<std::uint32_t>((wall_seconds + seconds_1601_to_1970) / 60);
}

std::int64_t midnight(std::int64_t wall_seconds) {
    std::int64_t days = wall_seconds / 86400;
    if (wall_seconds < 0 && wall_seconds % 86400 != 0) {
        --days;
    }
    return days * 86400;
}

// The BY values libical fills, up to its end marker.
std::vector<short> values(const short* array, int capacity) {
    std::vector<short> out;
    for (int i = 0; i < capacity && array[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        out.push_back(array[i]);
    }
    return out;
}

// Sunday is bit 0, Saturday bit 6, as the format counts days.
std::uint32_t day_bit(int ical_weekday) {
    return 1u << (ical_weekday - 1);
}

int weekday_of(std::int64_t wall_seconds) {
    std::int64_t days = midnight(wall_seconds) / 86400;
    return static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;  // 1970-01-01 was a Thursday; 1 = Sunday
}

struct Civil {
    int year, month, day;
};

Civil civil_of(std::int64_t wall_seconds) {
    icaltimetype time =
        icaltime_from_timet_with_zone(static_cast<time_t>(wall_seconds), 0, icaltimezone_get_utc_timezone());
    return {time.year, time.month, time.day};
}

std::int64_t wall_of(const Civil& date) {
    icaltimetype time = icaltime_null_time();
    time.year = date.year;
    time.month = date.month;
    time.day = date.day;
    time.is_date = 1;
    return static_cast<std::int64_t>(icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone()));
}

// What the pattern says about which days within the period, or nothing when the rule says more than it can hold.
struct Days {
    PatternType type = by_day;
    std::string specific;
};

std::optional<Days> monthly_days(const icalrecurrencetype& rule, std::int64_t start) {
    const auto month_days = values(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    const auto week_days = values(rule.by_day, ICAL_BY_DAY_SIZE);
    const auto positions = values(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
    Days days;
    if (week_days.empty()) {
        if (month_days.size() > 1 || !positions.empty()) {
            return std::nullopt;
        }
        const int day = month_days.empty() ? civil_of(start).day : month_days[0];
        if (day < 1 || day > 31) {
            return std::nullopt;
        }
        days.type = by_month_day;
        platform::put_u32(days.specific, static_cast<std::uint32_t>(day));
        return days;
    }
    if (!month_days.empty()) {
        return std::nullopt;
    }
    // One ordinal weekday (2TU), or plain weekdays picked by one BYSETPOS (BYDAY=MO,TU;BYSETPOS=-1).
    std::uint32_t mask = 0;
    int position = 0;
    for (short entry : week_days) {
        const int ordinal = icalrecurrencetype_day_position(entry);
        if (ordinal != 0 && (week_days.size() > 1 || !positions.empty())) {
            return std::nullopt;
        }
        position = ordinal != 0 ? ordinal : position;
        mask |= day_bit(icalrecurrencetype_day_day_of_week(entry));
    }
    if (position == 0) {
        if (positions.size() != 1) {
            return std::nullopt;
        }
        position = positions[0];
    }
    if (position != -1 && (position < 1 || position > 4)) {
        return std::nullopt;
    }
    days.type = by_month_nth;
    platform::put_u32(days.specific, mask);
    platform::put_u32(days.specific, static_cast<std::uint32_t>(position == -1 ? 5 : position));
    return days;
}

// The first day of the pattern's period that holds the start, counted as the format counts it.
std::uint32_t first_date_time(Frequency frequency, std::uint32_t period, std::int64_t start, int first_weekday) {
    const std::uint32_t start_date = minutes_1601(midnight(start));
    switch (frequency) {
        case daily:
            return start_date % period;
        case weekly: {
            const int back = (weekday_of(start) - 1 - first_weekday + 7) % 7;
            const std::uint32_t week_start = start_date - static_cast<std::uint32_t>(back) * 1440;
            return week_start % (period * 10080);
        }
        case monthly:
        case yearly: {
            const Civil date = civil_of(start);
            const std::uint32_t months = static_cast<std::uint32_t>((date.year - 1601) * 12 + date.month - 1) % period;
            const Civil first{1601 + static_cast<int>(months / 12), static_cast<int>(months % 12) + 1, 1};
            return minutes_1601(wall_of(first));
        }
    }
    return 0;
}

// The number of occurrences and the last one, by libical's own expansion; nothing past the engine's bound.
struct Span {
    std::uint32_t count = 0;
    std::int64_t last = 0;
};

std::optional<Span> expand(const icalrecurrencetype& rule, std::int64_t start) {
    icaltimetype first = icaltime_from_timet_with_zone(static_cast<time_t>(start), 0, icaltimezone_get_utc_timezone());
    icalrecur_iterator* iterator = icalrecur_iterator_new(rule, first);
    if (iterator == nullptr) {
        return std::nullopt;
    }
    Span span;
    for (;;) {
        icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next)) {
            break;
        }
        if (++span.count > most_occurrences) {
            icalrecur_iterator_free(iterator);
            return std::nullopt;
        }
        span.last = static_cast<std::int64_t>(icaltime_as_timet_with_zone(next, icaltimezone_get_utc_timezone()));
    }
    icalrecur_iterator_free(iterator);
    if (span.count == 0) {
        return std::nullopt;
    }
    return span;
}

// The days, as midnights, on which the rule has an occurrence up to and including `last_day`; nothing when that is
// past the engine's bound.
std::optional<std::set<std::int64_t>> occurrence_days(const icalrecurrencetype& rule, std::int64_t start,
                                                      std::int64_t last_day) {
    icaltimetype first = icaltime_from_timet_with_zone(static_cast<time_t>(start), 0, icaltimezone_get_utc_timezone());
    icalrecur_iterator* iterator = icalrecur_iterator_new(rule, first);
    if (iterator == nullptr) {
        return std::nullopt;
    }
    std::set<std::int64_t> days{midnight(start)};
    for (int seen = 0;; ++seen) {
        icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next)) {
            break;
        }
        const std::int64_t day =
            midnight(static_cast<std::int64_t>(icaltime_as_timet_with_zone(next, icaltimezone_get_utc_timezone())));
        if (day > last_day) {
            break;
        }
        if (seen >= most_occurrences) {
            icalrecur_iterator_free(iterator);
            return std::nullopt;
        }
        days.insert(day);
    }
    icalrecur_iterator_free(iterator);
    return days;
}

// What an exception overrides of its series, as the exception record flags it.
constexpr std::uint16_t OVERRIDES_SUBJECT = 0x0001;
constexpr std::uint16_t OVERRIDES_LOCATION = 0x0010;
// What the extended record marks as changed.
constexpr std::uint32_t CHANGED_START = 0x0001;
constexpr std::uint32_t CHANGED_END = 0x0002;
constexpr std::uint32_t CHANGED_LOCATION = 0x0008;
constexpr std::uint32_t CHANGED_SUBJECT = 0x0010;

// A text of an exception record: its 8-bit form, each character beyond that range as '?', and its UTF-16LE form
// for the extended record, which readers prefer.
std::string narrow_text(const std::string& utf16) {
    std::string out;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const unsigned unit = static_cast<unsigned char>(utf16[i]) | (static_cast<unsigned char>(utf16[i + 1]) << 8);
        out += unit < 0x100 ? static_cast<char>(unit) : '?';
    }
    return out;
}

// One exception in place of its day's instance.
struct Exception {
    std::int64_t start = 0, end = 0, original = 0;  // wall-clock seconds
    std::uint32_t changed = 0;                      // change highlight
    std::optional<std::string> subject, location;
};

void put_exception_info(std::string& out, const Exception& exception) {
    platform::put_u32(out, minutes_1601(exception.start));
    platform::put_u32(out, minutes_1601(exception.end));
    platform::put_u32(out, minutes_1601(exception.original));
    platform::put_u16(out, (exception.subject ? OVERRIDES_SUBJECT : 0) | (exception.location ? OVERRIDES_LOCATION : 0));
    for (const auto* text : {&exception.subject, &exception.location}) {
        if (*text) {
            const std::string narrow = narrow_text(string_value(**text));
            platform::put_u16(out, static_cast<std::uint32_t>(narrow.size() + 1));
            platform::put_u16(out, static_cast<std::uint32_t>(narrow.size()));
            out += narrow;
        }
    }
}

void put_extended_exception(std::string& out, const Exception& exception) {
    platform::put_u32(out, 4);  // change highlight: its size, then its bits
    platform::put_u32(out, exception.changed);
    platform::put_u32(out, 0);  // reserved block
    if (!exception.subject && !exception.location) {
        return;
    }
    platform::put_u32(out, minutes_1601(exception.start));
    platform::put_u32(out, minutes_1601(exception.end));
    platform::put_u32(out, minutes_1601(exception.original));
    for (const auto* text : {&exception.subject, &exception.location}) {
        if (*text) {
            const std::string wide = string_value(**text);
            platform::put_u16(out, static_cast<std::uint32_t>(wide.size() / 2));
            out += wide;
        }
    }
    platform::put_u32(out, 0);  // reserved block
}

// The single dates beside the rule, laid out as the pattern keeps them.
struct InstanceDates {
    std::vector<std::uint32_t> deleted;   // midnights in minutes, ascending, each once
    std::vector<std::uint32_t> modified;  // the days of the exceptions' own starts, ascending
    std::string exceptions;               // one ExceptionInfo per exception, by start
    std::string extended;                 // the ExtendedException that goes with each
    std::size_t count = 0;
};

std::optional<InstanceDates> instance_dates(const icalrecurrencetype& rule, std::int64_t start, std::int64_t length,
                                            const std::vector<std::int64_t>& deleted,
                                            const std::vector<std::int64_t>& added,
                                            const std::vector<MovedOccurrence>& moved, std::vector<bool>* placed) {
    InstanceDates out;
    std::set<std::uint32_t> deleted_days;
    for (std::int64_t moment : deleted) {
        deleted_days.insert(minutes_1601(midnight(moment)));
    }
    std::vector<std::int64_t> adds(added.begin(), added.end());
    std::sort(adds.begin(), adds.end());
    std::int64_t last_day = adds.empty() ? midnight(start) : midnight(adds.back());
    for (const MovedOccurrence& occurrence : moved) {
        last_day = std::max(last_day, midnight(occurrence.original_local));
    }
    if (placed != nullptr) {
        placed->assign(moved.size(), false);
    }
    if (adds.empty() && moved.empty()) {
        out.deleted.assign(deleted_days.begin(), deleted_days.end());
        return out;
    }
    const auto occupied = occurrence_days(rule, start, last_day);
    if (!occupied) {
        return std::nullopt;
    }
    const std::int64_t offset = start - midnight(start);
    std::vector<Exception> exceptions;
    // An override takes its occurrence's place, if the rule has one on that day that nothing else took.
    std::set<std::int64_t> moved_days;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        const MovedOccurrence& occurrence = moved[i];
        const std::int64_t day = midnight(occurrence.original_local);
        if (!occupied->contains(day) || deleted_days.contains(minutes_1601(day)) || !moved_days.insert(day).second) {
            continue;
        }
        if (placed != nullptr) {
            (*placed)[i] = true;
        }
        const std::int64_t original = day + offset;
        const std::uint32_t changed = (occurrence.start_local != original ? CHANGED_START : 0) |
                                      (occurrence.end_local != original + length ? CHANGED_END : 0) |
                                      (occurrence.subject ? CHANGED_SUBJECT : 0) |
                                      (occurrence.location ? CHANGED_LOCATION : 0);
        exceptions.push_back({occurrence.start_local, std::max(occurrence.end_local, occurrence.start_local), original,
                              changed, occurrence.subject, occurrence.location});
    }
    std::int64_t previous_day = 0;
    for (std::size_t i = 0; i < adds.size(); ++i) {
        const std::int64_t day = midnight(adds[i]);
        // An added start takes the place of its day's instance: a day that keeps an occurrence of its own, or holds
        // a second added start, cannot be written this way.
        if ((occupied->contains(day) && !deleted_days.contains(minutes_1601(day))) || moved_days.contains(day) ||
            (i > 0 && day == previous_day)) {
            return std::nullopt;
        }
        previous_day = day;
        exceptions.push_back({adds[i], adds[i] + length, day + offset, 0, std::nullopt, std::nullopt});
    }
    std::stable_sort(exceptions.begin(), exceptions.end(),
                     [](const Exception& a, const Exception& b) { return a.start < b.start; });
    for (const Exception& exception : exceptions) {
        deleted_days.insert(minutes_1601(midnight(exception.original)));
        out.modified.push_back(minutes_1601(midnight(exception.start)));
        put_exception_info(out.exceptions, exception);
        put_extended_exception(out.extended, exception);
    }
    out.count = exceptions.size();
    out.deleted.assign(deleted_days.begin(), deleted_days.end());
    return out;
}

}  // namespace

namespace {

// The pattern of either kind: the appointment's carries its times of day and exceptions after the part both share.
std::optional<std::string> recurrence_blob(std::string_view rrule, std::int64_t start_local, std::int64_t end_local,
                                           const std::vector<std::int64_t>& deleted_local,
                                           const std::vector<std::int64_t>& added_local,
                                           std::optional<std::int64_t> until_local,
                                           const std::vector<MovedOccurrence>& moved, std::vector<bool>* placed,
                                           bool appointment) {
    const std::string text(rrule);
    icalerror_clear_errno();
    icalrecurrencetype rule = icalrecurrencetype_from_string(text.c_str());
    icalerror_clear_errno();
    if (until_local && !icaltime_is_null_time(rule.until) && !rule.until.is_date) {
        rule.until =
            icaltime_from_timet_with_zone(static_cast<time_t>(*until_local), 0, icaltimezone_get_utc_timezone());
    }
    if (rule.freq == ICAL_NO_RECURRENCE || !unsafe_rule_reason(rule).empty()) {
        return std::nullopt;
    }
    // Rules that name times of day, year days or week numbers have no place in the pattern.
    if (!values(rule.by_second, ICAL_BY_SECOND_SIZE).empty() || !values(rule.by_minute, ICAL_BY_MINUTE_SIZE).empty() ||
        !values(rule.by_hour, ICAL_BY_HOUR_SIZE).empty() || !values(rule.by_year_day, ICAL_BY_YEARDAY_SIZE).empty() ||
        !values(rule.by_week_no, ICAL_BY_WEEKNO_SIZE).empty()) {
        return std::nullopt;
    }
    const auto months = values(rule.by_month, ICAL_BY_MONTH_SIZE);
    const auto week_days = values(rule.by_day, ICAL_BY_DAY_SIZE);
    const std::uint32_t interval = rule.interval < 1 ? 1u : static_cast<std::uint32_t>(rule.interval);

    Frequency frequency = daily;
    std::uint32_t period = 0;
    Days days;
    switch (rule.freq) {
        case ICAL_DAILY_RECURRENCE:
            if (!months.empty() || !values(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE).empty() ||
                !values(rule.by_set_pos, ICAL_BY_SETPOS_SIZE).empty()) {
                return std::nullopt;
            }
            if (week_days.empty()) {
                frequency = daily;
                period = interval * 1440;
                break;
            }
            // Every day of some weekdays ("every weekday") is the weekly pattern of those days, every week.
            if (interval != 1) {
                return std::nullopt;
            }
            [[fallthrough]];
        case ICAL_WEEKLY_RECURRENCE: {
            if (!months.empty() || !values(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE).empty() ||
                !values(rule.by_set_pos, ICAL_BY_SETPOS_SIZE).empty()) {
                return std::nullopt;
            }
            std::uint32_t mask = week_days.empty() ? day_bit(weekday_of(start_local)) : 0;
            for (short entry : week_days) {
                if (icalrecurrencetype_day_position(entry) != 0) {
                    return std::nullopt;
                }
                mask |= day_bit(icalrecurrencetype_day_day_of_week(entry));
            }
            frequency = weekly;
            period = interval;
            days.type = by_week;
            platform::put_u32(days.specific, mask);
            break;
        }
        case ICAL_MONTHLY_RECURRENCE: {
            if (!months.empty()) {
                return std::nullopt;
            }
            auto found = monthly_days(rule, start_local);
            if (!found) {
                return std::nullopt;
            }
            frequency = monthly;
            period = interval;
            days = *found;
            break;
        }
        case ICAL_YEARLY_RECURRENCE: {
            // One month a year; the pattern counts a year as twelve months.
            if (months.size() > 1 || (months.size() == 1 && months[0] != civil_of(start_local).month)) {
                return std::nullopt;
            }
            auto found = monthly_days(rule, start_local);
            if (!found) {
                return std::nullopt;
            }
            frequency = yearly;
            period = interval * 12;
            days = *found;
            break;
        }
        default:
            return std::nullopt;
    }

    // A rule without end is not expanded: the pattern says "no end", and the expansion would only reach its bound.
    const bool forever = rule.count == 0 && icaltime_is_null_time(rule.until);
    const auto span = forever ? std::optional<Span>(Span{}) : expand(rule, start_local);
    if (!span) {
        return std::nullopt;
    }
    const int first_weekday = rule.week_start >= ICAL_SUNDAY_WEEKDAY ? rule.week_start - 1 : 1;
    const std::int64_t length = end_local > start_local ? end_local - start_local : 0;
    const auto instances = instance_dates(rule, start_local, length, deleted_local, added_local, moved, placed);
    if (!instances) {
        return std::nullopt;
    }

    std::string out;
    platform::put_u16(out, 0x3004);  // reader version
    platform::put_u16(out, 0x3004);  // writer version
    platform::put_u16(out, frequency);
    platform::put_u16(out, days.type);
    platform::put_u16(out, 0);  // Gregorian calendar
    platform::put_u32(out, first_date_time(frequency, period, start_local, first_weekday));
    platform::put_u32(out, period);
    platform::put_u32(out, 0);  // sliding flag: appointments never slide
    out += days.specific;
    platform::put_u32(out, forever ? no_end : rule.count > 0 ? end_after_count : end_by_date);
    platform::put_u32(out, forever ? 10 : span->count);
    platform::put_u32(out, static_cast<std::uint32_t>(first_weekday));
    platform::put_u32(out, static_cast<std::uint32_t>(instances->deleted.size()));
    for (std::uint32_t day : instances->deleted) {
        platform::put_u32(out, day);
    }
    platform::put_u32(out, static_cast<std::uint32_t>(instances->modified.size()));
    for (std::uint32_t day : instances->modified) {
        platform::put_u32(out, day);
    }
    platform::put_u32(out, minutes_1601(midnight(start_local)));
    platform::put_u32(out, forever ? never_ending_date : minutes_1601(midnight(span->last)));
    if (!appointment) {
        return out;
    }

    // The appointment's part: the time of day of each occurrence, and the exceptions with their extended parts.
    const std::int64_t offset = (start_local - midnight(start_local)) / 60;
    platform::put_u32(out, 0x3006);
    platform::put_u32(out, 0x3009);
    platform::put_u32(out, static_cast<std::uint32_t>(offset));
    platform::put_u32(out, static_cast<std::uint32_t>(offset + length / 60));
    platform::put_u16(out, static_cast<std::uint32_t>(instances->count));
    out += instances->exceptions;
    platform::put_u32(out, 0);  // reserved block 1
    out += instances->extended;
    platform::put_u32(out, 0);  // reserved block 2
    return out;
}

}  // namespace

std::optional<std::string> appointment_recurrence_blob(
    std::string_view rrule, std::int64_t start_local, std::int64_t end_local,
    const std::vector<std::int64_t>& deleted_local, const std::vector<std::int64_t>& added_local,
    std::optional<std::int64_t> until_local, const std::vector<MovedOccurrence>& moved, std::vector<bool>* placed) {
    return recurrence_blob(rrule, start_local, end_local, deleted_local, added_local, until_local, moved, placed, true);
}

std::optional<std::string> task_recurrence_blob(std::string_view rrule, std::int64_t start_local,
                                                const std::vector<std::int64_t>& deleted_local,
                                                std::optional<std::int64_t> until_local) {
    return recurrence_blob(rrule, start_local, start_local, deleted_local, {}, until_local, {}, nullptr, false);
}

std::int32_t recurrence_type_of(std::string_view blob) {
    if (blob.size() < 6) {
        return 0;
    }
    const unsigned frequency = static_cast<unsigned char>(blob[4]) | (static_cast<unsigned char>(blob[5]) << 8);
    return frequency >= daily && frequency <= yearly ? static_cast<std::int32_t>(frequency - daily + 1) : 0;
}

}  // namespace calyvex::calendar_engine::writers::mapi
