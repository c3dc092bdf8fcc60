#pragma once

// What the framework's modules share: their argument readers, their answers and the table their commands
// are rows of.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "config/access_table.h"
#include "framework/app.h"
#include "framework/call_args.h"
#include "framework/command.h"
#include "framework/module.h"
#include "framework/result.h"

namespace calyvex::framework::modules {

// The call's JSON arguments; an empty object when the body is bytes or not an object.
const Json& args_of(const CommandCall& call);

// Argument readers over the shared ArgReader with the modules' texts. A missing or mistyped key fails with
// "invalid args `<key>` for command `<command>`: ..." (see invalid_arg); null counts as absent.
Result<std::string> string_arg(const Json& args, const std::string& command, const std::string& key);
std::optional<std::string> optional_string_arg(const Json& args, const std::string& key);

// "Command plugin:<module>|<command> is not supported": what every granted command that this build does not offer
// answers.
std::string not_supported(const std::string& module, const std::string& command);

// The application's global scope for `module` from its access table; empty when the table names none.
config::AccessScope global_scope(const AppHandle& app, const std::string& module);

// Answers the call with a value or rejects it with the error text.
void answer(const CommandCall& call, const Result<Json>& outcome);

// Runs `work` as a task off the main thread and answers the call with its outcome; for commands whose work may
// wait (window operations queue onto the main thread and wait there, file system calls may block).
void answer_off_main_thread(const CommandCall& call, std::function<Result<Json>()> work);

// A module whose commands are rows of a table: a synchronous row answers at once on the calling thread, an
// asynchronous one runs off the main thread. A command without a row answers "not supported", never "not found".
class TableModule : public Module {
  public:
    using Handler = std::function<Result<Json>(const CommandCall& call, const Json& args)>;

    bool handle(const std::string& command, CommandCall& call) override;

  protected:
    void add_sync(const std::string& command, Handler handler);
    void add_async(const std::string& command, Handler handler);

  private:
    struct Row {
        Handler handler;
        bool off_main_thread = false;
    };
    std::map<std::string, Row> rows_;
};

}  // namespace calyvex::framework::modules
