// The TXT writer: every item's plain-text view in one file.

#pragma once

#include <memory>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// TXT: per item, the subject line, the plain-text view, then a line of 40 '-'; UTF-8, LF.
std::unique_ptr<FormatWriter> make_txt_writer();

}  // namespace calyvex::calendar_engine::writers
