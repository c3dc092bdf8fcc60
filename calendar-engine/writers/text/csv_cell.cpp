/*
 * Turns a list of cells into one CSV record: each cell is first guarded against being read as a
 * formula, then quoted only if it needs it.
 */
#include "calendar-engine/writers/text/csv_cell.h"

namespace calyvex::calendar_engine::writers {
namespace {

constexpr std::string_view FORMULA_STARTS = "=+-@\t\r";

std::string guarded(const std::string& cell) {
    if (!cell.empty() && FORMULA_STARTS.find(cell.front()) != std::string_view::npos) {
        return "'" + cell;
    }
    return cell;
}

}  // namespace

std::string csv_record(const std::vector<std::string>& cells) {
    std::string out;
    bool first = true;
    for (const auto& raw : cells) {
        if (!first) {
            out += ',';
        }
        first = false;
        // Guarding comes before the quoting test, so a cell =1,2 becomes '=1,2 and is then quoted
        // as "'=1,2".
        const std::string cell = guarded(raw);
        if (cell.find_first_of("\",\r\n") == std::string::npos) {
            out += cell;
            continue;
        }
        out += '"';
        for (char c : cell) {
            if (c == '"') {
                out += '"';
            }
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

}  // namespace calyvex::calendar_engine::writers
