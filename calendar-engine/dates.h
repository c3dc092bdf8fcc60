#pragma once

#include <libical/ical.h>

#include <string>

namespace calyvex::calendar_engine {

// A date or date-time value as the file gives it, with the zone it resolved to.
struct TimeValue {
    icaltimetype time = icaltime_null_time();
    icaltimezone* zone = nullptr;  // set for a resolved TZID
    bool present = false;
};

// The record form that the interface reads as the right local moment: "2024-05-02T08:15:30Z" for UTC, the wall time
// plus the zone's offset for a resolved TZID, the bare wall time for floating values, and midnight for a DATE (never a
// bare date, which readers take as UTC midnight). "" for an absent value.
std::string format_time(const TimeValue& value);

}  // namespace calyvex::calendar_engine
