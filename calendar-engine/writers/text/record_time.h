// Record times (the model's date texts) as moments.

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace calyvex::calendar_engine::writers {

// The moment a record time names, in Unix seconds: "YYYY-MM-DDTHH:MM:SS" followed by "Z", "+hh:mm", "-hh:mm", or
// nothing (floating and DATE values, read in local time). Nothing for any other text.
std::optional<std::int64_t> record_time_to_unix(std::string_view text);

// True when the record time names an absolute moment (UTC or with an offset) rather than a local wall time.
bool is_absolute_record_time(std::string_view text);

}  // namespace calyvex::calendar_engine::writers
