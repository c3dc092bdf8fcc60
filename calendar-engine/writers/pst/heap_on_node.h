// The heap on node of the LTP layer: allocations packed into pages.

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/writers/pst/ndb_writer.h"

namespace calyvex::calendar_engine::writers::pst {

// A heap id: an allocation's 1-based index in its page (bits 5-15) and the page's index (bits 16-31).
using Hid = std::uint32_t;

// What a heap holds, as its header names it.
enum class HeapClient : std::uint8_t {
    table_context = 0x7C,
    bth = 0xB5,
    property_context = 0xBC,
};

// A heap-on-node, the data of one node: allocations packed into pages of at most one block, each page ending with
// its page map. The first page starts with the heap header, pages 8, 136, 264 … with a fill-level bitmap header, the
// others with a page header. A heap of any size costs two pages of memory: each page but the first goes to the file
// as soon as the next one begins, and the first, which holds what the heap's user fills in last, goes at write().
class HeapBuilder {
  public:
    // The largest single allocation.
    static constexpr std::size_t max_allocation = 3580;

    HeapBuilder(NdbWriter& writer, HeapClient client) : writer_(writer), client_(client) {}

    // Stores the bytes (at most max_allocation) and answers their id. Fails when the page it fills cannot be written.
    std::expected<Hid, std::string> allocate(std::string_view bytes);
    // The allocation the heap's user starts from (a BTH header, a table's header).
    void set_root(Hid root) { root_ = root; }
    // Replaces the bytes of an allocation with bytes of the same size (a header written before what it names); only
    // the first page and the page being filled are still at hand.
    std::expected<void, std::string> overwrite(Hid hid, std::string_view bytes);

    // Writes the pages still at hand and the data tree over every page; answers the node's data. Nothing may be
    // allocated after.
    std::expected<Bid, std::string> write();
    // The bytes of the pages still at hand, and how many pages the heap has.
    std::size_t held_bytes() const;
    std::size_t page_count() const { return pages_.size(); }

  private:
    struct Page {
        std::vector<std::string> items;
        std::size_t used = 0;  // header and items, without the page map
        std::size_t count = 0;
        bool written = false;
    };
    std::size_t header_size(std::size_t page_index) const;
    std::string page_bytes(std::size_t page_index) const;
    std::expected<void, std::string> write_page(std::size_t page_index);
    std::expected<void, std::string> start_page();

    NdbWriter& writer_;
    HeapClient client_;
    Hid root_ = 0;
    std::vector<Page> pages_;
    std::vector<BlockRef> blocks_;  // per page, once written
};

}  // namespace calyvex::calendar_engine::writers::pst
