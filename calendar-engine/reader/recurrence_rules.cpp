#include "calendar-engine/reader/recurrence_rules.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>

namespace calyvex::calendar_engine {
namespace {

// Real zones carry one rule per observance and a few dozen observances at most.
constexpr int MAX_ZONE_RULES = 500;
// A real zone changes its offset at most a few times a year: two rules from 1601 make about 2,000 changes.
constexpr int MAX_ZONE_CHANGES = 10000;

std::size_t values_in(std::span<const short> values) {
    std::size_t count = 0;
    while (count < values.size() && values[count] != ICAL_RECURRENCE_ARRAY_MAX) {
        ++count;
    }
    return count;
}

// How many days of one month a rule's BYMONTHDAY and BYDAY can pick at most: BYDAY alone picks one day for each
// weekday with its place ("-1SU") and up to five for one without; with BYMONTHDAY it only filters those days, and a
// weekday falls at most once in each seven of them ("SU" among the 8th to the 14th: one day).
long long most_days_in_month(const icalrecurrencetype& rule) {
    const std::size_t week_days = values_in(rule.by_day);
    const std::size_t month_days = values_in(rule.by_month_day);
    if (month_days == 0) {
        long long days = 0;
        for (std::size_t i = 0; i < week_days; ++i) {
            days += icalrecurrencetype_day_position(rule.by_day[i]) != 0 ? 1 : 5;
        }
        return week_days == 0 ? 1 : days;
    }
    if (week_days == 0) {
        return static_cast<long long>(month_days);
    }
    int lowest = 31;
    int highest = 1;
    for (std::size_t i = 0; i < month_days; ++i) {
        const int day = rule.by_month_day[i];
        lowest = std::min(lowest, day < 0 ? 1 : day);
        highest = std::max(highest, day < 0 ? 31 : day);
    }
    const long long weeks = (std::max(highest - lowest + 1, 1) + 6) / 7;
    return std::min(static_cast<long long>(month_days), static_cast<long long>(week_days) * weeks);
}

// The most changes a rule can make from `dtstart` up to LAST_EXPANDED_YEAR, from its parts alone, or nothing for a
// rule only libical's iterator can count (BYYEARDAY, BYWEEKNO, BYSETPOS or another calendar). libical's iterator is
// slow enough per step that stepping a real zone's rules through every year up to LAST_EXPANDED_YEAR costs more than
// reading a whole file of events, while this bound costs nothing and is within a change a year of the count for the
// rules of real zones.
std::optional<long long> most_changes(const icalrecurrencetype& rule, icaltimetype dtstart) {
    const bool yearly = rule.freq == ICAL_YEARLY_RECURRENCE;
    if ((!yearly && rule.freq != ICAL_MONTHLY_RECURRENCE) || (rule.rscale != nullptr && *rule.rscale != '\0') ||
        values_in(rule.by_year_day) > 0 || values_in(rule.by_week_no) > 0 || values_in(rule.by_set_pos) > 0) {
        return std::nullopt;
    }
    // A yearly rule's BYMONTHDAY or BYDAY without BYMONTH picks days in every month; with neither, it keeps DTSTART's.
    const bool picks_days = values_in(rule.by_month_day) > 0 || values_in(rule.by_day) > 0;
    const std::size_t months = values_in(rule.by_month);
    long long per_period = !yearly ? 1 : months > 0 ? static_cast<long long>(months) : picks_days ? 12 : 1;
    per_period *= most_days_in_month(rule);
    for (std::span<const short> times : {std::span<const short>(rule.by_hour), std::span<const short>(rule.by_minute),
                                         std::span<const short>(rule.by_second)}) {
        per_period *= static_cast<long long>(std::max<std::size_t>(1, values_in(times)));
    }
    // A change on the last day of the UNTIL year may still fall on the next one in UTC: a year more is counted.
    const int last_year =
        icaltime_is_null_time(rule.until) ? LAST_EXPANDED_YEAR : std::min(LAST_EXPANDED_YEAR, rule.until.year + 1);
    const long long first = yearly ? dtstart.year : dtstart.year * 12LL + dtstart.month - 1;
    const long long last = yearly ? last_year : last_year * 12LL + 11;
    const long long periods = last < first ? 0 : (last - first) / std::max<short>(1, rule.interval) + 1;
    long long changes = periods * per_period;
    if (rule.count > 0) {
        changes = std::min<long long>(changes, rule.count);
    }
    // libical gives DTSTART first, whether or not the rule would pick it.
    return changes + 1;
}

// Hands `on_rule` each RRULE of the zone's observances with the DTSTART it starts from, until it answers false, and
// answers the zone's RDATEs, each of them one change.
long long walk_zone_rules(icalcomponent* vtimezone,
                          const std::function<bool(const icalrecurrencetype& rule, icaltimetype dtstart)>& on_rule) {
    long long dates = 0;
    bool going = true;
    for (icalcomponent* observance = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT);
         observance != nullptr; observance = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        dates += icalcomponent_count_properties(observance, ICAL_RDATE_PROPERTY);
        icalproperty* start = icalcomponent_get_first_property(observance, ICAL_DTSTART_PROPERTY);
        if (start == nullptr) {
            continue;
        }
        const icaltimetype dtstart = icalproperty_get_dtstart(start);
        for (icalproperty* property = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY);
             property != nullptr && going;
             property = icalcomponent_get_next_property(observance, ICAL_RRULE_PROPERTY)) {
            going = on_rule(icalproperty_get_rrule(property), dtstart);
        }
    }
    return dates;
}

// The most changes the zone's rules and dates can make, when every rule's shape bounds them (most_changes).
std::optional<long long> most_zone_changes(icalcomponent* vtimezone) {
    long long changes = 0;
    bool bounded = true;
    const long long dates = walk_zone_rules(vtimezone, [&](const icalrecurrencetype& rule, icaltimetype dtstart) {
        const std::optional<long long> rule_changes = most_changes(rule, dtstart);
        bounded = rule_changes.has_value();
        changes += rule_changes.value_or(0);
        return bounded;
    });
    return bounded ? std::optional(changes + dates) : std::nullopt;
}

// The offset changes libical would make of the zone's rules and dates, counted up to `limit` + 1 at most, so that a
// rule that changes the offset every day costs no more to count than a real zone.
long long zone_changes(icalcomponent* vtimezone, long long limit) {
    long long changes = 0;
    const long long dates = walk_zone_rules(vtimezone, [&](const icalrecurrencetype& rule, icaltimetype dtstart) {
        if (icalrecur_iterator* occurrences = icalrecur_iterator_new(rule, dtstart)) {
            for (icaltimetype next = icalrecur_iterator_next(occurrences);
                 !icaltime_is_null_time(next) && next.year <= LAST_EXPANDED_YEAR && changes <= limit;
                 next = icalrecur_iterator_next(occurrences)) {
                ++changes;
            }
            icalrecur_iterator_free(occurrences);
        }
        return changes <= limit;
    });
    return changes + dates;
}

// The first value outside [low, high] (or, when `signed_range`, outside ±[1, high]); 0 with `found` false when none.
struct OutOfRange {
    bool found = false;
    int value = 0;
};

OutOfRange out_of_range(std::span<const short> values, int low, int high, bool signed_range) {
    for (short value : values) {
        if (value == ICAL_RECURRENCE_ARRAY_MAX) {
            break;
        }
        const bool fits = signed_range ? value != 0 && std::abs(value) <= high : value >= low && value <= high;
        if (!fits) {
            return {true, value};
        }
    }
    return {};
}

}  // namespace

std::string unsafe_rule_reason(const icalrecurrencetype& rule) {
    struct Part {
        const char* name;
        std::span<const short> values;
        int low;
        int high;
        bool signed_range;
    };
    const Part parts[] = {
        {"BYSECOND", rule.by_second, 0, 60, false},    {"BYMINUTE", rule.by_minute, 0, 59, false},
        {"BYHOUR", rule.by_hour, 0, 23, false},        {"BYMONTHDAY", rule.by_month_day, 1, 31, true},
        {"BYYEARDAY", rule.by_year_day, 1, 366, true}, {"BYWEEKNO", rule.by_week_no, 1, 53, true},
        {"BYSETPOS", rule.by_set_pos, 1, 366, true},
    };
    for (const Part& part : parts) {
        if (const OutOfRange bad = out_of_range(part.values, part.low, part.high, part.signed_range); bad.found) {
            return std::string(part.name) + "=" + std::to_string(bad.value) + " is out of range";
        }
    }
    for (short week : rule.by_week_no) {
        if (week == ICAL_RECURRENCE_ARRAY_MAX) {
            break;
        }
        if (week == -53) {
            return "BYWEEKNO=-53 cannot be expanded";
        }
    }
    return {};
}

std::string unsafe_zone_reason(icalcomponent* vtimezone) {
    int rules = 0;
    for (icalcomponent* observance = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT);
         observance != nullptr; observance = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        for (icalproperty* property = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY);
             property != nullptr; property = icalcomponent_get_next_property(observance, ICAL_RRULE_PROPERTY)) {
            if (++rules > MAX_ZONE_RULES) {
                return "more than " + std::to_string(MAX_ZONE_RULES) + " rules";
            }
            const icalrecurrencetype rule = icalproperty_get_rrule(property);
            // libical steps a rule through every period of its frequency up to the last year it expands, whether
            // the period holds a change or not: a day, an hour or a second at a time would cost far more than
            // the changes counted below, while a month at a time costs no more than a real zone.
            if (rule.freq != ICAL_YEARLY_RECURRENCE && rule.freq != ICAL_MONTHLY_RECURRENCE) {
                return "a rule repeats other than yearly or monthly";
            }
            if (std::string reason = unsafe_rule_reason(rule); !reason.empty()) {
                return "a rule has " + reason;
            }
        }
    }
    // A zone that cannot come near the limit is not counted change by change.
    if (const std::optional<long long> most = most_zone_changes(vtimezone); most && *most <= MAX_ZONE_CHANGES) {
        return {};
    }
    if (zone_changes(vtimezone, MAX_ZONE_CHANGES) > MAX_ZONE_CHANGES) {
        return "its rules change the offset more than " + std::to_string(MAX_ZONE_CHANGES) + " times up to " +
               std::to_string(LAST_EXPANDED_YEAR);
    }
    return {};
}

}  // namespace calyvex::calendar_engine
