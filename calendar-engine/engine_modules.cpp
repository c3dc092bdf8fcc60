/*
 * Finds the module folder from the running program's own path and opens a module there, answering
 * the pointer its table function returns or a message naming the file and the loader's reason.
 */
#include "calendar-engine/engine_modules.h"

#include <dlfcn.h>

#include <system_error>

namespace calyvex::calendar_engine {

std::filesystem::path module_folder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (program.parent_path() / CALYVEX_MODULES_FROM_ENGINE).lexically_normal();
}

std::expected<const void*, std::string> load_module_table(std::string_view file) {
    const std::string path = (module_folder() / file).string();
    // dlopen answers the same handle for a module already loaded, so no table of loaded modules is kept here.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW makes an unresolvable symbol fail the load here rather than at a later call.
    if (module == nullptr) {
        const char* why = dlerror();
        return std::unexpected("Cannot load " + std::string(file) + ": " + (why != nullptr ? why : "unknown error"));
    }
    using TableFunction = const void* (*)();
    auto* function = reinterpret_cast<TableFunction>(dlsym(module, MODULE_TABLE_FUNCTION));
    if (function == nullptr) {
        return std::unexpected("Cannot load " + std::string(file) + ": no " + MODULE_TABLE_FUNCTION);
    }
    // The table function runs on every call, not only the first.
    return function();
}

}  // namespace calyvex::calendar_engine
