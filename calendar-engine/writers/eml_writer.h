// The EML and EMLX writers: one mail message file per item.

#pragma once

#include <memory>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// EML: one RFC 5322 message file per item, CRLF.
std::unique_ptr<FormatWriter> make_eml_writer();

// EMLX: per item, the message's byte count padded to 10 characters, LF, the message with LF line ends, then a
// property list with date-received, flags (read, attachment count in bits 10-15), subject and sender.
std::unique_ptr<FormatWriter> make_emlx_writer();

}  // namespace calyvex::calendar_engine::writers
