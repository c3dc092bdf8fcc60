/*
 * Turns a file's VTIMEZONE texts into libical zones and resolves TZIDs against them, then against
 * libical's builtin zones, Windows ids and Windows display names, and last a zone of one fixed
 * offset taken from a display name. add fills own_ and anywhere_, which resolve then reads without
 * a lock; mapped_mutex_ guards only the cache of names resolved outside the file and the notes on
 * guessed zones. Every zone made here goes into zones_ and is freed by the destructor; builtin
 * zones are never put there.
 */
#include "calendar-engine/reader/time_zones.h"

#include <cstdio>
#include <cstdlib>

#include "calendar-engine/reader/ical_parse.h"
#include "calendar-engine/reader/recurrence_rules.h"
#include "calendar-engine/reader/windows_zones.h"

namespace calyvex::calendar_engine {
namespace {

// "+05:30" for 19800 seconds.
std::string offset_text(int offset_seconds, bool colon) {
    // Seconds below a whole minute are dropped: -12600 gives 210 minutes, so "-03:30", or "-0330"
    // without the colon.
    const int minutes = std::abs(offset_seconds) / 60;
    char text[16];
    std::snprintf(text, sizeof text, colon ? "%c%02d:%02d" : "%c%02d%02d", offset_seconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

}  // namespace

// "  Europe/Berlin\t" gives "Europe/Berlin", and a TZID of only blanks gives "".
std::string zone_name(std::string_view tzid) {
    const std::size_t first = tzid.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(tzid.substr(first, tzid.find_last_not_of(" \t") - first + 1));
}

TimeZones::~TimeZones() {
    // Only zones created by add and fixed_offset_zone are here, so builtin zones handed out by
    // resolve are not freed.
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
    // A text that parses to some other component is dropped without a warning.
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
    // If libical does not accept the component, both are freed and nothing is registered.
    if (icaltimezone_set_component(zone, component) == 0) {
        icalcomponent_free(component);
        icaltimezone_free(zone, 1);
        return;
    }
    // Registered for freeing before the TZID check, so a zone without a TZID is still freed by the
    // destructor, though no name resolves to it.
    zones_.push_back(zone);
    const char* tzid = icaltimezone_get_tzid(zone);
    if (tzid == nullptr) {
        return;
    }
    // try_emplace keeps the first zone added under a name, so a later VTIMEZONE with the same name
    // in the same block, or anywhere in the file, does not replace it.
    own_.try_emplace({calendar_index, zone_name(tzid)}, zone);
    anywhere_.try_emplace(zone_name(tzid), zone);
}

int utc_offset_at(icaltimezone* zone, icaltimetype wall) {
    // Clearing the zone makes libical read the fields as a wall-clock time in the given zone.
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
    const std::string name = zone_name(tzid);
    // A zone of the item's own calendar beats a zone of that name in another calendar of the file.
    if (auto own = own_.find({calendar_index, name}); own != own_.end()) {
        return own->second;
    }
    if (auto other = anywhere_.find(name); other != anywhere_.end()) {
        return other->second;
    }
    // The lock covers the lookup and the insert together, so two threads asking for one new name
    // make one zone and log one warning.
    std::lock_guard lock(mapped_mutex_);
    if (auto mapped = mapped_.find(name); mapped != mapped_.end()) {
        return mapped->second;
    }
    icaltimezone* zone = system_zone(name);
    // A nullptr is cached too, so an unresolved name is warned about once per run and not looked
    // up again.
    mapped_.emplace(name, zone);
    if (zone == nullptr) {
        log_.warn("Unresolved TZID " + tzid + "; its times count as floating");
    }
    return zone;
}

std::string TimeZones::guessed_offset_note(icaltimezone* zone) {
    // guessed_ is written by system_zone under this lock, so reading it needs the lock as well.
    std::lock_guard lock(mapped_mutex_);
    auto guessed = guessed_.find(zone);
    return guessed != guessed_.end() ? guessed->second : std::string();
}

icaltimezone* TimeZones::system_zone(const std::string& name) {
    // name is already trimmed by zone_name. For "(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi",
    // the builtin and Windows-id lookups fail, the display name gives India Standard Time, and
    // ICU's zone for it is tried. Places not in the table fall through to a fixed +05:30 zone with
    // a note.
    if (icaltimezone* system = icaltimezone_get_builtin_timezone(name.c_str())) {
        return system;
    }
    if (const std::string iana = iana_zone_for_windows_id(name); !iana.empty()) {
        if (icaltimezone* system = icaltimezone_get_builtin_timezone(iana.c_str())) {
            return system;
        }
    }
    const std::optional<WindowsDisplayName> display = read_windows_display_name(name);
    if (!display) {
        return nullptr;
    }
    if (!display->windows_id.empty()) {
        const std::string iana = iana_zone_for_windows_id(display->windows_id);
        if (icaltimezone* system = iana.empty() ? nullptr : icaltimezone_get_builtin_timezone(iana.c_str())) {
            return system;
        }
    }
    icaltimezone* zone = fixed_offset_zone(name, display->offset_seconds);
    if (zone != nullptr) {
        guessed_.emplace(zone, "Time zone \"" + name + "\" is not a known Windows zone; its times are read at UTC" +
                                   offset_text(display->offset_seconds, true) + " all year");
    }
    return zone;
}

// A zone of one observance at the offset since 1601, where libical's expansion begins.
icaltimezone* TimeZones::fixed_offset_zone(const std::string& name, int offset_seconds) {
    // Written without a colon, as TZOFFSETFROM and TZOFFSETTO take it: 19800 gives "+0530".
    const std::string offset = offset_text(offset_seconds, false);
    ParsedComponent parsed = parse_component_text(
        "BEGIN:VTIMEZONE\r\nTZID:x\r\nBEGIN:STANDARD\r\n"
        "DTSTART:16010101T000000\r\nTZOFFSETFROM:" +
        offset + "\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n");
    if (!parsed) {
        return nullptr;
    }
    icalcomponent* component = parsed.release_without_request_status();
    // The real name is set on the parsed property, not written into the text, so its characters
    // are never read as iCalendar syntax.
    icalproperty_set_tzid(icalcomponent_get_first_property(component, ICAL_TZID_PROPERTY), name.c_str());
    icaltimezone* zone = icaltimezone_new();
    if (zone == nullptr || icaltimezone_set_component(zone, component) == 0) {
        icalcomponent_free(component);
        if (zone != nullptr) {
            icaltimezone_free(zone, 1);
        }
        return nullptr;
    }
    // Owned through zones_ but put in neither own_ nor anywhere_; resolve caches it under its name
    // in mapped_.
    zones_.push_back(zone);
    return zone;
}

}  // namespace calyvex::calendar_engine
