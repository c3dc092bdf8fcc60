/*
 * Answers the "event" module's commands without keeping any state. "listen" resolves with the
 * body's "handler" value, or with null when the body is not an object holding that key. "unlisten"
 * resolves with null, and any other command returns false, leaving it unhandled here.
 */
#include "framework/bridge_event_module.h"

namespace calyvex::framework {
namespace {

class BridgeEventModule : public Module {
  public:
    std::string name() const override { return "event"; }

    bool handle(const std::string& command, CommandCall& call) override {
        if (command == "listen") {
            const Json* body = std::get_if<Json>(&call.body);
            bool has_handler = body && body->is_object() && body->contains("handler");
            call.responder.resolve(has_handler ? (*body)["handler"] : Json(nullptr));
            return true;
        }
        if (command == "unlisten") {
            call.responder.resolve(nullptr);
            return true;
        }
        return false;
    }
};

}  // namespace

std::shared_ptr<Module> make_bridge_event_module() {
    return std::make_shared<BridgeEventModule>();
}

}  // namespace calyvex::framework
