#pragma once

// One call of a command: its name, its arguments, its window and the channel that answers it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "framework/window.h"

namespace calyvex::framework {

using Json = nlohmann::json;

// The answer channel of one call: used once, to resolve with a JSON value or to reject with an error text.
// The answer travels to the page through the main-thread queue, from whichever thread gives it.
class Responder {
  public:
    using Deliver = std::function<void(bool ok, Json value)>;

    explicit Responder(Deliver deliver);

    void resolve(Json value) const;
    void reject(const std::string& error) const;
    bool answered() const;

  private:
    struct State {
        Deliver deliver;
        std::atomic<bool> used{false};
    };
    std::shared_ptr<State> state_;
};

// The body of a call: one JSON value (normally an object of camelCase keys) or raw bytes.
using CallBody = std::variant<Json, std::vector<std::uint8_t>>;

// One call of a page, as the bridge hands it to the dispatcher or to a module.
struct CommandCall {
    std::string name;
    CallBody body;
    WindowHandle window;
    Responder responder;
};

}  // namespace calyvex::framework
