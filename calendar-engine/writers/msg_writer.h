// The MSG writer: one compound message file per item.

#pragma once

#include <memory>
#include <string>

#include "calendar-engine/writers/format_writer.h"
#include "calendar-engine/writers/mapi/item_properties.h"

namespace calyvex::calendar_engine::writers {

// MSG: one compound file per item in the published message format, laid out from the item's property lists.
std::unique_ptr<FormatWriter> make_msg_writer();

// The compound file of one message: the property streams of the message, its recipients and attachments, and the
// name-id storage of `registry`. Fixed file times and a fixed layout, so the same item gives the same bytes.
std::string msg_file(const mapi::MessageProperties& message, const mapi::NamedPropertyRegistry& registry);

}  // namespace calyvex::calendar_engine::writers
