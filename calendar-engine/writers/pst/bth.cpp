#include "calendar-engine/writers/pst/bth.h"

#include <algorithm>

#include "calendar-engine/writers/pst/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

std::uint64_t key_value(const std::string& key) {
    return get_le(key, 0, static_cast<int>(key.size()));
}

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

std::expected<Hid, std::string> build_bth(HeapBuilder& heap, std::uint8_t key_size, std::uint8_t data_size,
                                          std::vector<BthRecord> records, Hid reserved_header) {
    for (const auto& record : records) {
        if (record.key.size() != key_size || record.data.size() != data_size) {
            return std::unexpected(std::string("A PST BTH record has the wrong size"));
        }
    }
    std::sort(records.begin(), records.end(),
              [](const BthRecord& a, const BthRecord& b) { return key_value(a.key) < key_value(b.key); });
    for (std::size_t i = 1; i < records.size(); ++i) {
        if (key_value(records[i].key) == key_value(records[i - 1].key)) {
            return std::unexpected(std::string("A PST BTH key repeats"));
        }
    }
    // The header comes first, so that it keeps the heap's first id; its root is filled in below.
    const auto header = reserved_header != 0 ? std::expected<Hid, std::string>(reserved_header)
                                             : heap.allocate(header_bytes(key_size, data_size, 0, 0));
    if (!header) {
        return header;
    }
    if (auto empty = heap.overwrite(*header, header_bytes(key_size, data_size, 0, 0)); !empty) {
        return std::unexpected(empty.error());
    }
    if (records.empty()) {
        return header;
    }

    // Each level is a list of (first key, allocation) over the level below.
    struct Node {
        std::string first_key;
        Hid hid;
    };
    std::vector<Node> level;
    const std::size_t per_leaf = HeapBuilder::max_allocation / (key_size + data_size);
    for (std::size_t first = 0; first < records.size(); first += per_leaf) {
        std::string bytes;
        for (std::size_t i = first; i < std::min(records.size(), first + per_leaf); ++i) {
            bytes += records[i].key;
            bytes += records[i].data;
        }
        const auto hid = heap.allocate(bytes);
        if (!hid) {
            return hid;
        }
        level.push_back({records[first].key, *hid});
    }
    std::uint8_t levels = 0;
    const std::size_t per_index = HeapBuilder::max_allocation / (key_size + 4);
    while (level.size() > 1) {
        ++levels;
        std::vector<Node> above;
        for (std::size_t first = 0; first < level.size(); first += per_index) {
            std::string bytes;
            for (std::size_t i = first; i < std::min(level.size(), first + per_index); ++i) {
                bytes += level[i].first_key;
                put_u32(bytes, level[i].hid);
            }
            const auto hid = heap.allocate(bytes);
            if (!hid) {
                return hid;
            }
            above.push_back({level[first].first_key, *hid});
        }
        level = std::move(above);
    }
    if (auto written = heap.overwrite(*header, header_bytes(key_size, data_size, levels, level.front().hid));
        !written) {
        return std::unexpected(written.error());
    }
    return header;
}

}  // namespace calyvex::calendar_engine::writers::pst
