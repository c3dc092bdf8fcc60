#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace calyvex::calendar_engine::writers::pst {

// A heap id: an allocation's 1-based index in its page (bits 5-15) and the page's index (bits 16-31).
using Hid = std::uint32_t;

// What a heap holds, as its header names it.
enum class HeapClient : std::uint8_t {
    table_context = 0x7C,
    bth = 0xB5,
    property_context = 0xBC,
};

// A heap-on-node built in memory: allocations packed into pages of at most one block, each page ending with its
// page map. The first page starts with the heap header, pages 8, 136, 264 … with a fill-level bitmap header, the
// others with a page header.
class HeapBuilder {
  public:
    // The largest single allocation.
    static constexpr std::size_t max_allocation = 3580;

    explicit HeapBuilder(HeapClient client) : client_(client) {}

    // Stores the bytes (at most max_allocation) and answers their id.
    std::expected<Hid, std::string> allocate(std::string_view bytes);
    // The allocation the heap's user starts from (a BTH header, a table's header).
    void set_root(Hid root) { root_ = root; }
    // Replaces the bytes of an allocation with bytes of the same size (a header written before what it names).
    std::expected<void, std::string> overwrite(Hid hid, std::string_view bytes);

    // The pages, each ready to be one block of the node's data.
    std::vector<std::string> pages() const;
    // The bytes the pages will take.
    std::size_t size() const;

  private:
    struct Page {
        std::vector<std::string> items;
        std::size_t used = 0;  // header and items, without the page map
    };
    std::size_t header_size(std::size_t page_index) const;

    HeapClient client_;
    Hid root_ = 0;
    std::vector<Page> pages_;
};

}  // namespace calyvex::calendar_engine::writers::pst
