#include "calendar-engine/requests/send.h"

namespace calyvex::calendar_engine::requests {

Reply run_send(const Request&, const commands::RunContext&) {
    return failed("Sending is not available yet", 1);
}

}  // namespace calyvex::calendar_engine::requests
