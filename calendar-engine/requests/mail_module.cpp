// The requests that reach mail and token servers, with libcurl and OpenSSL, as a module of the engine.
#include "calendar-engine/requests/oauth_start.h"
#include "calendar-engine/requests/request_module.h"
#include "calendar-engine/requests/send.h"
#include "calendar-engine/requests/token_requests.h"
#include "calendar-engine/requests/validate_credentials.h"

extern "C" __attribute__((visibility("default"))) const void* calyvex_module_table() {
    using namespace calyvex::calendar_engine::requests;
    static constexpr RequestModule TABLE{run_validate_credentials, run_send, run_oauth_start, run_token_exchange,
                                         run_token_refresh};
    return &TABLE;
}
