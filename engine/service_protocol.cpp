/*
 * Turns requests into single JSON lines and reads response lines back, refusing repeated top-level
 * member names, wrong member types and trailing text. parse_service_response accepts the object
 * form or the four-element array form and funnels both through from_members; classify_service_line
 * tries it first, and outcome_of_response turns a parsed response into what a waiter receives.
 */
#include "engine/service_protocol.h"

#include <set>

#include "engine/json_text.h"

namespace calyvex::engine {
namespace {

using nlohmann::json;

// The reader keeps the last of two equal member names; a response must name each member once, so the top-level
// names are watched while the line is read.
std::expected<json, std::string> read_without_repeated_members(std::string_view line) {
    // A line starting with a byte order mark skips the member watch and goes to read_json_text;
    // the tests expect such a line to be refused as a response.
    if (line.starts_with("\xEF\xBB\xBF"))
        return read_json_text(line);
    if (auto bounded = within_nesting_bound(line); !bounded)
        return std::unexpected(bounded.error());
    std::set<std::string> names;
    bool repeated = false;
    // Depth 1 is the top-level object, so keys inside data or other nested values may repeat;
    // returning true keeps every parsed value.
    const json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && !names.insert(parsed.get<std::string>()).second)
            repeated = true;
        return true;
    };
    try {
        // json::parse rejects text after the value, so two objects on one line fail, while
        // surrounding whitespace is accepted.
        json value = json::parse(line, watch);
        if (repeated)
            return std::unexpected(std::string("a member name occurs twice"));
        return value;
    } catch (const json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::expected<ServiceResponse, std::string> from_members(const json& id, const json& success, const json& data,
                                                         const json* error) {
    if (!id.is_string())
        return std::unexpected(std::string("\"id\" is not a text"));
    if (!success.is_boolean())
        return std::unexpected(std::string("\"success\" is not a boolean"));
    // data may be any JSON value, null included; only id, success and error are type-checked.
    ServiceResponse response{id.get<std::string>(), success.get<bool>(), data, std::nullopt};
    if (error != nullptr && !error->is_null()) {
        if (!error->is_string())
            return std::unexpected(std::string("\"error\" is neither a text nor null"));
        response.error = error->get<std::string>();
    }
    return response;
}

}  // namespace

std::expected<std::string, std::string> serialize_service_request(const ServiceRequest& request) {
    // Written by hand so that the members keep this order; nlohmann's object sorts its keys.
    try {
        // Each text goes through dump, so quotes, backslashes and control characters are escaped;
        // dump throws on invalid UTF-8, which the catch turns into the failure.
        std::string text = "{\"id\":" + json(request.id).dump() + ",\"command\":" + json(request.command).dump() +
                           ",\"params\":" + request.params.dump();
        if (request.priority)
            text += ",\"priority\":" + std::to_string(*request.priority);
        return text + "}";
    } catch (const json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::expected<ServiceResponse, std::string> parse_service_response(std::string_view line) {
    auto value = read_without_repeated_members(line);
    if (!value)
        return std::unexpected(value.error());
    if (value->is_array()) {
        if (value->size() != 4)
            return std::unexpected(std::string("an array response has four elements"));
        // The fourth element is always passed, so in this form error is present but may be null.
        return from_members((*value)[0], (*value)[1], (*value)[2], &(*value)[3]);
    }
    if (!value->is_object())
        return std::unexpected(std::string("not an object or an array"));
    for (const char* required : {"id", "success", "data"}) {
        if (!value->contains(required))
            return std::unexpected(std::string("missing member \"") + required + "\"");
    }
    const auto error = value->find("error");
    return from_members(value->at("id"), value->at("success"), value->at("data"),
                        error == value->end() ? nullptr : &*error);
}

ServiceLineKind classify_service_line(std::string_view line) {
    if (parse_service_response(line))
        return ServiceLineKind::Response;
    // An exact substring without spaces; a response whose data holds this text was already taken
    // as a Response above.
    if (line.find(R"("Status":"OK")") != std::string_view::npos)
        return ServiceLineKind::Heartbeat;
    if (line.starts_with("PROGRESS:"))
        return ServiceLineKind::Progress;
    return ServiceLineKind::Other;
}

ServiceOutcome outcome_of_response(const ServiceResponse& response) {
    if (response.success)
        return response.data;
    return std::unexpected(response.error.value_or("Unknown error"));
}

}  // namespace calyvex::engine
