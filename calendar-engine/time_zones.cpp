#include "calendar-engine/time_zones.h"

#include "calendar-engine/ical_parse.h"

namespace calyvex::calendar_engine {

TimeZones::~TimeZones() {
    for (icaltimezone* zone : zones_) {
        icaltimezone_free(zone, 1);
    }
}

void TimeZones::add(int calendar_index, const std::string& raw) {
    icalcomponent* component = parse_component_text(raw);
    if (component == nullptr) {
        return;
    }
    if (icalcomponent_isa(component) != ICAL_VTIMEZONE_COMPONENT) {
        icalcomponent_free(component);
        return;
    }
    icaltimezone* zone = icaltimezone_new();
    if (zone == nullptr || icaltimezone_set_component(zone, component) == 0) {
        icalcomponent_free(component);
        if (zone != nullptr) {
            icaltimezone_free(zone, 1);
        }
        return;
    }
    zones_.push_back(zone);
    const char* tzid = icaltimezone_get_tzid(zone);
    if (tzid == nullptr) {
        return;
    }
    own_.try_emplace({calendar_index, tzid}, zone);
    anywhere_.try_emplace(tzid, zone);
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
    if (reported_.insert(tzid).second) {
        log_.warn("Unresolved TZID " + tzid + "; its times count as floating");
    }
    return nullptr;
}

}  // namespace calyvex::calendar_engine
