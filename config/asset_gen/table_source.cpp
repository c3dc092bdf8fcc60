/*
 * Writes the C++ source of a generated asset table. It emits one byte array per row, named by
 * slot, then the ROWS, DISPLACEMENTS and SCRIPT_HASHES arrays, then the AssetTableData definition
 * that refers to them. Rows are read through index.slot_order, so `rows` must be in the same order
 * as the keys given to build_perfect_hash.
 */
#include "config/asset_gen/table_source.h"

#include <cstdio>

namespace calyvex::config::asset_gen {
namespace {

// Octal escapes for everything but plain path characters: unlike hex escapes they never swallow a following digit.
std::string string_literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '.' || c == '-' || c == '_' || c == ' ' || c == '+' || c == '=' || c == '@';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            // %03o always writes three digits, the most that an octal escape takes, so a newline
            // followed by '1' becomes \0121 and the 1 is not absorbed.
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

void append_bytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t PER_LINE = 24;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A line break and indent go before every 24th byte and a space before the others. Every
        // byte is followed by a comma, which C++ accepts after the last element.
        out += i % PER_LINE == 0 ? "\n    " : " ";
        out += std::to_string(bytes[i]);
        out += ',';
    }
    out += '\n';
}

}  // namespace

std::string table_source(const std::string& symbol, const std::vector<CompressedRow>& rows, const PerfectHash& index,
                         const std::vector<std::string>& script_hashes) {
    std::string out =
        "// Generated at build time from the interface's build output; every edit is overwritten.\n"
        "#include \"config/asset_table.h\"\n\n"
        "namespace calyvex::config {\nnamespace {\n\n";
    // Row arrays are named by slot, so ROW_3 holds the stream of the key whose slot is 3.
    for (std::size_t slot = 0; slot < index.slot_order.size(); ++slot) {
        out += "constexpr std::uint8_t ROW_" + std::to_string(slot) + "[] = {";
        append_bytes(out, rows[index.slot_order[slot]].stream);
        out += "};\n";
    }
    // With an empty index no arrays are written and the references stay {}, giving empty spans.
    // asset_slot then sees no pairs and reports not found.
    std::string rows_ref = "{}", pairs_ref = "{}", hashes_ref = "{}";
    if (!index.slot_order.empty()) {
        out += "\nconstexpr AssetEntry ROWS[] = {\n";
        for (std::size_t slot = 0; slot < index.slot_order.size(); ++slot)
            out +=
                "    {" + string_literal(rows[index.slot_order[slot]].key) + ", ROW_" + std::to_string(slot) + "},\n";
        out += "};\n\nconstexpr AssetDisplacement DISPLACEMENTS[] = {\n";
        for (const AssetDisplacement& pair : index.displacements)
            out += "    {" + std::to_string(pair.d1) + "u, " + std::to_string(pair.d2) + "u},\n";
        out += "};\n";
        rows_ref = "ROWS";
        pairs_ref = "DISPLACEMENTS";
    }
    if (!script_hashes.empty()) {
        out += "\nconstexpr std::string_view SCRIPT_HASHES[] = {\n";
        for (const std::string& hash : script_hashes)
            out += "    " + string_literal(hash) + ",\n";
        out += "};\n";
        hashes_ref = "SCRIPT_HASHES";
    }
    out += "\n}  // namespace\n\n";
    // No page of the interface carries an inline script, so the per-page hashes stay empty.
    out += "extern const AssetTableData " + symbol + ";\n";
    // The seed gets a ull suffix so that all 64 bits are kept as an unsigned constant.
    out += "const AssetTableData " + symbol + "{" + rows_ref + ", " + std::to_string(index.seed) + "ull, " + pairs_ref +
           ", " + hashes_ref + ", {}};\n\n}  // namespace calyvex::config\n";
    return out;
}

}  // namespace calyvex::config::asset_gen
