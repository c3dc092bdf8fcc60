/*
 * Keeps the file's VTIMEZONE zones and finds the zone for a TZID. add parses one block, refuses
 * zones unsafe to expand, and registers the zone under its calendar and under the whole file, the
 * first zone of a name winning in each map. resolve reads those maps, then libical's built-in
 * zones, and logs each unresolved TZID once under a mutex.
 */
#include "calendar-engine/time_zones.h"

#include "calendar-engine/ical_parse.h"
#include "calendar-engine/recurrence_rules.h"

namespace calyvex::calendar_engine {

TimeZones::~TimeZones() {
    for (icaltimezone* zone : zones_) {
        icaltimezone_free(zone, 1);
    }
}

void TimeZones::add(int calendar_index, const std::string& raw) {
    ParsedComponent parsed = parse_component_text(raw);
    if (!parsed) {
        log_.warn("Ignored a VTIMEZONE libical cannot read: " + parsed.problem());
        return;
    }
    if (icalcomponent_isa(parsed.get()) != ICAL_VTIMEZONE_COMPONENT) {
        return;
    }
    // libical expands a zone's rules over every year it covers, so a zone it would expand without bound is refused
    // before it is registered; its TZID then resolves as if the file had no such zone.
    if (const std::string reason = unsafe_zone_reason(parsed.get()); !reason.empty()) {
        icalproperty* name = icalcomponent_get_first_property(parsed.get(), ICAL_TZID_PROPERTY);
        const char* tzid = name != nullptr ? icalproperty_get_tzid(name) : nullptr;
        log_.warn("Ignored VTIMEZONE " + std::string(tzid != nullptr ? tzid : "") + ": " + reason);
        return;
    }
    icaltimezone* zone = icaltimezone_new();
    if (zone == nullptr) {
        return;
    }
    icalcomponent* component = parsed.release_without_request_status();
    // When this fails, the component and the still empty zone are both freed here.
    if (icaltimezone_set_component(zone, component) == 0) {
        icalcomponent_free(component);
        icaltimezone_free(zone, 1);
        return;
    }
    // Stored before the TZID check, so a zone without a TZID is still freed by the destructor even
    // though it can never be resolved.
    zones_.push_back(zone);
    const char* tzid = icaltimezone_get_tzid(zone);
    if (tzid == nullptr) {
        return;
    }
    // try_emplace leaves an earlier zone of the same name in place, so a repeated TZID resolves to
    // its first definition.
    own_.try_emplace({calendar_index, tzid}, zone);
    anywhere_.try_emplace(tzid, zone);
}

int utc_offset_at(icaltimezone* zone, icaltimetype wall) {
    wall.zone = nullptr;
    if (wall.year > LAST_EXPANDED_YEAR) {
        wall = icaltime_null_time();
        wall.year = LAST_EXPANDED_YEAR;
        wall.month = 12;
        wall.day = 31;
        wall.hour = 23;
        wall.minute = 59;
        wall.second = 59;
    }
    int is_daylight = 0;
    return icaltimezone_get_utc_offset(zone, &wall, &is_daylight);
}

icaltimezone* TimeZones::resolve(const std::string& tzid, int calendar_index) {
    if (auto own = own_.find({calendar_index, tzid}); own != own_.end()) {
        return own->second;
    }
    if (auto other = anywhere_.find(tzid); other != anywhere_.end()) {
        return other->second;
    }
    if (icaltimezone* system = icaltimezone_get_builtin_timezone(tzid.c_str())) {
        return system;
    }
    std::lock_guard lock(reported_mutex_);
    // insert reports true only for a TZID not seen before, so each name is warned about once,
    // however many threads reach it.
    if (reported_.insert(tzid).second) {
        log_.warn("Unresolved TZID " + tzid + "; its times count as floating");
    }
    return nullptr;
}

}  // namespace calyvex::calendar_engine
