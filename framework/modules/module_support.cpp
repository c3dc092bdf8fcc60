#include "framework/modules/module_support.h"

#include "framework/app.h"
#include "framework/runtime.h"

namespace calyvex::framework::modules {

const Json& args_of(const CommandCall& call) {
    static const Json empty = Json::object();
    const Json* body = std::get_if<Json>(&call.body);
    return body && body->is_object() ? *body : empty;
}

std::string invalid_arg(const std::string& command, const std::string& key, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

Result<std::string> string_arg(const Json& args, const std::string& command, const std::string& key) {
    auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return fail(invalid_arg(command, key, "missing required key " + key));
    if (!it->is_string())
        return fail(invalid_arg(command, key, "expected a string"));
    return it->get<std::string>();
}

Result<bool> bool_arg(const Json& args, const std::string& command, const std::string& key, bool fallback) {
    auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        return fail(invalid_arg(command, key, "expected a boolean"));
    return it->get<bool>();
}

std::optional<std::string> optional_string_arg(const Json& args, const std::string& key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::string not_supported(const std::string& module, const std::string& command) {
    return "Command plugin:" + module + "|" + command + " is not supported";
}

config::AccessScope global_scope(const AppHandle& app, const std::string& module) {
    const auto& scopes = app.context().access.global_scopes;
    auto it = scopes.find(module);
    return it == scopes.end() ? config::AccessScope{} : it->second;
}

void answer(const CommandCall& call, const Result<Json>& outcome) {
    if (outcome) {
        call.responder.resolve(*outcome);
    } else {
        call.responder.reject(outcome.error());
    }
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
        answer(call, run_guarded([&] { return handler(call, args_of(call)); }));
        return true;
    }
    CommandCall copy{call.name, call.body, call.window, call.responder};
    answer_off_main_thread(call, [handler, copy] { return handler(copy, args_of(copy)); });
    return true;
}

void TableModule::add_sync(const std::string& command, Handler handler) {
    rows_[command] = {std::move(handler), false};
}

void TableModule::add_async(const std::string& command, Handler handler) {
    rows_[command] = {std::move(handler), true};
}

}  // namespace calyvex::framework::modules
