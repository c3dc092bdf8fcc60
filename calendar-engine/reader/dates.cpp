/*
 * Reads DATE and DATE-TIME values from libical properties into TimeValue. It checks that the day
 * and time exist and resolves a TZID through TimeZones for the item's VCALENDAR. read_item_times
 * builds an item's start, due, stamp, end and effective end from read_time. wall_starts and
 * wall_until bring the times of RDATE-like lists and an RRULE's UNTIL into the start's frame.
 * format_time writes one value with its UTC offset.
 */
#include "calendar-engine/reader/dates.h"

#include <cstdio>
#include <cstdlib>

#include "calendar-engine/reader/ical_parameters.h"
#include "calendar-engine/reader/time_zones.h"

namespace calyvex::calendar_engine {
namespace {

TimeValue end_by_duration(const TimeValue& start, icalcomponent* item) {
    icalproperty* duration = icalcomponent_get_first_property(item, ICAL_DURATION_PROPERTY);
    // Without a start or a DURATION there is no end; otherwise the end keeps the start's zone.
    if (!start.present || duration == nullptr) {
        return {};
    }
    TimeValue end = start;
    end.time = icaltime_add(start.time, icalproperty_get_duration(duration));
    return end;
}

TimeValue first_time(icalcomponent* item, icalproperty_kind kind, int calendar_index, TimeZones& zones) {
    return read_time(icalcomponent_get_first_property(item, kind), calendar_index, zones);
}

// libical reads the digits of a value into its fields without asking whether such a day or time exists.
bool is_real(const icaltimetype& time) {
    // Day limits follow the month and year, so 2023-02-29 fails and 2024-02-29 passes; month 13
    // and day 0 fail too.
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > icaltime_days_in_month(time.month, time.year)) {
        return false;
    }
    // A leap second is a real time, however readers take it.
    return time.is_date || (time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59 &&
                            time.second >= 0 && time.second <= 60);
}

}  // namespace

TimeValue read_time(icalproperty* property, int calendar_index, TimeZones& zones) {
    TimeValue value;
    if (property == nullptr) {
        return value;
    }
    icalvalue* raw = icalproperty_get_value(property);
    if (raw == nullptr) {
        return value;
    }
    const icalvalue_kind kind = icalvalue_isa(raw);
    // Any other value kind, such as a PERIOD, gives no time here.
    if (kind != ICAL_DATETIME_VALUE && kind != ICAL_DATE_VALUE) {
        return value;
    }
    value.time = icalvalue_get_datetime(raw);
    value.present = !icaltime_is_null_time(value.time);
    if (value.present && !is_real(value.time)) {
        const char* written = icalvalue_as_ical_string(raw);
        // The written text is kept for reporting, or "?" when libical gives none, and the value
        // then counts as absent.
        value.impossible = written != nullptr && *written != '\0' ? written : "?";
        value.time = icaltime_null_time();
        value.present = false;
        return value;
    }
    // Only a timed, non-UTC value with a TZID gets a zone; dates, UTC times and floating times get
    // none.
    if (value.present && !value.time.is_date && !icaltime_is_utc(value.time)) {
        const std::string tzid = parameter_text(property, "TZID");
        if (!tzid.empty()) {
            value.zone = zones.resolve(tzid, calendar_index);
        }
    }
    return value;
}

ItemTimes read_item_times(icalcomponent* item, int calendar_index, TimeZones& zones) {
    ItemTimes times;
    const bool todo = icalcomponent_isa(item) == ICAL_VTODO_COMPONENT;
    times.start = first_time(item, ICAL_DTSTART_PROPERTY, calendar_index, zones);
    times.due = first_time(item, ICAL_DUE_PROPERTY, calendar_index, zones);
    times.stamp = first_time(item, ICAL_DTSTAMP_PROPERTY, calendar_index, zones);
    // A VTODO's end is its due. Other items use DTEND, and fall back to the start plus DURATION
    // when that gives no end.
    times.end = todo ? times.due : first_time(item, ICAL_DTEND_PROPERTY, calendar_index, zones);
    if (!times.end.present) {
        times.end = end_by_duration(times.start, item);
    }
    times.effective_end = times.end;
    // The effective end falls back to the start, and an all-day VEVENT lasts its whole day.
    // Example: start 2024-01-05 gives effective end 2024-01-06, while a VTODO keeps the start day.
    if (!times.effective_end.present && times.start.present) {
        times.effective_end = times.start;
        if (times.start.time.is_date && icalcomponent_isa(item) == ICAL_VEVENT_COMPONENT) {
            icaltime_adjust(&times.effective_end.time, 1, 0, 0, 0);
        }
    }
    return times;
}

std::vector<std::string> wall_starts(icalcomponent* item, icalproperty_kind kind, const TimeValue& start,
                                     int calendar_index, TimeZones& zones) {
    std::vector<std::string> out;
    if (!start.present) {
        return out;
    }
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    // The frame is the start's zone, or UTC for a UTC start, or none for a floating start, whose
    // list times are then written as they stand.
    icaltimezone* frame = start.zone != nullptr ? start.zone : icaltime_is_utc(start.time) ? utc : nullptr;
    for (icalproperty* property = icalcomponent_get_first_property(item, kind); property != nullptr;
         property = icalcomponent_get_next_property(item, kind)) {
        TimeValue value = read_time(property, calendar_index, zones);
        // read_time gives nothing for a PERIOD-valued RDATE, so its time or period start is taken
        // from the rdate itself. A value already found impossible is not tried again.
        if (!value.present && value.impossible.empty() && kind == ICAL_RDATE_PROPERTY) {
            const icaldatetimeperiodtype period = icalproperty_get_rdate(property);
            value.time = icaltime_is_null_time(period.time) ? period.period.start : period.time;
            value.present = !icaltime_is_null_time(value.time) && is_real(value.time);
            if (value.present && !icaltime_is_utc(value.time)) {
                const std::string tzid = parameter_text(property, "TZID");
                value.zone = tzid.empty() ? nullptr : zones.resolve(tzid, calendar_index);
            }
        }
        if (!value.present) {
            continue;
        }
        icaltimetype wall = value.time;
        icaltimezone* from = icaltime_is_utc(wall) ? utc : value.zone;
        // Converted only when both values are timed and their zones are known and differ. Example:
        // 08:00Z, with a start zone one hour ahead of UTC, becomes 09:00.
        if (!start.time.is_date && !wall.is_date && frame != nullptr && from != nullptr && from != frame) {
            wall.zone = nullptr;
            icaltimezone_convert_time(&wall, from, frame);
        }
        char text[32];
        // A date on either side is written as midnight with no zone, e.g. 2024-03-10T00:00:00.
        if (start.time.is_date || wall.is_date) {
            std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00", wall.year, wall.month, wall.day);
        } else {
            std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", wall.year, wall.month, wall.day,
                          wall.hour, wall.minute, wall.second);
        }
        out.emplace_back(text);
    }
    return out;
}

std::string wall_until(icalcomponent* item, const TimeValue& start) {
    icalproperty* property = icalcomponent_get_first_property(item, ICAL_RRULE_PROPERTY);
    // A result comes only from an RRULE with a timed, zoned start whose UNTIL is a UTC date-time;
    // otherwise the text is empty.
    if (property == nullptr || !start.present || start.zone == nullptr || start.time.is_date) {
        return {};
    }
    icaltimetype until = icalproperty_get_rrule(property).until;
    if (icaltime_is_null_time(until) || until.is_date || !icaltime_is_utc(until)) {
        return {};
    }
    until.zone = nullptr;
    // UNTIL becomes wall time in the start's zone and is written without an offset.
    icaltimezone_convert_time(&until, icaltimezone_get_utc_timezone(), start.zone);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", until.year, until.month, until.day, until.hour,
                  until.minute, until.second);
    return text;
}

std::string format_time(const TimeValue& value) {
    if (!value.present || icaltime_is_null_time(value.time)) {
        return {};
    }
    const icaltimetype& t = value.time;
    char text[96];
    // A date gets midnight and no offset.
    if (t.is_date) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00", t.year, t.month, t.day);
        return text;
    }
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string out = text;
    if (icaltime_is_utc(t)) {
        return out + "Z";
    }
    if (value.zone != nullptr) {
        // The offset is taken in seconds: -18000 gives 300 minutes, written -05:00. A floating
        // time gets no suffix.
        const int offset = utc_offset_at(value.zone, t);
        const int minutes = std::abs(offset) / 60;
        std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
        out += text;
    }
    return out;
}

}  // namespace calyvex::calendar_engine
