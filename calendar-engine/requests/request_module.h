// The table of entry points the mail module offers the request channel.

#pragma once

#include "calendar-engine/requests/request.h"

namespace calyvex::calendar_engine::requests {

// What the mail module (engine_modules.h) offers: the handlers of the requests that reach mail and token servers.
struct RequestModule {
    using Handler = Reply (*)(const Request& request, const pipeline::RunContext& context);
    Handler validate_credentials;
    Handler send;
    Handler oauth_start;
    Handler token_exchange;
    Handler token_refresh;
};

}  // namespace calyvex::calendar_engine::requests
