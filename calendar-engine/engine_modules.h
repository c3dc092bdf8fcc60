// The engine's modules, loaded by the first run that needs them: the page writers, the MSG writer
// and the mail and token clients.

#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// The libraries that only some runs use (page drawing, the MSG container, the mail and token clients) live in
// modules installed beside the engine, each loaded by the first run that needs it; every other run starts without
// them. A module is built with the engine and resolves the engine's own code from the running program.
namespace calyvex::calendar_engine {

// The module files, as named in the module folder.
inline constexpr std::string_view PAGES_MODULE = "calyvex-pages.so";
inline constexpr std::string_view MSG_MODULE = "calyvex-msg.so";
inline constexpr std::string_view MAIL_MODULE = "calyvex-mail.so";

// The one function every module exports: it answers the module's table of entry points, a struct its header names.
inline constexpr char MODULE_TABLE_FUNCTION[] = "calyvex_module_table";

// The folder of the modules: CALYVEX_MODULES_FROM_ENGINE below the folder of the running program's own file.
std::filesystem::path module_folder();

// The table of a module, loading it on first use (it stays until the process ends), or "Cannot load <file>: <why>".
std::expected<const void*, std::string> load_module_table(std::string_view file);

template <typename Table>
std::expected<const Table*, std::string> module_table(std::string_view file) {
    auto table = load_module_table(file);
    if (!table) {
        return std::unexpected(table.error());
    }
    return static_cast<const Table*>(*table);
}

}  // namespace calyvex::calendar_engine
