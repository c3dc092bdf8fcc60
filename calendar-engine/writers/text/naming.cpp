/*
 * Builds the names of per-item output files: a numbered and dated stem, a " (n)" variant for a
 * name already in use, and a default name for an attachment that has none.
 */
#include "calendar-engine/writers/text/naming.h"

#include <cstdio>

#include "calendar-engine/safe_name.h"

namespace calyvex::calendar_engine::writers {

std::string item_file_stem(std::size_t position, std::string_view subject, std::string_view date) {
    char number[32];
    // The number has at least four digits, zero-padded: 1 gives "0001_" and 12345 gives "12345_".
    std::snprintf(number, sizeof number, "%04zu_", position);
    std::string suffix;
    if (date.size() >= 10) {
        suffix = "_" + safe_component(date.substr(0, 10));
    }
    // The whole stem is one component: the subject gives way so that number and date survive the limit.
    const std::size_t room = MAX_NAME_BYTES - std::string_view(number).size() - suffix.size();
    return number + cut_component(safe_component(subject), room) + suffix;
}

std::string numbered_name(std::string_view name, int attempt) {
    if (attempt <= 1) {
        return std::string(name);
    }
    std::size_t dot = name.rfind('.');
    // A name with no dot, or whose only dot leads it as in ".hidden", gets the number at its end.
    if (dot == std::string_view::npos || dot == 0) {
        dot = name.size();
    }
    std::string numbered(name.substr(0, dot));
    numbered += " (" + std::to_string(attempt) + ")";
    numbered += name.substr(dot);
    return numbered;
}

std::string attachment_file_name(const Attachment& attachment, std::size_t index) {
    // index is 0-based, so the first attachment without a name gets "attachment-1".
    return attachment.file_name.empty() ? "attachment-" + std::to_string(index + 1) : attachment.file_name;
}

}  // namespace calyvex::calendar_engine::writers
