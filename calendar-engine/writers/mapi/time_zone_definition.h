// An appointment's zone as the message formats describe it.

#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "calendar-engine/writers/format_writer.h"
#include "calendar-engine/writers/mapi/item_details.h"

// An appointment's time zone as the published appointment format describes it: a bias from UTC and the days on which
// daylight saving time begins and ends, each given as the nth weekday of a month (5 for the last), in the local time
// before the change. A mail program lays a series' wall-clock times out by it.
namespace calyvex::calendar_engine::writers::mapi {

// One day of a change, in the form of the format's SYSTEMTIME with the year left 0: "the day-th day_of_week of
// month, at hour:minute". All zero for a zone without daylight saving time.
struct ChangeDay {
    std::uint16_t month = 0;
    std::uint16_t day_of_week = 0;  // 0 Sunday
    std::uint16_t day = 0;          // the occurrence in the month, 1 to 4, or 5 for the last
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
};

// The zone's rule in one year.
struct ZoneRule {
    std::int32_t bias = 0;           // minutes: UTC = local time + bias, for standard time
    std::int32_t daylight_bias = 0;  // minutes added to `bias` in daylight saving time (-60 for most zones)
    ChangeDay standard_date;         // when standard time begins
    ChangeDay daylight_date;         // when daylight saving time begins
};

// The rule the zone follows in `year`, from the offsets libical gives over that year.
ZoneRule zone_rule_in_year(icaltimezone* zone, int year);

// zone_rule_in_year for the zones of one run, each zone and year worked out once: every item of a zone in a year has
// the same rule, and working it out takes about a hundred lookups in the zone. Kept by the zone itself, never by its
// TZID, since two VCALENDARs of one file may each bring a different zone of the same TZID. Safe to use from several
// threads; it must not outlive the zones it was asked about.
class ZoneRules {
  public:
    ZoneRule in_year(icaltimezone* zone, int year);
    // zone_key_name, each TZID worked out once: the name follows from the TZID alone, and the Windows id lookup
    // costs more than all the rest of an item.
    std::string key_name(std::string_view tzid);

  private:
    std::mutex mutex_;
    std::map<std::pair<icaltimezone*, int>, ZoneRule> rules_;
    std::map<std::string, std::string, std::less<>> key_names_;
};

// PidLidTimeZoneStruct: the 48-byte structure of the rule.
std::string time_zone_struct(const ZoneRule& rule);

// A time-zone definition (PidLidAppointmentTimeZoneDefinitionStartDisplay, ...EndDisplay, ...Recur): the zone's key
// name and one rule effective from `year`; `for_recurrence` marks the rule as the one a series follows.
std::string time_zone_definition(std::string_view key_name, const ZoneRule& rule, int year, bool for_recurrence);

// The name a mail program knows the zone by: the Windows zone id of an IANA name, a Windows id or display name, else
// the TZID.
std::string zone_key_name(std::string_view tzid);

// The zone properties of an appointment whose start has a TZID that resolves; nothing for a floating, UTC or all-day
// item. The end's TZID comes from the item's own DTEND or DUE in `text`, which is the item's read once.
struct AppointmentZone {
    std::string description;    // PidLidTimeZoneDescription: the TZID
    std::string zone_struct;    // PidLidTimeZoneStruct
    std::string start_display;  // PidLidAppointmentTimeZoneDefinitionStartDisplay
    std::string end_display;    // PidLidAppointmentTimeZoneDefinitionEndDisplay: the end's own zone, if it has one
    std::string recurrence;     // PidLidAppointmentTimeZoneDefinitionRecur
};
std::optional<AppointmentZone> appointment_zone(const ItemToWrite& item, const ItemText& text,
                                                const WriteSettings& settings);

}  // namespace calyvex::calendar_engine::writers::mapi

namespace calyvex::calendar_engine::writers::mapi::lids {

// Appointment set: the zone of the times.
inline constexpr std::uint32_t time_zone_struct = 0x8233;
inline constexpr std::uint32_t time_zone_description = 0x8234;
inline constexpr std::uint32_t time_zone_definition_start_display = 0x825E;
inline constexpr std::uint32_t time_zone_definition_end_display = 0x825F;
inline constexpr std::uint32_t time_zone_definition_recur = 0x8260;

}  // namespace calyvex::calendar_engine::writers::mapi::lids
