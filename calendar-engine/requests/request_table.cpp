#include "calendar-engine/requests/oauth_start.h"
#include "calendar-engine/requests/request.h"
#include "calendar-engine/requests/send.h"
#include "calendar-engine/requests/token_requests.h"
#include "calendar-engine/requests/validate_credentials.h"

namespace calyvex::calendar_engine::requests {

std::span<const RequestHandler> request_table() {
    static constexpr RequestHandler HANDLERS[] = {
        {"validate-credentials", VALIDATE_CREDENTIALS_KEYS, run_validate_credentials},
        {"send", SEND_KEYS, run_send},
        {"oauth2", OAUTH_START_KEYS, run_oauth_start},
        {"exchange_oauth2_token", TOKEN_EXCHANGE_KEYS, run_token_exchange},
        {"refresh_oauth2_token", TOKEN_REFRESH_KEYS, run_token_refresh},
    };
    return HANDLERS;
}

}  // namespace calyvex::calendar_engine::requests
