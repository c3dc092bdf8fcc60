#pragma once

#include <libical/ical.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calendar-engine/engine_log.h"

namespace calyvex::calendar_engine {

// The file's VTIMEZONEs, registered once, and the rule that resolves a TZID: the zone of the item's own VCALENDAR,
// else one elsewhere in the file, else the system zone of that name. An unresolved TZID is logged once.
class TimeZones {
  public:
    explicit TimeZones(const EngineLog& log) : log_(log) {}
    TimeZones(const TimeZones&) = delete;
    TimeZones& operator=(const TimeZones&) = delete;
    ~TimeZones();

    // Parses one VTIMEZONE's text; a text libical cannot read is skipped.
    void add(int calendar_index, const std::string& raw);

    // The zone for a TZID seen in the given VCALENDAR block, or nullptr: the time then counts as floating.
    icaltimezone* resolve(const std::string& tzid, int calendar_index);

  private:
    const EngineLog& log_;
    std::map<std::pair<int, std::string>, icaltimezone*> own_;
    std::map<std::string, icaltimezone*> anywhere_;
    std::vector<icaltimezone*> zones_;
    std::set<std::string> reported_;
};

}  // namespace calyvex::calendar_engine
