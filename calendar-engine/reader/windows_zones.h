// Windows zone ids and display names, resolved to the zones of the system's database.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// The IANA zone of a Windows zone id ("Eastern Standard Time" gives "America/New_York"), through ICU's mapping of
// the zone's main region; "" when ICU knows no such id.
std::string iana_zone_for_windows_id(std::string_view windows_id);

// A Windows zone's display name as mail servers write it for a TZID: "(UTC-05:00) Eastern Time (US & Canada)",
// "(GMT+10:00) Canberra, Melbourne, Sydney", "(UTC) Coordinated Universal Time".
struct WindowsDisplayName {
    int offset_seconds = 0;  // the standard offset in the parentheses
    std::string windows_id;  // the zone the name belongs to; "" when the name is none of the published ones
};

// The display name read apart, or nothing when the TZID does not have its form.
std::optional<WindowsDisplayName> read_windows_display_name(std::string_view tzid);

}  // namespace calyvex::calendar_engine
