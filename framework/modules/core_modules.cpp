#include "framework/modules/core_modules.h"

#include "framework/modules/app_module.h"
#include "framework/modules/event_module.h"
#include "framework/modules/path_module.h"
#include "framework/modules/window_module.h"

namespace calyvex::framework::modules {

std::vector<std::shared_ptr<Module>> core_modules() {
    std::vector<std::shared_ptr<Module>> modules{make_window_module(), make_event_module(), make_path_module(),
                                                 make_app_module()};
    for (const char* name : {"image", "menu", "resources", "tray", "webview"})
        modules.push_back(make_unsupported_module(name));
    return modules;
}

}  // namespace calyvex::framework::modules
