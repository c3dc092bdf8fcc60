#pragma once

// Reading a command's arguments from its call, with the texts that the pages expect for a wrong one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "framework/command.h"
#include "framework/result.h"

namespace calyvex::framework {

// The kinds of argument a command reads from its call, each naming its camelCase key. The program's own commands
// read them with the dispatcher's texts (null is a value of the wrong type):
struct Text {
    std::string_view key;
    using Value = std::string;
};
struct Boolean {
    std::string_view key;
    using Value = bool;
};
struct Int32 {
    std::string_view key;
    using Value = std::int32_t;
};
struct TextList {
    std::string_view key;
    using Value = std::vector<std::string>;
};
struct OptionalBoolean {
    std::string_view key;
    using Value = std::optional<bool>;
};
struct OptionalJson {
    std::string_view key;
    using Value = std::optional<Json>;
};
// ... and the framework's modules with their own shorter texts, where null stands for an absent key:
struct ModuleText {
    std::string_view key;
    using Value = std::string;
};
struct ModuleOptionalText {
    std::string_view key;  // anything but a text reads as absent
    using Value = std::optional<std::string>;
};

// The envelope of every argument error: "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_arg(std::string_view command, std::string_view key, const std::string& reason);

// Reads the arguments of one call of `command`. Every failure is in the envelope of invalid_arg, with the reason
// "command {} missing required key {}", the bytes-payload reason, or the JSON reader's "invalid type: ...,
// expected ..." / "invalid value: ..., expected ..."; the module kinds answer "missing required key {}" and
// "expected a string".
class ArgReader {
  public:
    ArgReader(const CallBody& body, std::string_view command);
    // For arguments already taken from their call: a JSON value that is no object has no keys.
    ArgReader(const Json& args, std::string_view command);

    Result<std::string> read(Text kind) const;
    Result<bool> read(Boolean kind) const;
    Result<std::int32_t> read(Int32 kind) const;
    Result<std::vector<std::string>> read(TextList kind) const;
    Result<std::optional<bool>> read(OptionalBoolean kind) const;
    Result<std::optional<Json>> read(OptionalJson kind) const;
    Result<std::string> read(ModuleText kind) const;
    Result<std::optional<std::string>> read(ModuleOptionalText kind) const;

  private:
    // The key's value; nullptr when absent; an error for a bytes body.
    Result<const Json*> lookup(std::string_view key) const;
    Result<const Json*> required(std::string_view key) const;
    // The key's value, nullptr when absent or null.
    const Json* present(std::string_view key) const;
    std::string failure(std::string_view key, const std::string& reason) const;

    const Json* object_ = nullptr;  // the body when it is an object
    bool bytes_ = false;
    std::string_view command_;
};

// Reads `kinds` in their order and stops at the first failure, whose text it answers.
template <class... Kinds>
Result<std::tuple<typename Kinds::Value...>> read_args(const ArgReader& reader, Kinds... kinds) {
    std::optional<std::string> error;
    auto one = [&](const auto& kind) {
        using Value = typename std::decay_t<decltype(kind)>::Value;
        if (error)
            return Value{};
        auto value = reader.read(kind);
        if (!value) {
            error = value.error();
            return Value{};
        }
        return std::move(*value);
    };
    // A braced list is evaluated left to right: keys are read in the command's order.
    std::tuple<typename Kinds::Value...> values{one(kinds)...};
    if (error)
        return fail(*error);
    return values;
}

// The JSON reader's description of an unexpected value: "boolean `true`", "integer `2`", "floating point `2.5`",
// "string \"2\"", "null", "sequence", "map".
std::string describe_unexpected(const Json& value);

// Answers a call with a command's outcome: a value as JSON (nothing as null), an error text as its rejection.
template <class T>
void answer(const Responder& responder, const Result<T>& outcome) {
    if (!outcome) {
        responder.reject(outcome.error());
    } else if constexpr (std::is_void_v<T>) {
        responder.resolve(nullptr);
    } else {
        responder.resolve(Json(*outcome));
    }
}

}  // namespace calyvex::framework
