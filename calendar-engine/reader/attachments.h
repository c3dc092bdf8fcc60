// The attachments of an item as the reader finds them: inline ones decoded from their base64 text, and
// the URIs of the others.

#pragma once

#include <libical/ical.h>

#include <optional>

#include "calendar-engine/item_model.h"

namespace calyvex::calendar_engine {

// The inline attachment an ATTACH property carries (VALUE=BINARY and ENCODING=BASE64, values in any case), or nothing
// for a URI attachment or any other form. Its size is decoded from the base64 text; corrupt text gives size 0.
std::optional<Attachment> inline_attachment(icalproperty* attach);

// The URI of a URI attachment, or nothing.
std::optional<std::string> attachment_link(icalproperty* attach);

}  // namespace calyvex::calendar_engine
