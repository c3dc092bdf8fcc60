#include "calendar-engine/writers/mapi/recurrence_pattern.h"

namespace calyvex::calendar_engine::writers::mapi {

std::optional<std::string> appointment_recurrence_blob(std::string_view /*rrule*/, std::int64_t /*start_local*/,
                                                       std::int64_t /*end_local*/) {
    return std::nullopt;
}

}  // namespace calyvex::calendar_engine::writers::mapi

namespace calyvex::calendar_engine::writers::mapi {

std::int32_t recurrence_type_of(std::string_view blob) {
    if (blob.size() < 6) {
        return 0;
    }
    const unsigned frequency = static_cast<unsigned char>(blob[4]) | (static_cast<unsigned char>(blob[5]) << 8);
    return frequency >= 0x200A && frequency <= 0x200D ? static_cast<std::int32_t>(frequency - 0x200A + 1) : 0;
}

}  // namespace calyvex::calendar_engine::writers::mapi
