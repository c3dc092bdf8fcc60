/*
 * Plumbing shared by the modules: argument readers, the not-supported text, the lookup of a
 * module's global scope, and dispatch from a TableModule's rows. handle finds the row, then either
 * runs the handler on the calling thread or passes a copy of the call to a spawned task. Both
 * paths go through run_guarded, so a thrown exception turns into a rejection.
 */
#include "framework/modules/module_support.h"

#include "framework/access/origin.h"
#include "framework/app.h"
#include "framework/runtime.h"

namespace calyvex::framework::modules {

const Json& args_of(const CommandCall& call) {
    // Static, so the returned reference stays valid after the function returns.
    static const Json empty = Json::object();
    const Json* body = std::get_if<Json>(&call.body);
    return body && body->is_object() ? *body : empty;
}

Result<std::string> string_arg(const Json& args, const std::string& command, const std::string& key) {
    return ArgReader(args, command).read(ModuleText{key});
}

std::optional<std::string> optional_string_arg(const Json& args, const std::string& key) {
    // The command's name only appears in errors, and this kind has none.
    return *ArgReader(args, "").read(ModuleOptionalText{key});
}

std::string not_supported(const std::string& module, const std::string& command) {
    return "Command " + std::string(PLUGIN_PREFIX) + module + "|" + command + " is not supported";
}

config::AccessScope global_scope(const AppHandle& app, const std::string& module) {
    const auto& scopes = app.context().access.global_scopes;
    auto it = scopes.find(module);
    return it == scopes.end() ? config::AccessScope{} : it->second;
}

void answer(const CommandCall& call, const Result<Json>& outcome) {
    framework::answer(call.responder, outcome);
}

namespace {

// Exceptions stop at the module boundary: a malformed value inside the arguments becomes the call's error.
Result<Json> run_guarded(const std::function<Result<Json>()>& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace

void answer_off_main_thread(const CommandCall& call, std::function<Result<Json>()> work) {
    // The task carries the name, window and responder with a null body; the work closure holds
    // whatever arguments it needs.
    CommandCall target{call.name, Json(nullptr), call.window, call.responder};
    runtime::spawn([target, work = std::move(work)] { answer(target, run_guarded(work)); });
}

bool TableModule::handle(const std::string& command, CommandCall& call) {
    auto row = rows_.find(command);
    if (row == rows_.end()) {
        call.responder.reject(not_supported(name(), command));
        return true;
    }
    Handler handler = row->second.handler;
    if (!row->second.off_main_thread) {
        // Captures call by reference, which works because the lambda runs before handle returns.
        answer(call, run_guarded([&] { return handler(call, args_of(call)); }));
        return true;
    }
    // The body is copied into the closure, so the task keeps its own arguments instead of
    // referring to the caller's call.
    CommandCall copy{call.name, call.body, call.window, call.responder};
    answer_off_main_thread(call, [handler, copy] { return handler(copy, args_of(copy)); });
    return true;
}

void TableModule::add_sync(const std::string& command, Handler handler) {
    // Adding the same command again replaces its earlier row, including whether it runs off the
    // main thread.
    rows_[command] = {std::move(handler), false};
}

void TableModule::add_async(const std::string& command, Handler handler) {
    rows_[command] = {std::move(handler), true};
}

}  // namespace calyvex::framework::modules
