#pragma once

// The event module the bridge falls back on when the application adds none.

#include <memory>

#include "framework/module.h"

namespace calyvex::framework {

// The smallest "event" module: the page keeps its listeners itself and passes each listen and unlisten through the
// bridge only so that the access table decides them. Added by the builder when no other "event" module is there.
std::shared_ptr<Module> make_bridge_event_module();

}  // namespace calyvex::framework
