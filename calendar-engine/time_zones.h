#pragma once

#include <libical/ical.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calendar-engine/engine_log.h"

namespace calyvex::calendar_engine {

// The file's VTIMEZONEs, registered once, and the rule that resolves a TZID: the zone of the item's own VCALENDAR,
// else one elsewhere in the file, else the system zone of that name. An unresolved TZID is logged once. Once every zone
// is added, threads may resolve and use the zones at once: libical locks the expansion of a zone's changes and the
// lookups in them, so each zone is expanded once for the run, whatever thread asks first.
class TimeZones {
  public:
    explicit TimeZones(const EngineLog& log) : log_(log) {}
    TimeZones(const TimeZones&) = delete;
    TimeZones& operator=(const TimeZones&) = delete;
    ~TimeZones();

    // Parses one VTIMEZONE's text; a text libical cannot read is skipped.
    void add(int calendar_index, const std::string& raw);

    // The zone for a TZID seen in the given VCALENDAR block, or nullptr: the time then counts as floating. Safe to
    // call from several threads.
    icaltimezone* resolve(const std::string& tzid, int calendar_index);

  private:
    const EngineLog& log_;
    std::map<std::pair<int, std::string>, icaltimezone*> own_;
    std::map<std::string, icaltimezone*> anywhere_;
    std::vector<icaltimezone*> zones_;
    std::mutex reported_mutex_;
    std::set<std::string> reported_;
};

// The zone's offset from UTC, in seconds, at a wall-clock time in it. libical expands a zone's changes again on every
// lookup of a time past LAST_EXPANDED_YEAR, where the last change holds, so such a time is looked up as the last
// second of that year, which has the same offset, and the zone is expanded once.
int utc_offset_at(icaltimezone* zone, icaltimetype wall);

}  // namespace calyvex::calendar_engine
