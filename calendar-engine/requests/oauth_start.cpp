#include "calendar-engine/requests/oauth_start.h"

namespace calyvex::calendar_engine::requests {

Reply run_oauth_start(const Request&, const commands::RunContext&) {
    return failed("OAuth sign-in is not available yet", 1);
}

}  // namespace calyvex::calendar_engine::requests
