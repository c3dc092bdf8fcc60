/*
 * Builds a B-tree-on-heap inside a HeapBuilder from fixed-size records. BthWriter takes records
 * one at a time in strictly rising numeric key order. It packs them into leaf allocations, writes
 * each leaf to the heap as it fills, and keeps only each finished leaf's first key and heap id.
 * finish() then stacks index levels over those leaves until one node remains, and overwrites the
 * 8-byte header with the level count and that root. build_bth checks and sorts an unordered record
 * list and drives a BthWriter over it.
 */
#include "calendar-engine/writers/pst/bth.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::get_le;
using platform::put_le;
using platform::put_u32;
using platform::put_u8;

// The header is eight bytes: the client byte, the key and data sizes, the number of index levels,
// and the root's heap id. start() writes it with zeros so that finish() can later overwrite it at
// the same size.
std::string header_bytes(std::uint8_t key_size, std::uint8_t data_size, std::uint8_t levels, Hid root) {
    std::string out;
    put_u8(out, static_cast<std::uint8_t>(HeapClient::bth));
    put_u8(out, key_size);
    put_u8(out, data_size);
    put_u8(out, levels);
    put_u32(out, root);
    return out;
}

}  // namespace

std::expected<void, std::string> BthWriter::start() {
    // A header that is already reserved or allocated is kept, so repeated calls do nothing.
    if (header_ != 0) {
        return {};
    }
    const auto header = heap_.allocate(header_bytes(key_size_, data_size_, 0, 0));
    if (!header) {
        return std::unexpected(header.error());
    }
    header_ = *header;
    return {};
}

std::expected<void, std::string> BthWriter::add(std::string_view key, std::string_view data) {
    if (key.size() != key_size_ || data.size() != data_size_) {
        return std::unexpected(std::string("A PST BTH record has the wrong size"));
    }
    // Keys are compared as little-endian numbers, so the order is numeric rather than byte by
    // byte.
    const std::uint64_t value = get_le(key, 0, key_size_);
    if (records_ > 0 && value <= last_key_) {
        return std::unexpected(std::string(value == last_key_ ? "A PST BTH key repeats"
                                                              : "PST BTH records must come in rising key order"));
    }
    // The header comes first, so that it keeps the heap's first id.
    if (auto header = start(); !header) {
        return header;
    }
    if (leaf_.empty()) {
        leaf_first_key_ = value;
    }
    leaf_.append(key);
    leaf_.append(data);
    last_key_ = value;
    ++records_;
    // A leaf is written as soon as one more record would not fit in one allocation. With 4-byte
    // keys and 4-byte data that happens after 447 records: the leaf holds 3576 bytes, and 3584
    // would pass 3580.
    if (leaf_.size() + key_size_ + data_size_ > HeapBuilder::max_allocation) {
        return write_leaf();
    }
    return {};
}

std::expected<void, std::string> BthWriter::write_leaf() {
    const auto hid = heap_.allocate(leaf_);
    if (!hid) {
        return std::unexpected(hid.error());
    }
    leaves_.push_back({leaf_first_key_, *hid});
    leaf_.clear();
    return {};
}

std::expected<Hid, std::string> BthWriter::finish() {
    if (auto header = start(); !header) {
        return std::unexpected(header.error());
    }
    if (!leaf_.empty()) {
        if (auto written = write_leaf(); !written) {
            return std::unexpected(written.error());
        }
    }
    if (leaves_.empty()) {
        if (auto empty = heap_.overwrite(header_, header_bytes(key_size_, data_size_, 0, 0)); !empty) {
            return std::unexpected(empty.error());
        }
        return header_;
    }
    // Each level is a list of (first key, allocation) over the level below.
    std::vector<Node> level = std::move(leaves_);
    std::uint8_t levels = 0;
    // Each index entry is a key plus a 4-byte heap id. With 4-byte keys, 3580 / 8 gives 447
    // entries per index allocation, so 448 leaves need a second level.
    const std::size_t per_index = HeapBuilder::max_allocation / (key_size_ + 4u);
    // A single leaf becomes the root directly, with zero levels.
    while (level.size() > 1) {
        ++levels;
        std::vector<Node> above;
        for (std::size_t first = 0; first < level.size(); first += per_index) {
            std::string bytes;
            for (std::size_t i = first; i < std::min(level.size(), first + per_index); ++i) {
                put_le(bytes, level[i].first_key, key_size_);
                put_u32(bytes, level[i].hid);
            }
            const auto hid = heap_.allocate(bytes);
            if (!hid) {
                return hid;
            }
            // Each index node is keyed by the first key of the first node it covers.
            above.push_back({level[first].first_key, *hid});
        }
        level = std::move(above);
    }
    if (auto written = heap_.overwrite(header_, header_bytes(key_size_, data_size_, levels, level.front().hid));
        !written) {
        return std::unexpected(written.error());
    }
    return header_;
}

std::size_t BthWriter::estimated_finish_bytes() const {
    // The last leaf, and index allocations over every leaf, with a page map entry each.
    const std::size_t leaves = leaves_.size() + 1;
    const std::size_t per_index = HeapBuilder::max_allocation / (key_size_ + 4u);
    const std::size_t index_entries = leaves + leaves / per_index + 1;
    return 8 + leaf_.size() + index_entries * (key_size_ + 4u) + 2 * (index_entries / per_index + 3);
}

std::expected<Hid, std::string> build_bth(HeapBuilder& heap, std::uint8_t key_size, std::uint8_t data_size,
                                          std::vector<BthRecord> records, Hid reserved_header) {
    for (const auto& record : records) {
        if (record.key.size() != key_size || record.data.size() != data_size) {
            return std::unexpected(std::string("A PST BTH record has the wrong size"));
        }
    }
    // Repeated keys are not rejected here. After sorting they sit side by side, and BthWriter::add
    // fails on the second one.
    std::sort(records.begin(), records.end(), [&](const BthRecord& a, const BthRecord& b) {
        return get_le(a.key, 0, key_size) < get_le(b.key, 0, key_size);
    });
    // A reserved header id is passed through, so the header keeps the place the caller chose for
    // it.
    BthWriter bth(heap, key_size, data_size, reserved_header);
    for (const auto& record : records) {
        if (auto added = bth.add(record.key, record.data); !added) {
            return std::unexpected(added.error());
        }
    }
    return bth.finish();
}

}  // namespace calyvex::calendar_engine::writers::pst
