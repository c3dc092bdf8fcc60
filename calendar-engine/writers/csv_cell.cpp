/*
 * Joins cells into one comma-separated CSV record that ends in CRLF.
 */
#include "calendar-engine/writers/csv_cell.h"

namespace calyvex::calendar_engine::writers {

std::string csv_record(const std::vector<std::string>& cells) {
    std::string out;
    bool first = true;
    for (const auto& cell : cells) {
        if (!first) {
            out += ',';
        }
        first = false;
        if (cell.find_first_of("\",\r\n") == std::string::npos) {
            out += cell;
            continue;
        }
        // Quoted because of a special character, with each '"' written twice: the cell say "hi"
        // becomes "say ""hi""".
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
