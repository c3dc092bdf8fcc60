#include "framework/module.h"

#include "framework/app.h"

namespace calyvex::framework {

Result<> Module::on_build(AppHandle&) {
    return {};
}
bool Module::handle(const std::string&, CommandCall&) {
    return false;
}

}  // namespace calyvex::framework
