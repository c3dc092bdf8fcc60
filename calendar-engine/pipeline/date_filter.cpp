/*
 * Decides which occurrences of one calendar item overlap a range of Unix seconds. UTC and zoned
 * times become Unix moments through libical. DATE and floating times go through mktime and
 * localtime_r, and the range itself is built from local midnights. examine_occurrences takes the
 * item's start (or a to-do's due date), the length to its effective end and its EXDATE set. It
 * passes the first occurrence, the RRULE expansion and each RDATE through one filter that drops
 * excluded and repeated starts and keeps the overlapping ones, up to a cap.
 */
#include "calendar-engine/pipeline/date_filter.h"

#include <ctime>
#include <set>

#include "calendar-engine/reader/dates.h"
#include "calendar-engine/reader/recurrence_rules.h"
#include "calendar-engine/reader/time_zones.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

// A master's matches are kept only until its overrides can be weighed against them: no series has this many
// overrides inside one range, and the cap keeps open-ended rules cheap.
constexpr std::size_t MAX_MATCHES_KEPT = 256;

// tm_isdst = -1 lets mktime decide whether daylight saving applies on that date, so a summer
// midnight is not an hour off.
std::int64_t local_midnight(const CivilDate& date) {
    std::tm parts{};
    parts.tm_year = date.year - 1900;
    parts.tm_mon = date.month - 1;
    parts.tm_mday = date.day;
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts));
}

// A DATE value leaves the hour, minute and second at zero, so it reads as local midnight of that
// day.
std::int64_t local_fields_to_unix(const icaltimetype& time) {
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    if (!time.is_date) {
        parts.tm_hour = time.hour;
        parts.tm_min = time.minute;
        parts.tm_sec = time.second;
    }
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts));
}

std::int64_t to_unix(const icaltimetype& time, icaltimezone* zone) {
    if (time.is_date) {
        return local_fields_to_unix(time);
    }
    if (icaltime_is_utc(time)) {
        return static_cast<std::int64_t>(icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone()));
    }
    if (zone != nullptr) {
        icaltimetype fields = time;
        fields.zone = nullptr;
        // The wall fields are read as if they were UTC, and the zone's offset at that time is
        // subtracted: with an offset of 7200 seconds, a wall time of 09:00 comes out as the 07:00
        // UTC moment.
        return static_cast<std::int64_t>(icaltime_as_timet_with_zone(fields, icaltimezone_get_utc_timezone())) -
               utc_offset_at(zone, time);
    }
    // Floating times, and zoned ones with no zone object, are read in the engine's local time.
    return local_fields_to_unix(time);
}

// The wall time in the zone of `like` for a Unix moment, for starting the iterator.
icaltimetype from_unix(std::int64_t moment, const TimeValue& like) {
    // A UTC start restarts the iterator in UTC; a zoned start gets the zone's wall time but keeps
    // the start's own zone reference.
    if (icaltime_is_utc(like.time)) {
        return icaltime_from_timet_with_zone(static_cast<time_t>(moment), like.time.is_date,
                                             icaltimezone_get_utc_timezone());
    }
    if (like.zone != nullptr && !like.time.is_date) {
        icaltimetype time = icaltime_from_timet_with_zone(static_cast<time_t>(moment), 0, like.zone);
        time.zone = like.time.zone;
        return time;
    }
    // DATE and floating starts get local calendar fields copied into a copy of the start's value,
    // so its other flags stay as they were.
    std::time_t seconds = static_cast<std::time_t>(moment);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    icaltimetype time = like.time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    if (!time.is_date) {
        time.hour = parts.tm_hour;
        time.minute = parts.tm_min;
        time.second = parts.tm_sec;
    }
    return time;
}

bool overlaps(std::int64_t start, std::int64_t end, const DateRange& range) {
    // A zero-length or reversed occurrence is one instant, counted when from <= start < to; a
    // to-do due exactly at range.to falls outside.
    if (end <= start) {
        return start >= range.from && start < range.to;
    }
    // Half-open overlap: an event that ends exactly at range.from, or starts exactly at range.to,
    // does not match.
    return start < range.to && end > range.from;
}

// The length of each occurrence: from the start to the item's effective end.
std::int64_t occurrence_length(const ItemTimes& times, std::int64_t start_unix) {
    // An end before the start clamps to zero length, which makes each occurrence an instant.
    return std::max<std::int64_t>(0, to_unix(times.effective_end.time, times.effective_end.zone) - start_unix);
}

std::set<std::int64_t> excluded_starts(icalcomponent* item, const TimeValue& start) {
    std::set<std::int64_t> excluded;
    for (icalproperty* exdate = icalcomponent_get_first_property(item, ICAL_EXDATE_PROPERTY); exdate != nullptr;
         exdate = icalcomponent_get_next_property(item, ICAL_EXDATE_PROPERTY)) {
        icaltimetype time = icalproperty_get_exdate(exdate);
        if (!icaltime_is_null_time(time)) {
            // EXDATEs are matched against occurrence starts by exact Unix moment; an exclusion
            // that is not in UTC is read in the start's zone.
            excluded.insert(to_unix(time, icaltime_is_utc(time) ? nullptr : start.zone));
        }
    }
    return excluded;
}

}  // namespace

DateRange local_day_range(const std::optional<CivilDate>& start, const std::optional<CivilDate>& end) {
    DateRange range;
    if (start) {
        // A missing date keeps that side at its extreme default, so the range stays open there.
        range.from = local_midnight(*start);
    }
    if (end) {
        CivilDate next = *end;
        // mktime normalises day 32 and the like, so one day later is simply the next day number.
        ++next.day;
        range.to = local_midnight(next);
    }
    return range;
}

OccurrenceVerdict examine_occurrences(icalcomponent* item, int calendar_index, TimeZones& zones,
                                      const DateRange& range) {
    OccurrenceVerdict verdict;
    bool todo = icalcomponent_isa(item) == ICAL_VTODO_COMPONENT;
    const ItemTimes times = read_item_times(item, calendar_index, zones);
    TimeValue start = times.start;
    if (!start.present && todo) {
        // A to-do without a start has the one moment of its due date.
        start = times.due;
        if (!start.present) {
            return verdict;
        }
        verdict.dated = true;
        // The due moment has no length, so overlaps judges it as an instant.
        std::int64_t moment = to_unix(start.time, start.zone);
        if (overlaps(moment, moment, range)) {
            verdict.matching_starts.push_back(moment);
        }
        return verdict;
    }
    if (!start.present) {
        return verdict;
    }
    verdict.dated = true;
    const std::int64_t base = to_unix(start.time, start.zone);
    const std::int64_t length = occurrence_length(times, base);
    const std::set<std::int64_t> excluded = excluded_starts(item, start);
    // seen stops one start from counting twice when the first occurrence, the iterator and an
    // RDATE produce the same moment.
    std::set<std::int64_t> seen;
    auto consider = [&](std::int64_t occurrence) {
        if (excluded.contains(occurrence) || !seen.insert(occurrence).second) {
            return;
        }
        // Past MAX_MATCHES_KEPT a matching start is no longer stored, though it is still marked as
        // seen.
        if (overlaps(occurrence, occurrence + length, range) && verdict.matching_starts.size() < MAX_MATCHES_KEPT) {
            verdict.matching_starts.push_back(occurrence);
        }
    };

    icalproperty* rule_property = icalcomponent_get_first_property(item, ICAL_RRULE_PROPERTY);
    if (rule_property == nullptr) {
        consider(base);
    } else {
        icalrecurrencetype rule = icalproperty_get_rrule(rule_property);
        // A rule libical's iterator would crash or loop on never reaches it: the item keeps its first occurrence.
        verdict.refused_rule = unsafe_rule_reason(rule);
        icalrecur_iterator* iterator =
            verdict.refused_rule.empty() ? icalrecur_iterator_new(rule, start.time) : nullptr;
        if (iterator == nullptr) {
            consider(base);
        } else {
            // The first occurrence always counts, even when the rule itself would not produce it.
            consider(base);
            // Skipping ahead happens only without COUNT, since a COUNT is counted from DTSTART.
            // Starting at range.from - length keeps an occurrence that began before the range but
            // still reaches into it: for a 2-hour event and a range from 1,000,000, the iterator
            // starts at 992,800. The check against the default from avoids subtracting from the
            // lowest int64.
            if (rule.count == 0 && range.from != DateRange{}.from && range.from - length > base) {
                icalrecur_iterator_set_start(iterator, from_unix(range.from - length, start));
            }
            int examined = 0;
            for (;;) {
                icaltimetype next = icalrecur_iterator_next(iterator);
                if (icaltime_is_null_time(next)) {
                    break;
                }
                std::int64_t occurrence = to_unix(next, start.zone);
                // The iterator yields starts in time order, so the first at or after range.to ends
                // the expansion; such a start cannot overlap.
                if (occurrence >= range.to) {
                    break;
                }
                // cut is set only after MAX_OCCURRENCES starts below range.to were examined, so a
                // rule that ends, or passes the range, before the bound is not reported as cut.
                if (++examined > MAX_OCCURRENCES) {
                    verdict.cut = true;
                    break;
                }
                consider(occurrence);
                // Reaching the kept-matches cap ends the expansion without setting cut.
                if (verdict.matching_starts.size() >= MAX_MATCHES_KEPT) {
                    break;
                }
            }
            icalrecur_iterator_free(iterator);
        }
    }
    for (icalproperty* rdate = icalcomponent_get_first_property(item, ICAL_RDATE_PROPERTY); rdate != nullptr;
         rdate = icalcomponent_get_next_property(item, ICAL_RDATE_PROPERTY)) {
        icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
        // An RDATE given as a PERIOD counts by its start only; its length is the item's own, not
        // the period's.
        icaltimetype time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
        if (!icaltime_is_null_time(time)) {
            consider(to_unix(time, icaltime_is_utc(time) ? nullptr : start.zone));
        }
    }
    return verdict;
}

}  // namespace calyvex::calendar_engine::pipeline
