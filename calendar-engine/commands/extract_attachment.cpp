/*
 * Returns one attachment of one item as base64. The index argument is parsed first, then the file
 * is scanned and the item is found by id, reading only its attachments. The index is then
 * bounds-checked and the stored data is decoded and encoded again. Every failure goes through
 * fail, which logs it and answers attachment_failure: exit 2 for an unparsable index, 1 otherwise.
 */
#include "calendar-engine/commands/extract_attachment.h"

#include <charconv>

#include "calendar-engine/base64.h"
#include "calendar-engine/commands/run_timer.h"
#include "calendar-engine/reader/calendar_file.h"

namespace calyvex::calendar_engine::commands {
namespace {

int fail(const RunContext& context, const std::string& error, int exit_code) {
    context.log.error(error);
    return answer(context, attachment_failure(error), exit_code, error);
}

}  // namespace

// The digit check rejects "", "-", "+5" and " 5" before from_chars runs. from_chars then rejects
// overflow: "2147483648" fails, while "-2147483648" parses.
std::optional<int> parse_index(std::string_view text) {
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

int run_extract_attachment(std::span<const std::string> arguments, const RunContext& context) {
    const RunTimer timer;
    const std::string& path = arguments[0];
    const std::string& item_id = arguments[1];
    context.log.info("extract-attachment " + path);
    // Parsing before the scan lets a bad index fail with exit 2 without reading the file.
    const auto index = parse_index(arguments[2]);
    if (!index) {
        return fail(context, "Invalid attachment index", 2);
    }
    auto summary = scan_calendar(path, true, context.log);
    if (!summary) {
        return fail(context, summary.error(), 1);
    }
    // Only the attachments are answered, so the item's other fields are not read.
    auto found = find_item(path, *summary, context.log, item_id, {.fields = false, .preview = false});
    if (!found) {
        return fail(context, found.error(), 1);
    }
    // The lookup worked but no item had this id.
    if (!*found) {
        return fail(context, "Item not found", 1);
    }
    const CalendarItem& item = **found;
    // A negative index passes parsing and is refused here; for example, "-1" gives "Attachment
    // index out of range".
    if (*index < 0 || static_cast<std::size_t>(*index) >= item.attachments.size()) {
        return fail(context, "Attachment index out of range", 1);
    }
    const Attachment& attachment = item.attachments[static_cast<std::size_t>(*index)];
    // Decoding first means corrupt stored data is reported instead of passed on. The answer then
    // carries the re-encoded form of the decoded bytes.
    const auto bytes = decode_base64(attachment.base64);
    if (!bytes) {
        return fail(context, "Attachment data is corrupt", 1);
    }
    context.log.info("Extracted attachment " + std::to_string(*index) + " of item " + item.id + " in " +
                     timer.elapsed_text());
    return answer(context, attachment_content(attachment, encode_base64(*bytes)), 0, "");
}

}  // namespace calyvex::calendar_engine::commands
