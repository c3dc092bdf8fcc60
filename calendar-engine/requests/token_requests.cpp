#include "calendar-engine/requests/token_requests.h"

namespace calyvex::calendar_engine::requests {

Reply run_token_exchange(const Request&, const commands::RunContext&) {
    return failed("Token request failed: not available yet", 1);
}

Reply run_token_refresh(const Request&, const commands::RunContext&) {
    return failed("Token request failed: not available yet", 1);
}

}  // namespace calyvex::calendar_engine::requests
