#include "explorer/extract_answer.h"

#include <optional>
#include <string_view>

#include "engine/json_text.h"
#include "engine/run_result.h"
#include "platform/utf8.h"

namespace calyvex::explorer {
namespace {

using nlohmann::json;

constexpr std::string_view MESSAGES = "Messages";

std::string_view trim_ascii_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The answer without its top-level `Messages`, read without building them, when they number exactly `streamed`. Only
// an output that is one JSON object as a whole, valid UTF-8, is read here: the result convention reads it the same
// way, and everything else is left to it.
std::optional<json> without_streamed_items(std::string_view output, std::size_t streamed) {
    const std::string_view text = trim_ascii_blanks(output);
    if (streamed == 0 || !text.starts_with('{') || !text.ends_with('}') || !platform::is_valid_utf8(text) ||
        !engine::within_nesting_bound(text)) {
        return std::nullopt;
    }
    std::size_t items = 0;
    bool in_messages = false;
    json answer = json::parse(
        text.begin(), text.end(),
        [&](int depth, json::parse_event_t event, json& parsed) {
            if (depth == 1 && event == json::parse_event_t::key) {
                in_messages = parsed.is_string() && parsed.get_ref<const std::string&>() == MESSAGES;
            } else if (depth == 2 && in_messages &&
                       (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start ||
                        event == json::parse_event_t::value)) {
                ++items;
                return false;
            }
            return true;
        },
        false);
    if (!answer.is_object() || items != streamed) {
        return std::nullopt;
    }
    answer.erase(MESSAGES);
    return answer;
}

}  // namespace

json extract_answer(const platform::FinishedRun& run, std::size_t streamed) {
    if (auto answer = without_streamed_items(run.stdout_bytes, streamed)) {
        return std::move(*answer);
    }
    return engine::run_result(run);
}

}  // namespace calyvex::explorer
