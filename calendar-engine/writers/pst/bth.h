// The B-tree on heap of the LTP layer, built as its records come.

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/writers/pst/heap_on_node.h"

namespace calyvex::calendar_engine::writers::pst {

// One record of a BTH: its key (key_size bytes, little-endian) and its data (data_size bytes).
struct BthRecord {
    std::string key;
    std::string data;
};

// A BTH built as its records come, in rising key order: leaf records are packed into allocations of at most
// HeapBuilder::max_allocation as each fills, and the index levels above them and the header are allocated at
// finish(). Memory holds one leaf and one entry per leaf.
class BthWriter {
  public:
    // `reserved_header`, when not 0, is an 8-byte allocation made earlier to hold the header, so that it can come
    // before what the records point to; else the header is allocated with the first record, or at finish().
    BthWriter(HeapBuilder& heap, std::uint8_t key_size, std::uint8_t data_size, Hid reserved_header = 0)
        : heap_(heap), key_size_(key_size), data_size_(data_size), header_(reserved_header) {}

    // Allocates the header now, when it is neither reserved nor allocated yet: a user that overwrites the header
    // later keeps it in the heap's first page this way.
    std::expected<void, std::string> start();
    // Fails on a key or data of the wrong size, and on a key not above the last one.
    std::expected<void, std::string> add(std::string_view key, std::string_view data);
    // Writes the last leaf, the index levels and the header; answers the header's id. No records gives a header with
    // no root.
    std::expected<Hid, std::string> finish();
    // A bound on the heap bytes finish() still allocates.
    std::size_t estimated_finish_bytes() const;

  private:
    struct Node {
        std::uint64_t first_key;
        Hid hid;
    };
    std::expected<void, std::string> write_leaf();

    HeapBuilder& heap_;
    std::uint8_t key_size_;
    std::uint8_t data_size_;
    Hid header_;
    std::uint64_t records_ = 0;
    std::uint64_t last_key_ = 0;
    std::string leaf_;
    std::uint64_t leaf_first_key_ = 0;
    std::vector<Node> leaves_;
};

// Builds a BTH in the heap over the records in any order (sorted here by key, which must not repeat). Answers the id
// of the BTH header.
std::expected<Hid, std::string> build_bth(HeapBuilder& heap, std::uint8_t key_size, std::uint8_t data_size,
                                          std::vector<BthRecord> records, Hid reserved_header = 0);

}  // namespace calyvex::calendar_engine::writers::pst
