/*
 * Maps each --json command name to the keys it needs and to a handler. Every handler is
 * in_mail_module bound to one RequestModule member, so the mail module is loaded only when such a
 * request arrives, and a failure to load it ends that request with exit 1.
 */
#include "calendar-engine/engine_modules.h"
#include "calendar-engine/requests/oauth_start.h"
#include "calendar-engine/requests/request.h"
#include "calendar-engine/requests/request_module.h"
#include "calendar-engine/requests/send.h"
#include "calendar-engine/requests/token_requests.h"
#include "calendar-engine/requests/validate_credentials.h"

namespace calyvex::calendar_engine::requests {
namespace {

// The handler of a request that reaches a mail or token server: it is in the mail module, which the first such
// request loads.
template <auto RequestModule::*handler>
Reply in_mail_module(const Request& request, const pipeline::RunContext& context) {
    // A module that fails to load is logged, and its error text becomes the answer.
    auto module = module_table<RequestModule>(MAIL_MODULE);
    if (!module) {
        context.log.error(module.error());
        return failed(module.error(), 1);
    }
    // Calls the chosen member through the loaded module's table.
    return ((*module)->*handler)(request, context);
}

}  // namespace

std::span<const RequestHandler> request_table() {
    // Static storage keeps the array alive, so the returned span stays valid for the whole
    // program.
    static constexpr RequestHandler HANDLERS[] = {
        {"validate-credentials", VALIDATE_CREDENTIALS_KEYS, in_mail_module<&RequestModule::validate_credentials>},
        {"send", SEND_KEYS, in_mail_module<&RequestModule::send>},
        {"oauth2", OAUTH_START_KEYS, in_mail_module<&RequestModule::oauth_start>},
        {"exchange_oauth2_token", TOKEN_EXCHANGE_KEYS, in_mail_module<&RequestModule::token_exchange>},
        {"refresh_oauth2_token", TOKEN_REFRESH_KEYS, in_mail_module<&RequestModule::token_refresh>},
    };
    return HANDLERS;
}

}  // namespace calyvex::calendar_engine::requests
