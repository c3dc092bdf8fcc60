// The table context of the LTP layer, written as its rows come.

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "calendar-engine/writers/pst/bth.h"
#include "calendar-engine/writers/pst/heap_on_node.h"
#include "calendar-engine/writers/pst/ltp_values.h"
#include "calendar-engine/writers/pst/ndb_writer.h"
#include "calendar-engine/writers/pst/pst_property.h"

namespace calyvex::calendar_engine::writers::pst {

// The row id and row version columns every table starts with.
constexpr std::uint32_t tag_ltp_row_id = 0x67F20003;
constexpr std::uint32_t tag_ltp_row_version = 0x67F30003;

// A table context written into the file as its rows come, so that a table of any length (a folder's contents)
// costs a few blocks of memory: each row's variable-size values go into the table's heap at once, its index record
// into the row index, and the row into the row matrix, which moves from the heap to a subnode of its own once it
// outgrows one allocation and then goes to the file a block of whole rows at a time. finish() writes what is left:
// the last pages, the index levels, the table's header and the trees over its blocks and subnodes.
class TableBuilder {
  public:
    // The columns by tag; the row id and row version columns are added when missing. A tag may not repeat.
    TableBuilder(NdbWriter& writer, std::vector<std::uint32_t> column_tags);
    TableBuilder(const TableBuilder&) = delete;
    TableBuilder& operator=(const TableBuilder&) = delete;

    // Adds a row: its id (the row's node id in contents and hierarchy tables), above every id before it, and its
    // cells by tag. A column without a cell is left out of the row's existence bitmap; the row id cell is set from
    // `row_id`, and row version to 0 unless given. Fails on a tag that is not a column, a value of the wrong size,
    // or a row id that does not rise, and then adds nothing.
    std::expected<void, std::string> add_row(std::uint32_t row_id, const std::vector<PstProperty>& cells);
    std::size_t row_count() const { return rows_; }
    // The bytes of one row in the row matrix.
    std::size_t row_width() const { return row_width_; }
    // A bound, close to the mark, on the bytes finish() adds to the file now (with the B-tree entries).
    std::uint64_t estimated_finish_bytes() const;

    // Completes the table; answers the node's data and subnode tree. Nothing may be added after.
    std::expected<NodeParts, std::string> finish();

  private:
    struct ColumnLayout {
        std::uint32_t tag;
        std::uint16_t offset;
        std::uint8_t size;
        std::uint8_t bit;
    };
    std::expected<void, std::string> start();
    std::expected<void, std::string> write_row_block();
    std::size_t rows_per_block() const { return max_block_data / row_width_; }
    std::size_t info_size() const { return 22 + 8 * columns_.size(); }

    NdbWriter& writer_;
    HeapBuilder heap_;
    ValuePlacer values_;
    BthWriter row_index_;
    std::vector<ColumnLayout> columns_;
    std::size_t row_width_ = 0;
    std::size_t end_4b_ = 0, end_2b_ = 0, end_1b_ = 0;
    Hid info_hid_ = 0;
    std::size_t rows_ = 0;
    std::uint32_t last_row_id_ = 0;
    // The rows not yet in a block of the matrix, and, once the matrix outgrows the heap, its blocks.
    std::string pending_rows_;
    bool rows_in_subnode_ = false;
    std::vector<BlockRef> row_blocks_;
    bool finished_ = false;
};

}  // namespace calyvex::calendar_engine::writers::pst
