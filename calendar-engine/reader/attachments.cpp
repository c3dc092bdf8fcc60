/*
 * Turns one ATTACH property into one of two results. An inline attachment gets its base64 text,
 * file name, media type and decoded size. Any other attachment gives the URI it links to.
 * is_inline decides which of the two a property is.
 */
#include "calendar-engine/reader/attachments.h"

#include "calendar-engine/base64.h"
#include "calendar-engine/reader/ical_parameters.h"
#include "calendar-engine/reader/media_type.h"
#include "calendar-engine/safe_name.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine {
namespace {

bool is_inline(icalproperty* attach) {
    return equals_ignoring_case(parameter_text(attach, "VALUE"), "BINARY") &&
           equals_ignoring_case(parameter_text(attach, "ENCODING"), "BASE64");
}

}  // namespace

std::optional<Attachment> inline_attachment(icalproperty* attach) {
    if (!is_inline(attach)) {
        return std::nullopt;
    }
    Attachment attachment;
    // The name comes from FILENAME, then X-FILENAME, then X-APPLE-FILENAME, whichever is first to
    // be non-empty.
    std::string name = parameter_text(attach, "FILENAME");
    if (name.empty()) {
        name = parameter_text(attach, "X-FILENAME");
    }
    if (name.empty()) {
        name = parameter_text(attach, "X-APPLE-FILENAME");
    }
    attachment.file_name = name.empty() ? std::string() : safe_component(clean_text(name));
    attachment.media_type = attachment_media_type(parameter_text(attach, "FMTTYPE"), attachment.file_name);
    icalattach* data = icalproperty_get_attach(attach);
    // Data that libical holds as inline bytes is taken from there; otherwise the property's value
    // text is used.
    if (data != nullptr && !icalattach_get_is_url(data)) {
        const auto* text = reinterpret_cast<const char*>(icalattach_get_data(data));
        attachment.base64 = text != nullptr ? text : "";
    } else if (const char* value = icalproperty_get_value_as_string(attach)) {
        attachment.base64 = value;
    }
    // Decoding here only measures the size; the base64 text is kept. Text that does not decode
    // marks the attachment corrupt.
    if (auto decoded = decode_base64(attachment.base64)) {
        attachment.size = decoded->size();
    } else {
        attachment.corrupt = true;
    }
    return attachment;
}

std::optional<std::string> attachment_link(icalproperty* attach) {
    if (is_inline(attach)) {
        return std::nullopt;
    }
    icalattach* data = icalproperty_get_attach(attach);
    // A value without a URL, including one libical holds as data, gives no link.
    if (data == nullptr || !icalattach_get_is_url(data) || icalattach_get_url(data) == nullptr) {
        return std::nullopt;
    }
    return clean_text(icalattach_get_url(data));
}

}  // namespace calyvex::calendar_engine
