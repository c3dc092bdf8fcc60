/*
 * Builds a table context node row by row. The constructor fixes the row layout: row id and version
 * first, the other columns by falling size, then an existence bitmap. start lazily reserves the
 * table header as the heap's first allocation and opens the row index BTH, which maps each row id
 * to its position. add_row must come in rising row id order; variable values go to the heap or
 * subnodes, and rows collect in pending_rows_, flushed as whole-row blocks once the matrix
 * outgrows one heap allocation. finish runs once, placing the matrix, filling in the header and
 * writing the heap and the subnode tree.
 */
#include "calendar-engine/writers/pst/table_context.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::put_u16;
using platform::put_u32;
using platform::put_u8;
using platform::set_le;

// A variable-size value sits in the row as the 4-byte HNID that finds it.
std::size_t cell_size(std::uint32_t tag) {
    // Variable-size types report 0 and take the 4-byte HNID slot instead.
    const std::size_t size = fixed_size(property_type(tag));
    return size == 0 ? 4 : size;
}

}  // namespace

TableBuilder::TableBuilder(NdbWriter& writer, std::vector<std::uint32_t> column_tags)
    : writer_(writer), heap_(writer, HeapClient::table_context), values_(writer, heap_), row_index_(heap_, 4, 4) {
    // Duplicates are dropped, and the row id and version are taken out here and put back in front
    // below.
    std::vector<std::uint32_t> others;
    for (const std::uint32_t tag : column_tags) {
        if (tag != tag_ltp_row_id && tag != tag_ltp_row_version &&
            std::find(others.begin(), others.end(), tag) == others.end()) {
            others.push_back(tag);
        }
    }
    // The row id and version open every row; then the cells by size, largest first, so each group is aligned.
    std::stable_sort(others.begin(), others.end(),
                     [](std::uint32_t a, std::uint32_t b) { return cell_size(a) > cell_size(b); });
    // Example: an int32, a string and a boolean give offsets 0 and 4 for id and version, then 8,
    // 12 and 16; end_4b_ 16, end_1b_ 17, and a width of 17 + 1 bitmap byte = 18.
    std::vector<std::uint32_t> ordered = {tag_ltp_row_id, tag_ltp_row_version};
    ordered.insert(ordered.end(), others.begin(), others.end());
    std::uint16_t offset = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const auto size = static_cast<std::uint8_t>(cell_size(ordered[i]));
        // A column's existence bit is its place in this order, so the row id is bit 0 and the
        // version bit 1.
        columns_.push_back({ordered[i], offset, size, static_cast<std::uint8_t>(i)});
        offset = static_cast<std::uint16_t>(offset + size);
        if (size >= 4) {
            end_4b_ = offset;
        }
    }
    // With no 2-byte or 1-byte columns the later group ends equal the previous one, giving empty
    // groups.
    end_2b_ = end_4b_;
    for (const auto& column : columns_) {
        if (column.size == 2) {
            end_2b_ = column.offset + 2u;
        }
    }
    end_1b_ = end_2b_;
    for (const auto& column : columns_) {
        if (column.size == 1) {
            end_1b_ = column.offset + 1u;
        }
    }
    // One bitmap bit per column, rounded up to whole bytes.
    row_width_ = end_1b_ + (columns_.size() + 7) / 8;
}

std::expected<void, std::string> TableBuilder::start() {
    // A nonzero header HID means start already ran, so it can be called again from add_row and
    // finish.
    if (info_hid_ != 0) {
        return {};
    }
    // The table's header and the row index's header are filled in last, so they take the first page, which stays
    // at hand until the end; the table's header is the heap's first allocation.
    const auto info = heap_.allocate(std::string(info_size(), '\0'));
    if (!info) {
        return std::unexpected(info.error());
    }
    info_hid_ = *info;
    heap_.set_root(info_hid_);
    return row_index_.start();
}

std::expected<void, std::string> TableBuilder::add_row(std::uint32_t row_id, const std::vector<PstProperty>& cells) {
    if (finished_) {
        return std::unexpected(std::string("The PST table is finished already"));
    }
    if (auto started = start(); !started) {
        return started;
    }
    std::string row(row_width_, '\0');
    std::vector<std::pair<const ColumnLayout*, std::string_view>> variable;
    const auto mark = [&](const ColumnLayout& column) {
        // Bits are set from the high end of each byte, bit 0 as mask 0x80, matching how the
        // table's readers test them.
        row[end_1b_ + column.bit / 8] = static_cast<char>(row[end_1b_ + column.bit / 8] | (0x80 >> (column.bit % 8)));
    };
    set_le(row, 0, row_id, 4);
    // The id and version bits are always set, though the version stays zero unless a cell supplies
    // it.
    mark(columns_[0]);
    mark(columns_[1]);
    for (const auto& cell : cells) {
        const auto it = std::find_if(columns_.begin(), columns_.end(),
                                     [&](const ColumnLayout& column) { return column.tag == cell.tag; });
        if (it == columns_.end()) {
            return std::unexpected(std::string("A PST table row has a cell for no column"));
        }
        // columns_[0] is always the row id column, placed first by the constructor.
        if (it == columns_.begin()) {
            continue;  // the row id comes from row_id
        }
        if (fixed_size(property_type(cell.tag)) == 0) {
            // Variable values are placed only after the row passes every check, so a rejected row
            // adds nothing to the heap.
            variable.emplace_back(&*it, cell.value);
        } else {
            // Booleans may come in two or four bytes; their first byte is the value.
            const bool widened_boolean = it->size == 1 && cell.value.size() >= 1;
            if (cell.value.size() != it->size && !widened_boolean) {
                return std::unexpected(std::string("A PST table cell has the wrong size"));
            }
            row.replace(it->offset, it->size, cell.value.substr(0, it->size));
        }
        mark(*it);
    }
    // This check comes after the cells so that no index entry or row bytes exist for a refused
    // row.
    if (rows_ > 0 && row_id <= last_row_id_) {
        return std::unexpected(std::string(row_id == last_row_id_ ? "A PST table row id repeats"
                                                                  : "PST table rows must come in rising row id order"));
    }
    std::string key, index;
    put_u32(key, row_id);
    // The index data is the row's position, which the matrix uses to find it.
    put_u32(index, static_cast<std::uint32_t>(rows_));
    if (auto indexed = row_index_.add(key, index); !indexed) {
        return indexed;
    }
    last_row_id_ = row_id;
    // Placing values in column order makes the heap layout independent of the order of the cells
    // passed in.
    std::sort(variable.begin(), variable.end(),
              [](const auto& a, const auto& b) { return a.first->bit < b.first->bit; });
    for (const auto& [column, value] : variable) {
        const auto hnid = values_.place(value);
        if (!hnid) {
            return std::unexpected(hnid.error());
        }
        set_le(row, column->offset, *hnid, 4);
    }
    pending_rows_ += row;
    ++rows_;
    // Past one allocation the matrix lives in a subnode, whose blocks each hold whole rows.
    if (!rows_in_subnode_ && rows_ * row_width_ > HeapBuilder::max_allocation) {
        rows_in_subnode_ = true;
    }
    // A full block's worth of rows is written right away so pending_rows_ never grows past it.
    if (rows_in_subnode_ && pending_rows_.size() >= rows_per_block() * row_width_) {
        return write_row_block();
    }
    return {};
}

std::expected<void, std::string> TableBuilder::write_row_block() {
    const auto bid = writer_.write_block(pending_rows_);
    if (!bid) {
        return std::unexpected(bid.error());
    }
    // Each block's bid and byte size are kept for the subnode that will list them at finish.
    row_blocks_.push_back({*bid, static_cast<std::uint32_t>(pending_rows_.size())});
    pending_rows_.clear();
    return {};
}

std::uint64_t TableBuilder::estimated_finish_bytes() const {
    // The pages at hand, with what the header, the index and a matrix small enough for the heap add to them; the
    // data tree over every page; the matrix's last block and its tree; the subnode tree.
    std::uint64_t heap = heap_.held_bytes() + (info_hid_ ? 0 : info_size() + 8) + row_index_.estimated_finish_bytes();
    if (!rows_in_subnode_) {
        heap += pending_rows_.size() + 2;
    }
    const std::uint64_t pages = heap_.page_count() + 2;
    std::uint64_t total = NdbWriter::estimated_bytes_for_data(heap) + NdbWriter::estimated_bytes_for_data(8 * pages);
    // The last partial block is still pending, and the matrix's data tree has one entry more than
    // the written blocks.
    if (rows_in_subnode_) {
        total += NdbWriter::estimated_bytes_for_data(pending_rows_.size()) +
                 NdbWriter::estimated_bytes_for_data(8 * (row_blocks_.size() + 1));
    }
    // One more subnode tree entry is counted for the matrix subnode.
    return total + NdbWriter::estimated_bytes_for_data(24 * (values_.subnode_count() + 1));
}

std::expected<NodeParts, std::string> TableBuilder::finish() {
    if (finished_) {
        return std::unexpected(std::string("The PST table is finished already"));
    }
    // Set before any work, so a failed finish cannot be retried on a half-written table.
    finished_ = true;
    // Ensures the header and row index exist even when no row was added.
    if (auto started = start(); !started) {
        return std::unexpected(started.error());
    }
    // Stays 0 for a table without rows.
    std::uint32_t rows_hnid = 0;
    if (rows_in_subnode_) {
        if (!pending_rows_.empty()) {
            if (auto written = write_row_block(); !written) {
                return std::unexpected(written.error());
            }
        }
        const auto nid = values_.place_blocks_in_subnode(row_blocks_);
        if (!nid) {
            return std::unexpected(nid.error());
        }
        rows_hnid = *nid;
    } else if (!pending_rows_.empty()) {
        const auto hid = heap_.allocate(pending_rows_);
        if (!hid) {
            return std::unexpected(hid.error());
        }
        rows_hnid = *hid;
    }
    const auto row_index = row_index_.finish();
    if (!row_index) {
        return std::unexpected(row_index.error());
    }

    std::string info;
    put_u8(info, static_cast<std::uint8_t>(HeapClient::table_context));
    put_u8(info, static_cast<std::uint8_t>(columns_.size()));
    put_u16(info, static_cast<std::uint16_t>(end_4b_));
    put_u16(info, static_cast<std::uint16_t>(end_2b_));
    put_u16(info, static_cast<std::uint16_t>(end_1b_));
    put_u16(info, static_cast<std::uint16_t>(row_width_));
    put_u32(info, *row_index);
    put_u32(info, rows_hnid);
    // The deprecated index HID at byte 18 is always written as 0.
    put_u32(info, 0);
    std::vector<ColumnLayout> by_tag = columns_;
    // Descriptors are listed by tag, while the row layout keeps the size order fixed in the
    // constructor.
    std::sort(by_tag.begin(), by_tag.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    for (const auto& column : by_tag) {
        put_u32(info, column.tag);
        put_u16(info, column.offset);
        put_u8(info, column.size);
        put_u8(info, column.bit);
    }
    // The placeholder allocated in start is overwritten in place with the finished header.
    if (auto written = heap_.overwrite(info_hid_, info); !written) {
        return std::unexpected(written.error());
    }
    const auto data = heap_.write();
    if (!data) {
        return std::unexpected(data.error());
    }
    // Written after the heap so it includes the matrix subnode placed above.
    const auto tree = writer_.write_subnodes(std::move(values_.subnodes()));
    if (!tree) {
        return std::unexpected(tree.error());
    }
    return NodeParts{*data, *tree};
}

}  // namespace calyvex::calendar_engine::writers::pst
