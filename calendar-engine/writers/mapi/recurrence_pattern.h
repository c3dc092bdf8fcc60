#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers::mapi {

// The appointment recurrence blob for an RRULE, or nothing when the published pattern cannot express the rule
// (BYSETPOS on weekly rules, several BYMONTHDAY values, sub-daily frequencies and the like): the caller then writes
// the item's first occurrence and names the rule in the body. `start_local` and `end_local` are the first
// occurrence's wall-clock start and end as Unix seconds read as if UTC (the pattern counts in local minutes).
std::optional<std::string> appointment_recurrence_blob(std::string_view rrule, std::int64_t start_local,
                                                       std::int64_t end_local);

// The recurrence type a blob describes (1 daily, 2 weekly, 3 monthly, 4 yearly), for the type property beside it.
std::int32_t recurrence_type_of(std::string_view blob);

}  // namespace calyvex::calendar_engine::writers::mapi
