#include "calendar-engine/dates.h"

#include <cstdio>
#include <cstdlib>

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
        icaltimetype wall = t;
        wall.zone = nullptr;
        int is_daylight = 0;
        const int offset = icaltimezone_get_utc_offset(value.zone, &wall, &is_daylight);
        const int minutes = std::abs(offset) / 60;
        std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
        out += text;
    }
    return out;
}

}  // namespace calyvex::calendar_engine
