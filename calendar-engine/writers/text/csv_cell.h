// CSV cells and records, quoted as spreadsheets read them and safe from formula injection.

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace calyvex::calendar_engine::writers {

// One CSV record by RFC 4180: a cell holding '"', ',', CR or LF is quoted with '"' doubled; the record ends in CRLF.
// The file is made to be opened in a spreadsheet and the calendar may be hostile, so a cell that a spreadsheet would
// read as a formula (one beginning with '=', '+', '-', '@', a tab or a carriage return) gets a leading "'", which
// spreadsheets take as "this is text"; every other cell is written as it is.
std::string csv_record(const std::vector<std::string>& cells);

}  // namespace calyvex::calendar_engine::writers
