#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace calyvex::calendar_engine::writers {

// One CSV record by RFC 4180: a cell holding '"', ',', CR or LF is quoted with '"' doubled; cells are written as they
// are otherwise (no formula guard); the record ends in CRLF.
std::string csv_record(const std::vector<std::string>& cells);

}  // namespace calyvex::calendar_engine::writers
