#pragma once

// The wall clock.

#include <cstdint>

namespace calyvex::platform {

// Milliseconds since the Unix epoch, from the system clock.
std::int64_t unix_time_millis();

}  // namespace calyvex::platform
