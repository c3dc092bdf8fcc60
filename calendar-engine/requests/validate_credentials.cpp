#include "calendar-engine/requests/validate_credentials.h"

namespace calyvex::calendar_engine::requests {

Reply run_validate_credentials(const Request&, const commands::RunContext&) {
    return failed("Credential validation is not available yet", 1);
}

}  // namespace calyvex::calendar_engine::requests
