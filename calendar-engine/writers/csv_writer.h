// The CSV writer: one row per item.

#pragma once

#include <memory>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// CSV: UTF-8 with a BOM, RFC 4180, CRLF, one row per item under a fixed header.
std::unique_ptr<FormatWriter> make_csv_writer();

}  // namespace calyvex::calendar_engine::writers
