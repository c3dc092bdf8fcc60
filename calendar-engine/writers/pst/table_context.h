#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "calendar-engine/writers/pst/ndb_writer.h"
#include "calendar-engine/writers/pst/pst_property.h"

namespace calyvex::calendar_engine::writers::pst {

// The row id and row version columns every table starts with.
constexpr std::uint32_t tag_ltp_row_id = 0x67F20003;
constexpr std::uint32_t tag_ltp_row_version = 0x67F30003;

// A table context built from its columns and rows. Rows are kept until write(): each costs its row width (the
// fixed-size cells, 4 bytes per variable-size cell, and the existence bitmap) plus the bytes of its variable-size
// values and about 64 bytes of bookkeeping, which for a calendar's contents row is a few hundred bytes.
class TableBuilder {
  public:
    // The columns by tag; the row id and row version columns are added when missing. A tag may not repeat.
    explicit TableBuilder(std::vector<std::uint32_t> column_tags);

    // Adds a row: its id (the row's node id in contents and hierarchy tables) and its cells by tag. A column without
    // a cell is left out of the row's existence bitmap; the row id cell is set from `row_id`, and row version to 0
    // unless given. Fails on a tag that is not a column or a value of the wrong size.
    std::expected<void, std::string> add_row(std::uint32_t row_id, const std::vector<PstProperty>& cells);
    std::size_t row_count() const { return row_ids_.size(); }
    // The bytes of one row in the row matrix.
    std::size_t row_width() const { return row_width_; }
    // A bound, close to the mark, on the bytes write() adds to the file now (with the B-tree entries).
    std::uint64_t estimated_bytes() const;

    // Writes the table: its header and column descriptors, the row index, the rows in the heap or, past
    // HeapBuilder::max_allocation, in a subnode, and values too large for the heap in subnodes of their own.
    std::expected<NodeParts, std::string> write(NdbWriter& writer) const;

  private:
    struct ColumnLayout {
        std::uint32_t tag;
        std::uint16_t offset;
        std::uint8_t size;
        std::uint8_t bit;
    };

    std::vector<ColumnLayout> columns_;
    std::size_t row_width_ = 0;
    std::size_t end_4b_ = 0, end_2b_ = 0, end_1b_ = 0;
    std::vector<std::uint32_t> row_ids_;
    // Each row's fixed part, row_width_ bytes, with variable-size cells still unset.
    std::string fixed_rows_;
    // Each row's variable-size values: (column index, value) in column order.
    std::vector<std::vector<std::pair<std::uint16_t, std::string>>> variable_cells_;
    std::uint64_t heap_value_bytes_ = 0, heap_value_count_ = 0, outside_bytes_ = 0;
};

}  // namespace calyvex::calendar_engine::writers::pst
