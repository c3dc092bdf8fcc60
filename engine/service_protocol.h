#pragma once

// The line protocol of the engine service: its requests, responses, heartbeats and progress lines.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace calyvex::engine {

// One request line to the engine service.
struct ServiceRequest {
    std::string id;
    std::string command;
    nlohmann::json params = nlohmann::json::object();
    std::optional<std::uint8_t> priority;
};

// One response line of the engine service, answering the request named by `id`.
struct ServiceResponse {
    std::string id;
    bool success = false;
    nlohmann::json data;
    std::optional<std::string> error;
};

// What a waiter receives: the response's data, or a failure text.
using ServiceOutcome = std::expected<nlohmann::json, std::string>;

// The kinds of line the engine writes on standard output after its banner.
enum class ServiceLineKind { Response, Heartbeat, Progress, Other };

// The request as one compact JSON object: "id", "command", "params", then "priority" only when there is one; no line
// feed. Fails with the JSON writer's description (a text that is not valid UTF-8).
std::expected<std::string, std::string> serialize_service_request(const ServiceRequest& request);

// Reads one line as a response: an object with a text "id", a boolean "success", a "data" member and optionally a
// text or null "error", each at most once, other members ignored; or an array of exactly those four. Fails with the
// reason the line is not a response.
std::expected<ServiceResponse, std::string> parse_service_response(std::string_view line);

// Sorts a line after the banner: a response first, then `"Status":"OK"` anywhere, then a "PROGRESS:" prefix.
ServiceLineKind classify_service_line(std::string_view line);

// The outcome a response delivers: its data on success, else its error text or "Unknown error".
ServiceOutcome outcome_of_response(const ServiceResponse& response);

}  // namespace calyvex::engine
