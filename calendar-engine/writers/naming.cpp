#include "calendar-engine/writers/naming.h"

#include <cstdio>

#include "calendar-engine/safe_name.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine::writers {
namespace {

constexpr std::size_t max_component_bytes = 120;

bool is_trimmed(char c) {
    return c == '.' || c == ' ';
}

std::string cut_component(std::string_view text, std::size_t max_bytes) {
    std::string cut(platform::utf8_prefix_bytes(text, max_bytes));
    // Cutting may expose a trailing dot or blank again, which some file systems drop silently.
    while (!cut.empty() && is_trimmed(cut.back())) {
        cut.pop_back();
    }
    return cut;
}

}  // namespace

std::string item_file_stem(std::size_t position, std::string_view subject, std::string_view date) {
    char number[32];
    std::snprintf(number, sizeof number, "%04zu_", position);
    std::string suffix;
    if (date.size() >= 10) {
        suffix = "_" + safe_component(date.substr(0, 10));
    }
    // The whole stem is one component: the subject gives way so that number and date survive the limit.
    std::string title = safe_component(subject);
    std::size_t room = max_component_bytes - std::string_view(number).size() - suffix.size();
    title = cut_component(title, room);
    if (title.empty()) {
        title = "untitled";
    }
    return number + title + suffix;
}

std::string numbered_name(std::string_view name, int attempt) {
    if (attempt <= 1) {
        return std::string(name);
    }
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        dot = name.size();
    }
    std::string numbered(name.substr(0, dot));
    numbered += " (" + std::to_string(attempt) + ")";
    numbered += name.substr(dot);
    return numbered;
}

std::string attachment_file_name(const Attachment& attachment, std::size_t index) {
    return attachment.file_name.empty() ? "attachment-" + std::to_string(index + 1) : attachment.file_name;
}

}  // namespace calyvex::calendar_engine::writers
