/*
 * Turns the raw --json text into a checked request in three steps. request_text takes the argument
 * or reads stdin up to the size limit. parse_request accepts exactly one JSON object with no key
 * repeated in any object. checked_handler finds the command's row and checks each of its keys for
 * presence and type. An error text names a key only when it is a key of some request, so no value
 * the caller wrote can appear in it.
 */
#include "calendar-engine/requests/request_parser.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace calyvex::calendar_engine::requests {
namespace {

const std::string TOO_LARGE = "Invalid request: larger than 1 MiB";

// Whether the name is a key of some request: only such names may appear in an error text, since any other "key"
// is text the caller wrote and might be a value put in the wrong place.
bool is_known_key(std::string_view name) {
    for (const RequestHandler& handler : request_table()) {
        for (const RequestKey& key : handler.keys) {
            if (key.name == name) {
                return true;
            }
        }
    }
    return false;
}

// Integer32 admits only whole numbers within the int32_t range. nlohmann::json keeps non-negative
// integers as unsigned, so both kinds are compared, and a float such as 1.5 is refused. For
// example, 2147483648 is unsigned and above 2147483647, so it fails.
bool has_type(const nlohmann::json& value, KeyType type) {
    switch (type) {
        case KeyType::String:
            return value.is_string();
        case KeyType::Boolean:
            return value.is_boolean();
        case KeyType::Integer32:
            if (value.is_number_unsigned()) {
                return value.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()};
            }
            if (value.is_number_integer()) {
                const auto number = value.get<std::int64_t>();
                return number >= std::numeric_limits<std::int32_t>::min() &&
                       number <= std::numeric_limits<std::int32_t>::max();
            }
            return false;
    }
    // Reached only for a value outside the enum.
    return false;
}

std::string_view type_name(KeyType type) {
    switch (type) {
        case KeyType::String:
            return "a string";
        case KeyType::Boolean:
            return "a boolean";
        case KeyType::Integer32:
            return "a 32-bit integer";
    }
    return "";
}

}  // namespace

std::expected<std::string, std::string> request_text(std::string_view argument, int stdin_fd) {
    if (argument != "-") {
        if (argument.size() > MAX_REQUEST_BYTES) {
            return std::unexpected(TOO_LARGE);
        }
        return std::string(argument);
    }
    std::string text;
    char buffer[65536];
    // Reads in 64 KiB chunks until end of input, retrying on EINTR. It stops with the size error
    // as soon as the text passes the limit, without reading the rest.
    for (;;) {
        const ssize_t got = ::read(stdin_fd, buffer, sizeof buffer);
        if (got == 0) {
            return text;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected("Invalid request: cannot read standard input");
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > MAX_REQUEST_BYTES) {
            return std::unexpected(TOO_LARGE);
        }
    }
}

std::expected<Request, std::string> parse_request(std::string_view text) {
    // Only one line end is cut, CRLF or LF; any other white space is left to the parser.
    if (text.ends_with("\r\n")) {
        text.remove_suffix(2);
    } else if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    // The keys seen so far in each object still open; a repeated one is remembered, since the parser itself would
    // silently keep the last value.
    std::vector<std::set<std::string>> open_objects;
    std::string repeated;
    bool any_repeated = false;
    // Returning true keeps every value; the callback only records the first repeated key, in
    // whichever object it occurs.
    const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end && !open_objects.empty()) {
            open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty() && parsed.is_string()) {
            const auto& name = parsed.get_ref<const std::string&>();
            if (!open_objects.back().insert(name).second && !any_repeated) {
                any_repeated = true;
                repeated = name;
            }
        }
        return true;
    };
    // With exceptions off, invalid JSON or text after the first value gives a discarded value
    // instead of throwing.
    Request request = nlohmann::json::parse(text.begin(), text.end(), watch, false);
    if (request.is_discarded() || !request.is_object()) {
        return std::unexpected("Invalid request: not one JSON object");
    }
    if (any_repeated) {
        return std::unexpected(is_known_key(repeated) ? "Invalid request: duplicate key " + repeated
                                                      : std::string("Invalid request: duplicate key"));
    }
    return request;
}

std::expected<const RequestHandler*, std::string> checked_handler(const Request& request) {
    const auto command = request.find("command");
    if (command == request.end()) {
        return std::unexpected("Invalid request: missing key command");
    }
    if (!command->is_string()) {
        return std::unexpected("Invalid request: key command is not a string");
    }
    const auto table = request_table();
    const auto handler = std::ranges::find(table, command->get_ref<const std::string&>(), &RequestHandler::command);
    if (handler == table.end()) {
        return std::unexpected("Invalid request: unknown command");
    }
    // Keys are checked in the row's order, and the first one missing or of the wrong type is
    // reported; keys not in the row are ignored.
    for (const RequestKey& key : handler->keys) {
        const auto value = request.find(key.name);
        if (value == request.end()) {
            return std::unexpected("Invalid request: missing key " + std::string(key.name));
        }
        if (!has_type(*value, key.type)) {
            return std::unexpected("Invalid request: key " + std::string(key.name) + " is not " +
                                   std::string(type_name(key.type)));
        }
    }
    return &*handler;
}

}  // namespace calyvex::calendar_engine::requests
