/*
 * Reads typed arguments from a call body and words each failure the way the pages expect.
 * ArgReader keeps a pointer to the body only when it is a JSON object, plus a flag for bytes
 * bodies. Its read overloads go through lookup or present and then check the JSON type.
 * describe_unexpected, with float_text, names a wrong value in the JSON reader's style.
 */
#include "framework/call_args.h"

#include <charconv>
#include <limits>

namespace calyvex::framework {
namespace {

// Uses fixed notation with a forced ".0", so the double 2 prints as "2.0" and never in exponent
// form. std::to_string is the fallback when to_chars reports an error.
std::string float_text(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected);
}

}  // namespace

std::string describe_unexpected(const Json& value) {
    // Integers keep their sign: the parser stores non-negative numbers as unsigned and negative
    // ones as signed, and both print as "integer `n`".
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_text(value.get<double>()) + "`";
        case Json::value_t::string:
            // A string is shown quoted and escaped as JSON, with invalid UTF-8 replaced instead of
            // throwing.
            return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array:
            return "sequence";
        // Objects and any other remaining type are described as "map".
        default:
            return "map";
    }
}

std::string invalid_arg(std::string_view command, std::string_view key, const std::string& reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason;
}

ArgReader::ArgReader(const CallBody& body, std::string_view command) : command_(command) {
    const Json* json = std::get_if<Json>(&body);
    // Any body that is not JSON counts as a bytes body. A JSON body that is not an object leaves
    // object_ null, so every key reads as absent.
    bytes_ = json == nullptr;
    object_ = json && json->is_object() ? json : nullptr;
}

ArgReader::ArgReader(const Json& args, std::string_view command)
    : object_(args.is_object() ? &args : nullptr), command_(command) {}

std::string ArgReader::failure(std::string_view key, const std::string& reason) const {
    return invalid_arg(command_, key, reason);
}

Result<const Json*> ArgReader::lookup(std::string_view key) const {
    // A bytes body fails every key read through lookup, optional ones included.
    if (bytes_)
        return fail(failure(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                                     " but the IPC call used a bytes payload"));
    if (!object_)
        return nullptr;
    auto found = object_->find(key);
    return found == object_->end() ? nullptr : &*found;
}

// Unlike lookup, present ignores a bytes body and treats null as absent. With a bytes body, the
// module kinds therefore report their key as missing.
const Json* ArgReader::present(std::string_view key) const {
    if (!object_)
        return nullptr;
    auto found = object_->find(key);
    return found == object_->end() || found->is_null() ? nullptr : &*found;
}

Result<const Json*> ArgReader::required(std::string_view key) const {
    Result<const Json*> value = lookup(key);
    // Only a successful lookup that found nothing becomes the missing-key error. A null value
    // passes this check and fails later as a wrong type, for example "invalid type: null, expected
    // a string".
    if (value && !*value)
        return fail(failure(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
    return value;
}

Result<std::string> ArgReader::read(Text kind) const {
    Result<const Json*> value = required(kind.key);
    if (!value)
        return fail(value.error());
    if (!(*value)->is_string())
        return fail(failure(kind.key, invalid_type(**value, "a string")));
    return (*value)->get<std::string>();
}

Result<bool> ArgReader::read(Boolean kind) const {
    Result<const Json*> value = required(kind.key);
    if (!value)
        return fail(value.error());
    if (!(*value)->is_boolean())
        return fail(failure(kind.key, invalid_type(**value, "a boolean")));
    return (*value)->get<bool>();
}

Result<std::int32_t> ArgReader::read(Int32 kind) const {
    Result<const Json*> value = required(kind.key);
    if (!value)
        return fail(value.error());
    const Json& v = **value;
    constexpr auto MIN = std::numeric_limits<std::int32_t>::min();
    constexpr auto MAX = std::numeric_limits<std::int32_t>::max();
    // A non-negative value arrives as unsigned and needs only the upper bound. For example,
    // 3000000000 fails with "invalid value: integer `3000000000`, expected i32".
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(MAX))
            return fail(failure(kind.key, "invalid value: " + describe_unexpected(v) + ", expected i32"));
        return static_cast<std::int32_t>(v.get<std::uint64_t>());
    }
    // A signed value needs both bounds. A float such as 2.5 matches neither branch and fails as
    // "invalid type: floating point `2.5`, expected i32".
    if (v.is_number_integer()) {
        std::int64_t n = v.get<std::int64_t>();
        if (n < MIN || n > MAX)
            return fail(failure(kind.key, "invalid value: " + describe_unexpected(v) + ", expected i32"));
        return static_cast<std::int32_t>(n);
    }
    return fail(failure(kind.key, invalid_type(v, "i32")));
}

Result<std::vector<std::string>> ArgReader::read(TextList kind) const {
    Result<const Json*> value = required(kind.key);
    if (!value)
        return fail(value.error());
    if (!(*value)->is_array())
        return fail(failure(kind.key, invalid_type(**value, "a sequence")));
    std::vector<std::string> texts;
    // The first item that is not a string fails the whole list, and the message describes that
    // item rather than the list.
    for (const Json& item : **value) {
        if (!item.is_string())
            return fail(failure(kind.key, invalid_type(item, "a string")));
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

Result<std::optional<bool>> ArgReader::read(OptionalBoolean kind) const {
    Result<const Json*> value = lookup(kind.key);
    if (!value)
        return fail(value.error());
    // An absent key and a null both read as an empty optional; a bytes body still fails in lookup.
    if (!*value || (*value)->is_null())
        return std::optional<bool>();
    if (!(*value)->is_boolean())
        return fail(failure(kind.key, invalid_type(**value, "a boolean")));
    return std::optional<bool>((*value)->get<bool>());
}

Result<std::optional<Json>> ArgReader::read(OptionalJson kind) const {
    Result<const Json*> value = lookup(kind.key);
    if (!value)
        return fail(value.error());
    if (!*value || (*value)->is_null())
        return std::optional<Json>();
    // Any JSON value is accepted and copied.
    return std::optional<Json>(**value);
}

Result<std::string> ArgReader::read(ModuleText kind) const {
    // Null counts as missing here, and the error leaves out the command prefix that the program's
    // own kinds add.
    const Json* value = present(kind.key);
    if (!value)
        return fail(failure(kind.key, "missing required key " + std::string(kind.key)));
    if (!value->is_string())
        return fail(failure(kind.key, "expected a string"));
    return value->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::read(ModuleOptionalText kind) const {
    const Json* value = present(kind.key);
    // A missing, null or non-text value reads as absent, so this read never fails.
    if (!value || !value->is_string())
        return std::optional<std::string>();
    return std::optional<std::string>(value->get<std::string>());
}

}  // namespace calyvex::framework
