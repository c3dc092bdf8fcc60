/*
 * Builds the shared failure reply, and the usage error for the first of the named keys, in the
 * order given, whose string value is empty.
 */
#include "calendar-engine/requests/request.h"

namespace calyvex::calendar_engine::requests {

Reply failed(const std::string& text, int exit_code) {
    return {failure_object(text), exit_code, text};
}

std::optional<Reply> empty_key(const Request& request, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (text_of(request, name).empty()) {
            return failed("Invalid request: empty key " + std::string(name), 2);
        }
    }
    return std::nullopt;
}

}  // namespace calyvex::calendar_engine::requests
