// The file's time zones, registered once, and how a TZID resolves to a zone.

#pragma once

#include <libical/ical.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calendar-engine/engine_log.h"

namespace calyvex::calendar_engine {

// A TZID as zones are matched by: without the blanks around it, which libical drops from some values and keeps in
// others.
std::string zone_name(std::string_view tzid);

// The file's VTIMEZONEs, registered once, and the rule that resolves a TZID, its name matched without the blanks
// around it: the zone of the item's own VCALENDAR, else one elsewhere in the file, else the system zone of that name,
// else the system zone a Windows zone id or display name stands for, else the fixed offset a display name gives. An
// unresolved TZID is logged once. Once every zone is added, threads may resolve and use the zones at once: libical
// locks the expansion of a zone's changes and the lookups in them, so each zone is expanded once for the run,
// whatever thread asks first.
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

    // For a zone made of the offset a display name gives, since no published zone has that name: what an item in it
    // notes in `Errors`; "" for every other zone.
    std::string guessed_offset_note(icaltimezone* zone);

  private:
    // The zone a name of no VTIMEZONE of the file stands for, or nullptr. Called under `mapped_mutex_`.
    icaltimezone* system_zone(const std::string& name);
    icaltimezone* fixed_offset_zone(const std::string& name, int offset_seconds);

    const EngineLog& log_;
    std::map<std::pair<int, std::string>, icaltimezone*> own_;
    std::map<std::string, icaltimezone*> anywhere_;
    std::vector<icaltimezone*> zones_;
    std::mutex mapped_mutex_;
    std::map<std::string, icaltimezone*> mapped_;
    std::map<icaltimezone*, std::string> guessed_;
};

// The zone's offset from UTC, in seconds, at a wall-clock time in it. libical expands a zone's changes again on every
// lookup of a time past LAST_EXPANDED_YEAR, where the last change holds, so such a time is looked up as the last
// second of that year, which has the same offset, and the zone is expanded once.
int utc_offset_at(icaltimezone* zone, icaltimetype wall);

}  // namespace calyvex::calendar_engine
