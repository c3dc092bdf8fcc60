/*
 * Reads the system clock as whole milliseconds since the Unix epoch.
 */
#include "platform/clock.h"

#include <chrono>

namespace calyvex::platform {

std::int64_t unix_time_millis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace calyvex::platform
