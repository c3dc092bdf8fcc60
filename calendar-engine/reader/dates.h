// An item's dates and times as the file gives them, read once for the reader and the date filter, with the
// zones they resolve to.

#pragma once

#include <libical/ical.h>

#include <string>
#include <vector>

#include "calendar-engine/reader/time_zones.h"

namespace calyvex::calendar_engine {

// A date or date-time value as the file gives it, with the zone it resolved to.
struct TimeValue {
    icaltimetype time = icaltime_null_time();
    icaltimezone* zone = nullptr;  // set for a resolved TZID
    bool present = false;
    std::string impossible;  // a value that is no real date or time (month 13, day 32, hour 25), as written
};

// The DATE or DATE-TIME value of a property, its TZID resolved through the file's zones; absent for any other value,
// and for a date or time that does not exist, which libical keeps as written.
TimeValue read_time(icalproperty* property, int calendar_index, TimeZones& zones);

// The times of one item, read in one place for every command and writer.
struct ItemTimes {
    TimeValue start;  // DTSTART
    TimeValue due;    // DUE (to-dos)
    TimeValue stamp;  // DTSTAMP
    // As the file writes it: DTEND (DUE for to-dos), else the start plus DURATION; absent when it says neither.
    TimeValue end;
    // When the item is over: the written end, else the day after an all-day event's start (an event whose DTSTART is
    // a DATE lasts that day), else the start itself. Absent without a start.
    TimeValue effective_end;
};

ItemTimes read_item_times(icalcomponent* item, int calendar_index, TimeZones& zones);

// The series' EXDATE (`kind` ICAL_EXDATE_PROPERTY) or RDATE starts as wall times in the frame of `start`:
// "YYYY-MM-DDTHH:MM:SS", converted into the start's zone or into UTC when the start has one, taken as written
// otherwise; a date alone for a DATE start. A period counts by its start.
std::vector<std::string> wall_starts(icalcomponent* item, icalproperty_kind kind, const TimeValue& start,
                                     int calendar_index, TimeZones& zones);

// The RRULE's UNTIL in the same frame: a UTC UNTIL of a series whose start has a zone, converted into that zone, as
// "YYYY-MM-DDTHH:MM:SS". "" when there is no UNTIL or it already counts in the start's frame (a DATE, or a start in
// UTC or floating).
std::string wall_until(icalcomponent* item, const TimeValue& start);

// The record form that the interface reads as the right local moment: "2024-05-02T08:15:30Z" for UTC, the wall time
// plus the zone's offset for a resolved TZID, the bare wall time for floating values, and midnight for a DATE (never a
// bare date, which readers take as UTC midnight). "" for an absent value.
std::string format_time(const TimeValue& value);

}  // namespace calyvex::calendar_engine
