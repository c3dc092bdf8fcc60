#pragma once

// The readers' --zone flags for the corpus calendars that use Windows zone display names without any VTIMEZONE: the
// tests of the engine and the end-to-end tests read those outputs back with the same flags.

#include <string>
#include <vector>

namespace calyvex::calendar_engine::testing {

// Each display name a corpus calendar uses, with the zone of the system's database that the engine reads it as.
inline std::vector<std::string> named_zone_flags(const std::string& corpus_file) {
    if (corpus_file.ends_with("Office-2012-owa.ics")) {
        return {"--zone", "(UTC-05:00) Eastern Time (US & Canada)=America/New_York", "--zone",
                "(GMT+10:00) Canberra, Melbourne, Sydney=Australia/Sydney"};
    }
    return {};
}

}  // namespace calyvex::calendar_engine::testing
