#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/command.h"
#include "framework/result.h"

namespace calyvex::app {

using framework::Json;
using framework::Result;

// The kinds of argument a command reads from its call, each naming its camelCase key.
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

// Reads the arguments of one call of `command`. Every failure is the dispatcher's fixed text: "invalid args `{key}`
// for command `{command}`: " and the reason ("command {} missing required key {}", the bytes-payload reason, or the
// JSON reader's "invalid type: ..., expected ..." / "invalid value: ..., expected ...").
class ArgReader {
  public:
    ArgReader(const framework::CallBody& body, std::string_view command) : body_(body), command_(command) {}

    Result<std::string> read(Text kind) const;
    Result<bool> read(Boolean kind) const;
    Result<std::int32_t> read(Int32 kind) const;
    Result<std::vector<std::string>> read(TextList kind) const;
    Result<std::optional<bool>> read(OptionalBoolean kind) const;
    Result<std::optional<Json>> read(OptionalJson kind) const;

  private:
    // The key's value; nullptr when absent (a body that is no object has no keys); an error for a bytes body.
    Result<const Json*> lookup(std::string_view key) const;
    Result<const Json*> required(std::string_view key) const;
    std::string failure(std::string_view key, const std::string& reason) const;

    const framework::CallBody& body_;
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
        return framework::fail(*error);
    return values;
}

// The JSON reader's description of an unexpected value: "boolean `true`", "integer `2`", "floating point `2.5`",
// "string \"2\"", "null", "sequence", "map".
std::string describe_unexpected(const Json& value);

}  // namespace calyvex::app
