#pragma once

// The event module: the pages' listeners and the events they emit.

#include <memory>

#include "framework/module.h"

namespace calyvex::framework::modules {

// "event": listen and unlisten (the page keeps its handlers; the module checks the event name and answers the
// handler's id), emit (to every window's page and the native listeners) and emit_to (to one window's page, by a
// label or a target {kind, label}; kind "Any" or "App" reaches every window).
std::shared_ptr<Module> make_event_module();

// True for a usable event name: not empty, only ASCII letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(const std::string& event);

}  // namespace calyvex::framework::modules
