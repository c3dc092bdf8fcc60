// The MBOX writer: every item's message in one mailbox file.

#pragma once

#include <memory>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// MBOX: the item messages in mboxrd form, LF line ends, in one file. Merge uses it too.
std::unique_ptr<FormatWriter> make_mbox_writer();

}  // namespace calyvex::calendar_engine::writers
