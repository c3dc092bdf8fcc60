#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace calyvex::framework {

// The script that hands one event to the page's bridge. The page side (`__event`) lives in the bridge script.
inline std::string event_delivery_script(const std::string& event, const nlohmann::json& payload) {
    return "window.__CALYVEX_BRIDGE__&&window.__CALYVEX_BRIDGE__.__event(" + nlohmann::json(event).dump() + "," +
           payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace calyvex::framework
