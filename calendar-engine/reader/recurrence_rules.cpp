#include "calendar-engine/reader/recurrence_rules.h"

#include <cstdlib>
#include <span>

namespace calyvex::calendar_engine {
namespace {

// Real zones carry one rule per observance and a few dozen observances at most.
constexpr int MAX_ZONE_RULES = 500;
// A real zone changes its offset at most a few times a year: two rules from 1601 make about 2,000 changes.
constexpr int MAX_ZONE_CHANGES = 10000;

// The offset changes libical would make of the zone's rules and dates, counted up to `limit` + 1 at most, so that a
// rule that changes the offset every day costs no more to count than a real zone.
int zone_changes(icalcomponent* vtimezone, int limit) {
    int changes = 0;
    for (icalcomponent* observance = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT);
         observance != nullptr; observance = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        changes += icalcomponent_count_properties(observance, ICAL_RDATE_PROPERTY);
        icalproperty* start = icalcomponent_get_first_property(observance, ICAL_DTSTART_PROPERTY);
        if (start == nullptr) {
            continue;
        }
        const icaltimetype dtstart = icalproperty_get_dtstart(start);
        for (icalproperty* property = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY);
             property != nullptr && changes <= limit;
             property = icalcomponent_get_next_property(observance, ICAL_RRULE_PROPERTY)) {
            icalrecur_iterator* occurrences = icalrecur_iterator_new(icalproperty_get_rrule(property), dtstart);
            if (occurrences == nullptr) {
                continue;
            }
            for (icaltimetype next = icalrecur_iterator_next(occurrences);
                 !icaltime_is_null_time(next) && next.year <= LAST_EXPANDED_YEAR && changes <= limit;
                 next = icalrecur_iterator_next(occurrences)) {
                ++changes;
            }
            icalrecur_iterator_free(occurrences);
        }
        if (changes > limit) {
            break;
        }
    }
    return changes;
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
    if (zone_changes(vtimezone, MAX_ZONE_CHANGES) > MAX_ZONE_CHANGES) {
        return "its rules change the offset more than " + std::to_string(MAX_ZONE_CHANGES) + " times up to " +
               std::to_string(LAST_EXPANDED_YEAR);
    }
    return {};
}

}  // namespace calyvex::calendar_engine
