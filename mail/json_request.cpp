#include "mail/json_request.h"

namespace calyvex::mail {

engine::EngineCommand json_request_command(const nlohmann::json& request) {
    // nlohmann::json keeps object keys in a std::map, so dump() writes them in ascending byte order.
    return {{"--json", "-"}, request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"};
}

}  // namespace calyvex::mail
