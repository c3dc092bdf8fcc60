#pragma once

// The program's own commands: the row each has in the command table, and the dispatcher that finds a call's row
// and answers it.

#include <span>
#include <string_view>

#include "framework/app.h"
#include "framework/call_args.h"

namespace calyvex::app {

using framework::Json;
using framework::Result;
// The argument reader that the command table shares with the framework's modules.
using framework::ArgReader;
using framework::Boolean;
using framework::Int32;
using framework::OptionalBoolean;
using framework::OptionalJson;
using framework::read_args;
using framework::Text;
using framework::TextList;

// One call being answered: the call itself, the application it came to and the reader of its arguments.
struct Invocation {
    framework::CommandCall& call;
    framework::AppHandle app;
    ArgReader args;

    // Answers the call with the command's outcome: a value as JSON (nothing as null), an error text as rejection.
    template <class T>
    void answer(const Result<T>& outcome) const {
        framework::answer(call.responder, outcome);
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

// The program's own commands, one row each.
std::span<const CommandRow> command_table();

// The dispatcher: true when the name is one of the table's commands, after answering a synchronous call or handing
// an asynchronous one, unread, to a task of its own; false without answering for any other name, also for one longer
// than every command's. Names match byte for byte, sorted by length first.
bool invoke_handler(framework::CommandCall& call);

}  // namespace calyvex::app
