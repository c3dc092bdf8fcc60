/*
 * Default hooks for a module: building succeeds, no command is answered, and window events are
 * ignored.
 */
#include "framework/module.h"

#include "framework/app.h"
#include "framework/window_system/window_event.h"

namespace calyvex::framework {

Result<> Module::on_build(AppHandle&) {
    return {};
}
bool Module::handle(const std::string&, CommandCall&) {
    return false;
}
void Module::on_window_event(const WindowEvent&) {}

}  // namespace calyvex::framework
