#include "app/modules.h"

#include "app/second_instance.h"
#include "framework/modules/app_module.h"
#include "framework/modules/core_modules.h"
#include "framework/modules/dialog_module.h"
#include "framework/modules/fs_module.h"
#include "framework/modules/opener_module.h"
#include "framework/scope/fs_scope.h"

namespace calyvex::app {

std::vector<std::shared_ptr<framework::Module>> shell_modules(bool single_instance) {
    namespace modules = framework::modules;
    // What the user picks in the open dialog, the fs module may then read.
    auto picked = std::make_shared<framework::PickedPaths>();
    // The deep-link module answers nothing yet; it is replaced by its real module as it lands.
    std::vector<std::shared_ptr<framework::Module>> list{
        make_second_instance_module(single_instance), modules::make_opener_module(),
        modules::make_dialog_module(picked), modules::make_fs_module(picked),
        modules::make_unsupported_module("deep-link")};
    for (auto& module : modules::core_modules())
        list.push_back(module);
    return list;
}

}  // namespace calyvex::app
