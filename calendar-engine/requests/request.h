// A parsed --json request, the keys a command needs, and what its handler answers.

#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "calendar-engine/pipeline/run_context.h"
#include "calendar-engine/records.h"

namespace calyvex::calendar_engine::requests {

// A `--json` request as it was parsed: one object, no key twice.
using Request = nlohmann::json;

enum class KeyType { String, Boolean, Integer32 };

// A key that a request must carry, with its JSON type.
struct RequestKey {
    std::string_view name;
    KeyType type;
};

// What a handler answers: the one stdout record, its exit code, and its one stderr line ("" for none).
struct Reply {
    Record record;
    int exit_code = 0;
    std::string error_line;
};

// One request command. The channel has checked every key of `keys` (present, right type) before `run` is called, so
// a handler reads them without looking again. A handler that streams (send) writes its progress lines to the
// context's stderr itself; the channel writes the reply.
struct RequestHandler {
    std::string_view command;
    std::span<const RequestKey> keys;  // `command` included
    Reply (*run)(const Request& request, const pipeline::RunContext& context);
};

// Every request command the engine knows, one row each.
std::span<const RequestHandler> request_table();

// The failure answer every request shares: {"Success":false,"Error":text,"error":text}, and the text as the stderr
// line. The text must quote no request value.
Reply failed(const std::string& text, int exit_code);

// The usage error of a required value left empty: "Invalid request: empty key <name>", exit 2; nothing when each of
// the named string keys holds text.
std::optional<Reply> empty_key(const Request& request, std::initializer_list<std::string_view> names);

// The request's string value of a key that the channel checked.
inline const std::string& text_of(const Request& request, std::string_view key) {
    return request.at(key).get_ref<const std::string&>();
}

}  // namespace calyvex::calendar_engine::requests
