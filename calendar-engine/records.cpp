/*
 * Builds the ordered JSON records the engine answers with, one builder per reply shape, and writes
 * any record as one compact line. Each failure builder keeps the keys of its success shape, with
 * empty arrays, empty strings or zeros, and adds "Error", so a reader finds the same fields either
 * way. Keys are set in the order they should appear, and ordered_json keeps that order when
 * dumped.
 */
#include "calendar-engine/records.h"

namespace calyvex::calendar_engine {

// A file is shown as one root folder with Id "0" and no subfolders, whose ContentCount is the
// file's whole item count.
Record folder_node(const FileSummary& summary) {
    Record node;
    node["Id"] = "0";
    node["DisplayName"] = summary.display_name;
    node["ContentCount"] = summary.item_count;
    node["HasSubFolders"] = false;
    node["SubFolders"] = Record::array();
    return node;
}

Record message_item(const CalendarItem& item) {
    Record record;
    record["Id"] = item.id;
    record["ComponentType"] = item.component_type;
    record["Subject"] = item.subject;
    record["From"] = item.from;
    record["To"] = item.to;
    record["Date"] = item.date;
    record["Start"] = item.start;
    record["End"] = item.end;
    record["AllDay"] = item.all_day;
    record["Location"] = item.location;
    record["Status"] = item.status;
    record["Categories"] = item.categories;
    record["Uid"] = item.uid;
    record["RecurrenceId"] = item.recurrence_id;
    record["Recurrence"] = item.recurrence;
    record["Size"] = item.size;
    // HasAttachments is derived from the list, so it is false exactly when Attachments below is
    // empty.
    record["HasAttachments"] = !item.attachments.empty();
    Record attachments = Record::array();
    for (std::size_t i = 0; i < item.attachments.size(); ++i) {
        Record info;
        // Attachment ids are the item id, a slash and the zero-based index: the second attachment
        // of item "7" gets "7/1".
        info["Id"] = item.id + "/" + std::to_string(i);
        info["FileName"] = item.attachments[i].file_name;
        info["Size"] = item.attachments[i].size;
        attachments.push_back(std::move(info));
    }
    record["Attachments"] = std::move(attachments);
    record["Body"] = item.body;
    record["Preview"] = item.preview;
    return record;
}

Record explore_result(const FileSummary& summary) {
    Record record;
    // Folders holds exactly one node, the same root that folder_node builds.
    record["Folders"] = Record::array({folder_node(summary)});
    record["TotalItems"] = summary.item_count;
    record["CalendarCount"] = summary.calendar_count;
    return record;
}

Record explore_failure(const std::string& error) {
    Record record;
    record["Folders"] = Record::array();
    record["TotalItems"] = 0;
    record["CalendarCount"] = 0;
    record["Error"] = error;
    return record;
}

Record extract_failure(const std::string& error) {
    Record record;
    record["Messages"] = Record::array();
    record["TotalMessages"] = 0;
    record["Error"] = error;
    return record;
}

Record attachment_content(const Attachment& attachment, const std::string& content_base64) {
    Record record;
    record["Content"] = content_base64;
    record["MediaType"] = attachment.media_type;
    record["FileName"] = attachment.file_name;
    record["Size"] = attachment.size;
    return record;
}

Record attachment_failure(const std::string& error) {
    Record record;
    record["Content"] = "";
    record["MediaType"] = "";
    record["FileName"] = "";
    record["Size"] = 0;
    record["Error"] = error;
    return record;
}

Record failure_object(const std::string& error) {
    Record record;
    record["Success"] = false;
    record["Error"] = error;
    // The message goes under both "Error" and "error", so a reader of either spelling finds it.
    record["error"] = error;
    return record;
}

// Indent -1 gives a single line with no newlines, ensure_ascii false keeps non-ASCII as raw UTF-8
// bytes, and replace turns invalid UTF-8 into U+FFFD instead of throwing.
std::string compact(const Record& record) {
    // Every text is cleaned on the way in; replacing is the last guard that stdout stays valid UTF-8.
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace calyvex::calendar_engine
