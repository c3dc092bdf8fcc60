#include "calendar-engine/writers/mapi/recurrence_pattern.h"

namespace calyvex::calendar_engine::writers::mapi {

std::optional<std::string> appointment_recurrence_blob(std::string_view /*rrule*/, std::int64_t /*start_local*/,
                                                       std::int64_t /*end_local*/) {
    return std::nullopt;
}

}  // namespace calyvex::calendar_engine::writers::mapi
