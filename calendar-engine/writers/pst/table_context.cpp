#include "calendar-engine/writers/pst/table_context.h"

#include <algorithm>

#include "calendar-engine/writers/pst/bth.h"
#include "calendar-engine/writers/pst/byte_order.h"
#include "calendar-engine/writers/pst/heap_on_node.h"
#include "calendar-engine/writers/pst/ltp_values.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

// A variable-size value sits in the row as the 4-byte HNID that finds it.
std::size_t cell_size(std::uint32_t tag) {
    const std::size_t size = fixed_size(property_type(tag));
    return size == 0 ? 4 : size;
}

}  // namespace

TableBuilder::TableBuilder(std::vector<std::uint32_t> column_tags) {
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
    std::vector<std::uint32_t> ordered = {tag_ltp_row_id, tag_ltp_row_version};
    ordered.insert(ordered.end(), others.begin(), others.end());
    std::uint16_t offset = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const auto size = static_cast<std::uint8_t>(cell_size(ordered[i]));
        columns_.push_back({ordered[i], offset, size, static_cast<std::uint8_t>(i)});
        offset = static_cast<std::uint16_t>(offset + size);
        if (size >= 4) {
            end_4b_ = offset;
        }
    }
    end_2b_ = end_4b_;
    end_1b_ = end_4b_;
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
    row_width_ = end_1b_ + (columns_.size() + 7) / 8;
}

std::expected<void, std::string> TableBuilder::add_row(std::uint32_t row_id, const std::vector<PstProperty>& cells) {
    std::string row(row_width_, '\0');
    std::vector<std::pair<std::uint16_t, std::string>> variable;
    const auto mark = [&](const ColumnLayout& column) {
        row[end_1b_ + column.bit / 8] = static_cast<char>(row[end_1b_ + column.bit / 8] | (0x80 >> (column.bit % 8)));
    };
    set_le(row, 0, row_id, 4);
    mark(columns_[0]);
    mark(columns_[1]);
    for (const auto& cell : cells) {
        const auto it = std::find_if(columns_.begin(), columns_.end(),
                                     [&](const ColumnLayout& column) { return column.tag == cell.tag; });
        if (it == columns_.end()) {
            return std::unexpected(std::string("A PST table row has a cell for no column"));
        }
        if (it == columns_.begin()) {
            continue;  // the row id comes from row_id
        }
        if (fixed_size(property_type(cell.tag)) == 0) {
            if (cell.value.size() <= HeapBuilder::max_allocation) {
                heap_value_bytes_ += cell.value.size();
                ++heap_value_count_;
            } else {
                outside_bytes_ += NdbWriter::estimated_bytes_for_data(cell.value.size()) + 64;
            }
            variable.emplace_back(static_cast<std::uint16_t>(it - columns_.begin()), cell.value);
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
    std::sort(variable.begin(), variable.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    row_ids_.push_back(row_id);
    fixed_rows_ += row;
    variable_cells_.push_back(std::move(variable));
    return {};
}

std::uint64_t TableBuilder::estimated_bytes() const {
    const std::uint64_t rows = row_ids_.size();
    // The header, the row index (with a level above it), the values and their page-map entries; allocations do not
    // cross pages, so a page may end with up to one allocation unused.
    std::uint64_t heap =
        22 + 8 * columns_.size() + 8 + rows * 8 + rows * 8 / 447 + 64 + heap_value_bytes_ + 2 * heap_value_count_;
    const std::uint64_t matrix = rows * row_width_;
    if (matrix <= HeapBuilder::max_allocation) {
        heap += matrix;
    }
    heap += (heap / (max_block_data - HeapBuilder::max_allocation) + 1) * HeapBuilder::max_allocation / 4;
    std::uint64_t total = NdbWriter::estimated_bytes_for_data(heap) + outside_bytes_;
    if (matrix > HeapBuilder::max_allocation) {
        total += NdbWriter::estimated_bytes_for_data(matrix + matrix / (max_block_data / row_width_) + row_width_);
        total += 128;  // the subnode tree
    }
    return total;
}

std::expected<NodeParts, std::string> TableBuilder::write(NdbWriter& writer) const {
    HeapBuilder heap(HeapClient::table_context);
    ValuePlacer values(writer, heap);
    const std::size_t info_size = 22 + 8 * columns_.size();
    const auto info_hid = heap.allocate(std::string(info_size, '\0'));
    if (!info_hid) {
        return std::unexpected(info_hid.error());
    }
    heap.set_root(*info_hid);

    std::vector<BthRecord> index;
    for (std::size_t i = 0; i < row_ids_.size(); ++i) {
        std::string key, data;
        put_u32(key, row_ids_[i]);
        put_u32(data, static_cast<std::uint32_t>(i));
        index.push_back({std::move(key), std::move(data)});
    }
    const auto row_index = build_bth(heap, 4, 4, std::move(index));
    if (!row_index) {
        return std::unexpected(row_index.error());
    }

    std::string rows = fixed_rows_;
    for (std::size_t i = 0; i < row_ids_.size(); ++i) {
        for (const auto& [column, value] : variable_cells_[i]) {
            const auto hnid = values.place(value);
            if (!hnid) {
                return std::unexpected(hnid.error());
            }
            set_le(rows, i * row_width_ + columns_[column].offset, *hnid, 4);
        }
    }
    std::uint32_t rows_hnid = 0;
    if (!rows.empty() && rows.size() <= HeapBuilder::max_allocation) {
        const auto hid = heap.allocate(rows);
        if (!hid) {
            return std::unexpected(hid.error());
        }
        rows_hnid = *hid;
    } else if (!rows.empty()) {
        // In a subnode, each block holds whole rows only.
        const std::size_t rows_per_block = max_block_data / row_width_;
        std::vector<std::string> blocks;
        for (std::size_t first = 0; first < row_ids_.size(); first += rows_per_block) {
            blocks.push_back(rows.substr(first * row_width_, rows_per_block * row_width_));
        }
        const auto nid = values.place_pages_in_subnode(blocks);
        if (!nid) {
            return std::unexpected(nid.error());
        }
        rows_hnid = *nid;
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
    put_u32(info, 0);
    std::vector<ColumnLayout> by_tag = columns_;
    std::sort(by_tag.begin(), by_tag.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    for (const auto& column : by_tag) {
        put_u32(info, column.tag);
        put_u16(info, column.offset);
        put_u8(info, column.size);
        put_u8(info, column.bit);
    }
    if (auto written = heap.overwrite(*info_hid, info); !written) {
        return std::unexpected(written.error());
    }
    const auto data = writer.write_pages(heap.pages());
    if (!data) {
        return std::unexpected(data.error());
    }
    const auto tree = writer.write_subnodes(std::move(values.subnodes()));
    if (!tree) {
        return std::unexpected(tree.error());
    }
    return NodeParts{*data, *tree};
}

}  // namespace calyvex::calendar_engine::writers::pst
