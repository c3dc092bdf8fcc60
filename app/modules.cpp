#include "app/modules.h"

#include "framework/fs_scope.h"
#include "framework/modules/app_module.h"
#include "framework/modules/core_modules.h"
#include "framework/modules/dialog_module.h"
#include "framework/modules/fs_module.h"
#include "framework/modules/opener_module.h"

namespace calyvex::app {

std::vector<std::shared_ptr<framework::Module>> shell_modules() {
    namespace modules = framework::modules;
    // What the user picks in the open dialog, the fs module may then read.
    auto picked = std::make_shared<framework::PickedPaths>();
    // The single-instance and deep-link modules answer nothing yet; each is replaced by its real module as it lands.
    std::vector<std::shared_ptr<framework::Module>> list{
        modules::make_unsupported_module("single-instance"), modules::make_opener_module(),
        modules::make_dialog_module(picked), modules::make_fs_module(picked),
        modules::make_unsupported_module("deep-link")};
    for (auto& module : modules::core_modules()) list.push_back(module);
    return list;
}

}  // namespace calyvex::app
