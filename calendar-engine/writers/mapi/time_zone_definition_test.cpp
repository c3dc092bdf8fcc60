#include "calendar-engine/writers/mapi/time_zone_definition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calendar-engine/reader/time_zones.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

const EngineLog NO_LOG({}, "test", [] { return std::int64_t{0}; });

// Two VCALENDARs of one file, each with its own zone called "Office": one an hour east of UTC with summer time from
// 2000 on, one five hours east all year.
void add_two_offices(TimeZones& zones) {
    zones.add(0,
              "BEGIN:VTIMEZONE\r\nTZID:Office\r\n"
              "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
              "BEGIN:STANDARD\r\nDTSTART:20001029T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
              "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
              "BEGIN:DAYLIGHT\r\nDTSTART:20000326T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
              "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
              "END:VTIMEZONE\r\n");
    zones.add(1,
              "BEGIN:VTIMEZONE\r\nTZID:Office\r\n"
              "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n"
              "END:VTIMEZONE\r\n");
}

struct Appointment {
    int calendar;
    const char* start;  // the item's start as the reader gives it
    const char* raw;
};

std::string zone_struct_of(const Appointment& appointment, const WriteSettings& settings) {
    CalendarItem item;
    item.calendar_index = appointment.calendar;
    item.start = appointment.start;
    const ItemToWrite write{item, appointment.raw, 1, "0001", {}, {}, {}};
    const std::optional<AppointmentZone> zone = appointment_zone(write, read_item_text(write.raw), settings);
    return zone ? zone->zone_struct : std::string();
}

// A run works a zone's rule out once for all its items of a year, and the zone it keeps it by is the one each item's
// own VCALENDAR gives, whatever TZID another zone shares with it: each item gets the rule it would get on its own.
TEST(ZoneRules, give_every_item_the_rule_of_its_own_zone_and_year) {
    TimeZones zones(NO_LOG);
    add_two_offices(zones);
    WriteSettings alone;
    alone.zone = [&zones](const std::string& tzid, int calendar) { return zones.resolve(tzid, calendar); };
    WriteSettings shared = alone;
    shared.zone_rules = std::make_shared<ZoneRules>();

    const Appointment appointments[] = {
        {0, "2024-07-01T10:00:00+02:00", "BEGIN:VEVENT\r\nDTSTART;TZID=Office:20240701T100000\r\nEND:VEVENT\r\n"},
        {1, "2024-07-01T10:00:00+05:00", "BEGIN:VEVENT\r\nDTSTART;TZID=Office:20240701T100000\r\nEND:VEVENT\r\n"},
        {0, "1990-07-01T10:00:00+01:00", "BEGIN:VEVENT\r\nDTSTART;TZID=Office:19900701T100000\r\nEND:VEVENT\r\n"},
        {0, "2024-12-01T10:00:00+01:00", "BEGIN:VEVENT\r\nDTSTART;TZID=Office:20241201T100000\r\nEND:VEVENT\r\n"},
    };
    std::string first_office_2024;
    for (const Appointment& appointment : appointments) {
        const std::string expected = zone_struct_of(appointment, alone);
        ASSERT_EQ(expected.size(), 48u) << appointment.start;
        EXPECT_EQ(zone_struct_of(appointment, shared), expected) << appointment.start;
        if (first_office_2024.empty()) {
            first_office_2024 = expected;
        } else if (appointment.calendar != 0 || appointment.start[0] == '1') {
            EXPECT_NE(expected, first_office_2024) << appointment.start << ": the fixture's zones and years differ";
        }
    }
}

// A run keeps each TZID's key name once; every TZID still gets its own, in whatever order the items ask.
TEST(ZoneRules, give_every_tzid_its_own_key_name) {
    ZoneRules shared;
    const std::pair<const char*, const char*> asked[] = {
        {"Europe/Berlin", "W. Europe Standard Time"},
        {"America/New_York", "Eastern Standard Time"},
        {"Office", "Office"},
        {"Europe/Berlin", "W. Europe Standard Time"},
        {"W. Europe Standard Time", "W. Europe Standard Time"},
    };
    for (const auto& [tzid, key] : asked) {
        EXPECT_EQ(zone_key_name(tzid), key) << tzid;
        EXPECT_EQ(shared.key_name(tzid), key) << tzid;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::mapi
