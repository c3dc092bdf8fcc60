/*
 * Packs allocations into heap pages of at most one block each and sends each finished page to the
 * NdbWriter. allocate() appends to the newest page, starting another when the bytes plus a page
 * map one entry larger would not fit. start_page() writes out the page being left, except page 0,
 * so only the first and newest pages stay in memory. overwrite() patches a held allocation in
 * place. write() flushes the held pages and asks the writer for a data tree over every page's
 * block, in page order.
 */
#include "calendar-engine/writers/pst/heap_on_node.h"

#include "calendar-engine/writers/pst/ndb_types.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::put_u16;
using platform::put_u32;
using platform::put_u8;

constexpr std::size_t FIRST_HEADER_SIZE = 12;
constexpr std::size_t BITMAP_HEADER_SIZE = 66;
constexpr std::size_t PAGE_HEADER_SIZE = 2;
constexpr std::size_t MAX_PAGE_ALLOCATIONS = 0x7FF;
constexpr std::size_t MAX_PAGES = 0x10000;

std::size_t page_map_size(std::size_t allocations) {
    // The map holds the allocation count, the free count, and one offset per allocation plus one
    // more marking where the last ends. For example, 3 allocations give 4 + 2 × 4 = 12 bytes.
    return 4 + 2 * (allocations + 1);
}

}  // namespace

std::size_t HeapBuilder::header_size(std::size_t page_index) const {
    if (page_index == 0) {
        return FIRST_HEADER_SIZE;
    }
    // Pages 8, 136, 264 and every 128th page after carry the 66-byte bitmap header; for page 136,
    // (136 − 8) % 128 is 0.
    return page_index >= 8 && (page_index - 8) % 128 == 0 ? BITMAP_HEADER_SIZE : PAGE_HEADER_SIZE;
}

std::expected<void, std::string> HeapBuilder::start_page() {
    // 0x10000 pages is as many as the 16 page-index bits of a Hid can name.
    if (pages_.size() >= MAX_PAGES) {
        return std::unexpected(std::string("A PST heap holds at most 65536 pages"));
    }
    // The page being left is complete; the first page stays until write().
    if (pages_.size() >= 2) {
        if (auto written = write_page(pages_.size() - 1); !written) {
            return written;
        }
    }
    pages_.push_back({{}, header_size(pages_.size()), 0, false});
    blocks_.emplace_back();
    return {};
}

std::expected<Hid, std::string> HeapBuilder::allocate(std::string_view bytes) {
    if (bytes.size() > max_allocation) {
        return std::unexpected(std::string("A PST heap allocation holds at most 3580 bytes"));
    }
    const auto fits = [&](const Page& page) {
        const std::size_t used = page.used + bytes.size();
        // The check counts the new allocation, the padding to an even map offset, and the map
        // grown by one entry. The count cap keeps the 1-based index within the 11 bits a Hid gives
        // it.
        return page.count < MAX_PAGE_ALLOCATIONS && used + (used % 2) + page_map_size(page.count + 1) <= max_block_data;
    };
    if (pages_.empty() || !fits(pages_.back())) {
        if (auto started = start_page(); !started) {
            return std::unexpected(started.error());
        }
    }
    Page& page = pages_.back();
    page.items.emplace_back(bytes);
    page.used += bytes.size();
    ++page.count;
    // The page index goes in bits 16 to 31 and the 1-based position in bits 5 to 15. The first
    // allocation of page 0 is 0x20, and the third of page 2 is 0x20000 | 0x60 = 0x20060.
    return static_cast<Hid>(((pages_.size() - 1) << 16) | (page.count << 5));
}

std::expected<void, std::string> HeapBuilder::overwrite(Hid hid, std::string_view bytes) {
    const std::size_t page_index = hid >> 16;
    const std::size_t item_index = (hid >> 5) & 0x7FF;
    // Only held pages can be patched, and only with bytes of the old size, because a different
    // size would shift every later offset in the page.
    if (page_index >= pages_.size() || pages_[page_index].written || item_index == 0 ||
        item_index > pages_[page_index].items.size() ||
        pages_[page_index].items[item_index - 1].size() != bytes.size()) {
        return std::unexpected(std::string("No PST heap allocation of that size has that id"));
    }
    pages_[page_index].items[item_index - 1] = std::string(bytes);
    return {};
}

std::string HeapBuilder::page_bytes(std::size_t index) const {
    const Page& source = pages_[index];
    // The page map starts at the first even offset after the items.
    const std::size_t map_at = source.used + source.used % 2;
    std::string page;
    put_u16(page, static_cast<std::uint16_t>(map_at));
    if (index == 0) {
        put_u8(page, 0xEC);
        put_u8(page, static_cast<std::uint8_t>(client_));
        put_u32(page, root_);
        put_u32(page, 0);  // fill levels: no space is reused, so none are tracked
    } else if (header_size(index) == BITMAP_HEADER_SIZE) {
        page.append(64, '\0');
    }
    std::vector<std::uint16_t> starts;
    for (const auto& item : source.items) {
        starts.push_back(static_cast<std::uint16_t>(page.size()));
        page += item;
    }
    // One offset past the last item marks where it ends, so each allocation's size is the
    // difference between two neighbouring offsets.
    starts.push_back(static_cast<std::uint16_t>(page.size()));
    page.resize(map_at, '\0');
    put_u16(page, static_cast<std::uint16_t>(source.items.size()));
    put_u16(page, 0);
    for (const std::uint16_t start : starts) {
        put_u16(page, start);
    }
    return page;
}

std::expected<void, std::string> HeapBuilder::write_page(std::size_t index) {
    const std::string bytes = page_bytes(index);
    const auto bid = writer_.write_block(bytes);
    if (!bid) {
        return std::unexpected(bid.error());
    }
    blocks_[index] = {*bid, static_cast<std::uint32_t>(bytes.size())};
    pages_[index].written = true;
    // Assigning from {} would keep the vector's capacity; a fresh one gives the memory back.
    pages_[index].items = std::vector<std::string>();
    return {};
}

std::expected<Bid, std::string> HeapBuilder::write() {
    // An empty heap still has its header and an empty page map.
    if (pages_.empty()) {
        pages_.push_back({{}, FIRST_HEADER_SIZE, 0, false});
        blocks_.emplace_back();
    }
    for (std::size_t index = 0; index < pages_.size(); ++index) {
        if (!pages_[index].written) {
            if (auto written = write_page(index); !written) {
                return std::unexpected(written.error());
            }
        }
    }
    // Blocks are listed in page order, so a page's position in the data tree matches the page
    // index inside each Hid.
    return writer_.write_data_tree(blocks_);
}

std::size_t HeapBuilder::held_bytes() const {
    std::size_t total = 0;
    for (const auto& page : pages_) {
        if (!page.written) {
            total += page.used + page.used % 2 + page_map_size(page.count);
        }
    }
    // With no pages yet, write() would still produce a header and an empty map: 12 + 6 bytes.
    return pages_.empty() ? FIRST_HEADER_SIZE + page_map_size(0) : total;
}

}  // namespace calyvex::calendar_engine::writers::pst
