/*
 * Assembles the framework's own modules in a fixed order: window, event, path and app first, then
 * one placeholder per name in config::UNSUPPORTED_MODULES.
 */
#include "framework/modules/core_modules.h"

#include "config/access_table.h"
#include "framework/modules/app_module.h"
#include "framework/modules/event_module.h"
#include "framework/modules/path_module.h"
#include "framework/modules/window_module.h"

namespace calyvex::framework::modules {

std::vector<std::shared_ptr<Module>> core_modules() {
    std::vector<std::shared_ptr<Module>> modules{make_window_module(), make_event_module(), make_path_module(),
                                                 make_app_module()};
    // Each name gets its own placeholder module; an empty list adds none.
    for (std::string_view name : config::UNSUPPORTED_MODULES)
        modules.push_back(make_unsupported_module(std::string(name)));
    return modules;
}

}  // namespace calyvex::framework::modules
