#pragma once

// The script that delivers an event to a page.

#include <nlohmann/json.hpp>
#include <string>

namespace calyvex::framework {

// The script that hands one event to the page's bridge. The page side (`__event`) lives in the bridge script. The
// payload travels as a JSON text for JSON.parse: as a literal in the script, a batch of thousands of items would be
// compiled like code, at many times the cost in time and memory.
inline std::string event_delivery_script(const std::string& event, const nlohmann::json& payload) {
    const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "window.__CALYVEX_BRIDGE__&&window.__CALYVEX_BRIDGE__.__event(" + nlohmann::json(event).dump() +
           ",JSON.parse(" + nlohmann::json(text).dump() + "));";
}

}  // namespace calyvex::framework
