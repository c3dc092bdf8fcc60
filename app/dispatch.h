#pragma once

#include <span>
#include <string_view>
#include <type_traits>

#include "app/dispatch_args.h"
#include "framework/app.h"

namespace calyvex::app {

// One call being answered: the call itself, the application it came to and the reader of its arguments.
struct Invocation {
    framework::CommandCall& call;
    framework::AppHandle app;
    ArgReader args;

    // Answers the call with the command's outcome: a value as JSON (nothing as null), an error text as rejection.
    template <class T>
    void answer(const Result<T>& outcome) const {
        if (!outcome) {
            call.responder.reject(outcome.error());
        } else if constexpr (std::is_void_v<T>) {
            call.responder.resolve(nullptr);
        } else {
            call.responder.resolve(Json(*outcome));
        }
    }

    // Reads the arguments; on success answers what `command` returns for them, else the first argument's error.
    template <class Values, class Command>
    void run(const Result<Values>& values, Command command) const {
        if (!values) {
            call.responder.reject(values.error());
            return;
        }
        answer(std::apply(command, *values));
    }
};

enum class CommandMode { Sync, Async };

// One row of the command table: the name as the page sends it, how it runs, and the function that reads its
// arguments and answers it.
struct CommandRow {
    std::string_view name;
    CommandMode mode;
    void (*invoke)(const Invocation& in);
};

// The 30 commands.
std::span<const CommandRow> command_table();

// The dispatcher: true when the name is one of the 30 commands, after answering a synchronous call or handing an
// asynchronous one, unread, to a task of its own; false without answering for any other name. Names match byte for
// byte, sorted by length first.
bool invoke_handler(framework::CommandCall& call);

// The stub answer of a command whose subsystem this build does not have: "`<name>` is not available in this build".
Result<Json> not_available(std::string_view name);

}  // namespace calyvex::app
