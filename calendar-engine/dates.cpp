/*
 * Builds the record text of a TimeValue with snprintf into a fixed buffer. Absence is checked
 * first, then DATE, then UTC, then a resolved zone, so a UTC value never gets a numeric offset
 * even when a zone is set.
 */
#include "calendar-engine/dates.h"

#include <cstdio>
#include <cstdlib>

#include "calendar-engine/time_zones.h"

namespace calyvex::calendar_engine {

std::string format_time(const TimeValue& value) {
    if (!value.present || icaltime_is_null_time(value.time)) {
        return {};
    }
    const icaltimetype& t = value.time;
    char text[96];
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
        // The offset is in seconds at this wall time, so it follows the zone's rules on that day.
        // For -18000 the minutes are 300 and the suffix is "-05:00"; seconds below a whole minute
        // are dropped.
        const int offset = utc_offset_at(value.zone, t);
        const int minutes = std::abs(offset) / 60;
        std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
        out += text;
    }
    return out;
}

}  // namespace calyvex::calendar_engine
