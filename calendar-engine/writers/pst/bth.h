#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "calendar-engine/writers/pst/heap_on_node.h"

namespace calyvex::calendar_engine::writers::pst {

// One record of a BTH: its key (key_size bytes, little-endian) and its data (data_size bytes).
struct BthRecord {
    std::string key;
    std::string data;
};

// Builds a BTH in the heap over the records (sorted here by key, which must not repeat): leaf records packed into
// allocations of at most HeapBuilder::max_allocation, index levels above them as needed. Answers the id of the BTH
// header. No records gives a header with no root. `reserved_header`, when not 0, is an 8-byte allocation made
// earlier to hold the header, so that it can come before the values the records point to.
std::expected<Hid, std::string> build_bth(HeapBuilder& heap, std::uint8_t key_size, std::uint8_t data_size,
                                          std::vector<BthRecord> records, Hid reserved_header = 0);

}  // namespace calyvex::calendar_engine::writers::pst
