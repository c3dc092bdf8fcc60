/*
 * Lays out the node database of a Unicode personal-folders file on a sink, growing from an end
 * offset that only moves forward. Space is handed out in 253 952-byte ranges whose first one or
 * two pages are kept for the allocation map and page map, and a bit per 64 bytes records what is
 * in use. Every block written queues its block B-tree entry, and these entries go out eight leaf
 * pages at a time, while nodes are held in memory in id order. finish() writes the remaining
 * leaves, the upper B-tree levels, the maps and then the header at offset 0, after which
 * allocate() refuses. DataStream cuts a byte stream into full blocks and joins them through
 * write_data_tree().
 */
#include "calendar-engine/writers/pst/ndb_writer.h"

#include <algorithm>
#include <bit>
#include <span>
#include <utility>

#include "calendar-engine/writers/pst/crc.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::put_u16;
using platform::put_u32;
using platform::put_u64;
using platform::put_u8;
using platform::set_le;

// The header and the reserved space before the first allocation map.
constexpr std::uint64_t FIRST_MAP_OFFSET = 0x4400;
// Each allocation map page covers 496 bytes of bits, one per 64 bytes: 253 952 bytes, itself included.
constexpr std::uint64_t MAP_RANGE = 496 * 8 * 64;
// A page map follows the allocation map of every eighth range.
constexpr std::uint64_t RANGES_PER_PAGE_MAP = 8;
// 512 less the 16-byte page trailer, so 496 bytes; an allocation map's bits fill exactly this
// body.
constexpr std::size_t PAGE_BODY_SIZE = page_size - 16;
// 496 less the eight bytes of counts, sizes, level and padding that bt_page_body() appends after
// the entries.
constexpr std::size_t BT_ENTRIES_SIZE = 488;

constexpr std::uint8_t PTYPE_BBT = 0x80;
constexpr std::uint8_t PTYPE_NBT = 0x81;
constexpr std::uint8_t PTYPE_PMAP = 0x83;
constexpr std::uint8_t PTYPE_AMAP = 0x84;

constexpr std::size_t BBT_ENTRY_SIZE = 24;
constexpr std::size_t NBT_ENTRY_SIZE = 32;
constexpr std::size_t INDEX_ENTRY_SIZE = 24;
// 488 / 24 gives 20 entries to a block B-tree leaf, and 488 / 32 gives 15 to a node B-tree leaf,
// with 8 bytes left over.
constexpr std::size_t BBT_ENTRIES_PER_PAGE = BT_ENTRIES_SIZE / BBT_ENTRY_SIZE;
constexpr std::size_t NBT_ENTRIES_PER_PAGE = BT_ENTRIES_SIZE / NBT_ENTRY_SIZE;
// B-tree leaves are written this many pages at a time: the block B-tree's as their blocks come.
constexpr std::size_t LEAVES_AT_ONCE = 8;
// The most bids an XBLOCK or XXBLOCK holds, and subnode entries an SLBLOCK or SIBLOCK holds.
constexpr std::size_t MAX_TREE_BIDS = (max_block_data - 8) / 8;
// The 8 bytes taken off first are the tree block's own header, so an XBLOCK holds 8168 / 8 = 1021
// bids, an SLBLOCK 8168 / 24 = 340 entries and an SIBLOCK 8168 / 16 = 510.
constexpr std::size_t MAX_LEAF_SUBNODES = (max_block_data - 8) / 24;
constexpr std::size_t MAX_INDEX_SUBNODES = (max_block_data - 8) / 16;

// Rounds up to a multiple of alignment, which must not be zero: align_up(100, 64) = 128, while
// align_up(128, 64) stays 128.
constexpr std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The signature of a block or B-tree page, from its place and its id.
std::uint16_t signature(std::uint64_t offset, Bid bid) {
    // Folds the 64-bit mix of place and id into 16 bits, so the same block written at another
    // offset gets another signature.
    const std::uint64_t mixed = offset ^ bid;
    return static_cast<std::uint16_t>((mixed >> 16) ^ mixed);
}

// Ranges start back to back from 0x4400: range 1 starts at 0x4400 + 253 952 = 271 360.
std::uint64_t map_offset(std::uint64_t range) {
    return FIRST_MAP_OFFSET + range * MAP_RANGE;
}
// Ranges 0, 8, 16 and so on hold an allocation map and a page map, 1024 bytes; every other range
// holds only its 512-byte allocation map.
std::uint64_t reserved_in_range(std::uint64_t range) {
    return range % RANGES_PER_PAGE_MAP == 0 ? 2 * page_size : page_size;
}

}  // namespace

// Range 0's map pages are marked used at once, so the first allocation starts at 0x4400 + 1024 =
// 0x4800; the header below 0x4400 is never tracked.
NdbWriter::NdbWriter(PstSink& sink) : sink_(sink), end_(FIRST_MAP_OFFSET) {
    allocation_.emplace_back();
    mark_allocated(map_offset(0), reserved_in_range(0));
    end_ = map_offset(0) + reserved_in_range(0);
}

// Marks every 64-byte unit the span touches, a partly covered unit included; offset must be at or
// past 0x4400 and its range must already be in allocation_. A zero size at an aligned offset marks
// nothing.
void NdbWriter::mark_allocated(std::uint64_t offset, std::uint64_t size) {
    for (std::uint64_t unit = offset / 64; unit < (offset + size + 63) / 64; ++unit) {
        const std::uint64_t relative = unit * 64 - FIRST_MAP_OFFSET;
        const std::uint64_t range = relative / MAP_RANGE;
        const std::uint64_t bit = (relative % MAP_RANGE) / 64;
        // Bits run from the high bit down: unit 0 of a range is 0x80 of byte 0 and unit 9 is 0x40
        // of byte 1.
        allocation_[range][bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    }
}

std::expected<std::uint64_t, std::string> NdbWriter::allocate(std::uint64_t size, std::uint64_t alignment) {
    if (finished_) {
        return std::unexpected(std::string("The PST file is finished already"));
    }
    // Space is only appended: gaps left by alignment stay unmarked and are never handed out later.
    std::uint64_t offset = align_up(end_, alignment);
    for (;;) {
        const std::uint64_t range = (offset - FIRST_MAP_OFFSET) / MAP_RANGE;
        // A candidate is at most one range past the last known one, because end_ lies in the last
        // range and a move below goes only to the next range's start.
        if (range >= allocation_.size()) {
            // Entering a new range: its map pages take its first bytes.
            allocation_.emplace_back();
            mark_allocated(map_offset(range), reserved_in_range(range));
        }
        const std::uint64_t usable = map_offset(range) + reserved_in_range(range);
        // A candidate inside the map pages is pushed past them; for range 1 that is from 271 360
        // to 271 872 before alignment.
        if (offset < usable) {
            offset = align_up(usable, alignment);
            continue;
        }
        // Allocations never straddle two ranges: one that would is moved to the next range's
        // start, and the next pass then steps past that range's maps.
        if (offset + size > map_offset(range + 1)) {
            offset = map_offset(range + 1);
            continue;
        }
        break;
    }
    mark_allocated(offset, size);
    // end_ is the end of the newest allocation, which finish() later records in the header as the
    // file's end.
    end_ = offset + size;
    return offset;
}

namespace {

// Pads data so that data plus the 16-byte trailer is a multiple of 64, then appends the trailer of
// data size, signature, CRC of the unpadded data, and id: 100 bytes of data give 108 of padding
// and a 128-byte block.
std::string block_bytes(std::string_view data, std::uint64_t offset, Bid bid) {
    std::string out(data);
    out.resize(align_up(data.size() + block_trailer_size, block_alignment) - block_trailer_size, '\0');
    put_u16(out, static_cast<std::uint16_t>(data.size()));
    put_u16(out, signature(offset, bid));
    put_u32(out, pst_crc(data));
    put_u64(out, bid);
    return out;
}

}  // namespace

std::expected<Bid, std::string> NdbWriter::write_block(std::string_view data) {
    // Only this path checks the size; internal blocks rely on their callers' entry limits to stay
    // within one block.
    if (data.size() > max_block_data) {
        return std::unexpected(std::string("A PST block holds at most 8176 bytes"));
    }
    return write_block_with_id(data, next_block_);
}

std::expected<Bid, std::string> NdbWriter::write_internal_block(std::string_view data) {
    // Bit 1 marks the block as internal; it shares the counter of data blocks, so the two kinds
    // never repeat an id.
    return write_block_with_id(data, next_block_ | 2);
}

std::expected<Bid, std::string> NdbWriter::write_block_with_id(std::string_view data, Bid bid) {
    const auto offset = allocate(align_up(data.size() + block_trailer_size, block_alignment), block_alignment);
    if (!offset) {
        return std::unexpected(offset.error());
    }
    if (auto wrote = sink_.write_at(*offset, block_bytes(data, *offset, bid)); !wrote) {
        return std::unexpected(wrote.error());
    }
    // The counter moves only after the write succeeded, so a failed write does not use up an id.
    next_block_ += 4;
    pending_blocks_.push_back({bid, *offset, static_cast<std::uint16_t>(data.size())});
    // 8 leaves of 20 entries: the 160th queued block flushes a full run of leaf pages before
    // returning its id.
    if (pending_blocks_.size() == LEAVES_AT_ONCE * BBT_ENTRIES_PER_PAGE) {
        if (auto leaves = write_bbt_leaves(); !leaves) {
            return std::unexpected(leaves.error());
        }
    }
    return bid;
}

std::expected<Bid, std::string> NdbWriter::write_data(std::string_view data) {
    DataStream stream(*this);
    if (auto appended = stream.append(data); !appended) {
        return std::unexpected(appended.error());
    }
    return stream.finish();
}

// No leaves writes one empty block, and one leaf is itself the node's data with no tree above it;
// the 4 GiB check keeps the 32-bit byte totals in the tree blocks exact.
std::expected<Bid, std::string> NdbWriter::write_data_tree(const std::vector<BlockRef>& leaves) {
    if (leaves.empty()) {
        return write_block({});
    }
    if (leaves.size() == 1) {
        return leaves.front().bid;
    }
    std::uint64_t total_bytes = 0;
    for (const auto& leaf : leaves) {
        total_bytes += leaf.size;
    }
    if (total_bytes > 0xFFFFFFFFull || leaves.size() > MAX_TREE_BIDS * MAX_TREE_BIDS) {
        return std::unexpected(std::string("A PST node holds at most 4 GiB of data"));
    }
    // An XBLOCK (level 1) over data blocks, or an XXBLOCK (level 2) over XBLOCKs.
    const auto tree_block = [this](std::uint8_t level, std::span<const BlockRef> children,
                                   std::uint64_t bytes) -> std::expected<Bid, std::string> {
        // Header of type 1, level, child count and total bytes under this block, 8 bytes in all,
        // followed by one 8-byte bid per child.
        std::string body;
        put_u8(body, 0x01);
        put_u8(body, level);
        put_u16(body, static_cast<std::uint16_t>(children.size()));
        put_u32(body, static_cast<std::uint32_t>(bytes));
        for (const auto& child : children) {
            put_u64(body, child.bid);
        }
        return write_internal_block(body);
    };
    if (leaves.size() <= MAX_TREE_BIDS) {
        return tree_block(1, leaves, total_bytes);
    }
    // More than 1021 leaves are cut into groups of 1021: 2500 leaves give XBLOCKs of 1021, 1021
    // and 458 under one XXBLOCK of total_bytes.
    std::vector<BlockRef> middles;
    for (std::size_t first = 0; first < leaves.size(); first += MAX_TREE_BIDS) {
        const auto group =
            std::span<const BlockRef>(leaves).subspan(first, std::min(MAX_TREE_BIDS, leaves.size() - first));
        std::uint64_t bytes = 0;
        for (const auto& leaf : group) {
            bytes += leaf.size;
        }
        const auto middle = tree_block(1, group, bytes);
        if (!middle) {
            return middle;
        }
        middles.push_back({*middle, static_cast<std::uint32_t>(bytes)});
    }
    return tree_block(2, middles, total_bytes);
}

// Entries come by value, so the sort by nid does not reach the caller; none gives bid 0, and a
// repeated nid fails before any block is written.
std::expected<Bid, std::string> NdbWriter::write_subnodes(std::vector<SubnodeEntry> entries) {
    if (entries.empty()) {
        return Bid{0};
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.nid < b.nid; });
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].nid == entries[i - 1].nid) {
            return std::unexpected(std::string("A PST subnode id repeats"));
        }
    }
    // Two levels at most: 340 entries per leaf and 510 leaves under one index block.
    if (entries.size() > MAX_LEAF_SUBNODES * MAX_INDEX_SUBNODES) {
        return std::unexpected(std::string("A PST node holds too many subnodes"));
    }
    // SLBLOCK of type 2, level 0, count and four padding bytes, then 24 bytes per entry: nid, data
    // bid, subnode bid.
    const auto leaf_block = [this](std::span<const SubnodeEntry> group) {
        std::string body;
        put_u8(body, 0x02);
        put_u8(body, 0);
        put_u16(body, static_cast<std::uint16_t>(group.size()));
        put_u32(body, 0);
        for (const auto& entry : group) {
            put_u64(body, entry.nid);
            put_u64(body, entry.data);
            put_u64(body, entry.subnodes);
        }
        return write_internal_block(body);
    };
    if (entries.size() <= MAX_LEAF_SUBNODES) {
        return leaf_block(entries);
    }
    // SIBLOCK at level 1, one 16-byte entry per leaf: its first nid and its bid; entries are
    // sorted, so each leaf's first nid orders the leaves.
    std::string index;
    put_u8(index, 0x02);
    put_u8(index, 1);
    // The leaf count rounds up: 700 entries give 3 leaves of 340, 340 and 20.
    put_u16(index, static_cast<std::uint16_t>((entries.size() + MAX_LEAF_SUBNODES - 1) / MAX_LEAF_SUBNODES));
    put_u32(index, 0);
    for (std::size_t first = 0; first < entries.size(); first += MAX_LEAF_SUBNODES) {
        const std::size_t count = std::min(MAX_LEAF_SUBNODES, entries.size() - first);
        const auto leaf = leaf_block(std::span<const SubnodeEntry>(entries).subspan(first, count));
        if (!leaf) {
            return leaf;
        }
        put_u64(index, entries[first].nid);
        put_u64(index, *leaf);
    }
    return write_internal_block(index);
}

// An id above the last in-order one is appended with no search, since nodes_ stays ascending; any
// other id is checked against both lists and set aside for the merge in write_nbt_leaves().
std::expected<void, std::string> NdbWriter::add_node(Nid nid, NodeParts parts, Nid parent) {
    const NodeEntry entry{nid, parent, parts.data, parts.subnodes};
    // A late id is always below nodes_.back() when added, and back() only grows, so the fast path
    // can never repeat a late id.
    if (nodes_.empty() || nid > nodes_.back().nid) {
        nodes_.push_back(entry);
        return {};
    }
    if (has_node(nid)) {
        return std::unexpected(std::string("A PST node id repeats"));
    }
    late_nodes_.push_back(entry);
    late_ids_.insert(nid);
    return {};
}

bool NdbWriter::has_node(Nid nid) const {
    // Binary search is valid because only ids larger than the last are appended to nodes_.
    const auto it = std::lower_bound(nodes_.begin(), nodes_.end(), nid,
                                     [](const NodeEntry& entry, Nid key) { return entry.nid < key; });
    return (it != nodes_.end() && it->nid == nid) || late_ids_.contains(nid);
}

// For 20 000 bytes: 3 blocks, two full ones of 8192 and a last of 3648 + 16 rounded to 3712, so 20
// 096; the XBLOCK adds 64 + 24 + 2, 20 186; the B-tree share adds ceil(3 × 9 × 512 / 160) = 87,
// giving 20 273.
std::uint64_t NdbWriter::estimated_bytes_for_data(std::uint64_t data_bytes) {
    const std::uint64_t blocks = std::max<std::uint64_t>(1, (data_bytes + max_block_data - 1) / max_block_data);
    std::uint64_t bytes = blocks * align_up(max_block_data + block_trailer_size, block_alignment);
    if (blocks == 1) {
        // A single block needs no XBLOCK above it, so only its own rounded size counts.
        bytes = align_up(data_bytes + block_trailer_size, block_alignment);
    } else {
        bytes -= align_up(max_block_data + block_trailer_size, block_alignment) -
                 align_up(data_bytes - (blocks - 1) * max_block_data + block_trailer_size, block_alignment);
        bytes += align_up(8 + 8 * blocks + block_trailer_size, block_alignment) + BBT_ENTRY_SIZE + 2;
    }
    // Each block's entry in a leaf page of the block B-tree, twenty to a page, and its share of the alignment of the
    // pages written together.
    constexpr std::uint64_t run_entries = BBT_ENTRIES_PER_PAGE * LEAVES_AT_ONCE;
    // Each run of 160 entries is charged its eight leaf pages plus one more for page alignment,
    // spread evenly over the blocks.
    return bytes + (blocks * (LEAVES_AT_ONCE + 1) * page_size + run_entries - 1) / run_entries;
}

std::uint64_t NdbWriter::estimated_finish_bytes() const {
    // Counts index pages over a level of leaves at 20 per page up to one root: 45 leaves give 3,
    // then 1, four pages; a single leaf gives none.
    const auto pages_above = [](std::uint64_t leaves) {
        std::uint64_t pages = 0;
        while (leaves > 1) {
            leaves = (leaves + 19) / 20;
            pages += leaves;
        }
        return pages;
    };
    // Pending entries need leaf pages still to be written; leaves written already count only
    // toward the index levels above them.
    const std::uint64_t pending_bbt_leaves = (pending_blocks_.size() + BBT_ENTRIES_PER_PAGE - 1) / BBT_ENTRIES_PER_PAGE;
    // At least one leaf, because finish() writes an empty block B-tree leaf when there are no
    // blocks.
    const std::uint64_t bbt_leaves = std::max<std::uint64_t>(1, bbt_leaves_.size() + pending_bbt_leaves);
    const std::uint64_t nodes = nodes_.size() + late_nodes_.size();
    const std::uint64_t nbt_leaves =
        std::max<std::uint64_t>(1, (nodes + NBT_ENTRIES_PER_PAGE - 1) / NBT_ENTRIES_PER_PAGE);
    // Leaves go in runs of pages, each aligned to a page.
    const std::uint64_t alignment = 1 + nbt_leaves / LEAVES_AT_ONCE + 1;
    const std::uint64_t pages =
        pending_bbt_leaves + pages_above(bbt_leaves) + nbt_leaves + pages_above(nbt_leaves) + alignment;
    return pages * page_size + page_size;
}

std::expected<void, std::string> NdbWriter::write_page(std::uint64_t offset, std::string body, std::uint8_t page_type,
                                                       Bid bid) {
    // The CRC covers the padded 496-byte body alone, taken before the trailer is appended, and the
    // page ends at 512 bytes.
    body.resize(PAGE_BODY_SIZE, '\0');
    const bool is_map = page_type == PTYPE_AMAP || page_type == PTYPE_PMAP;
    const std::uint32_t crc = pst_crc(body);
    put_u8(body, page_type);
    put_u8(body, page_type);
    // Map pages carry no signature; every other page gets one from its offset and id.
    put_u16(body, is_map ? 0 : signature(offset, bid));
    put_u32(body, crc);
    put_u64(body, bid);
    return sink_.write_at(offset, body);
}

namespace {

// Pads entries to 488 bytes, then appends entry count, most entries per page, entry size, level
// and four zero bytes, 496 bytes in all; leaves are level 0.
std::string bt_page_body(const std::string& entries, std::size_t count, std::size_t entry_size, std::uint8_t level) {
    std::string body = entries;
    body.resize(BT_ENTRIES_SIZE, '\0');
    put_u8(body, static_cast<std::uint8_t>(count));
    put_u8(body, static_cast<std::uint8_t>(BT_ENTRIES_SIZE / entry_size));
    put_u8(body, static_cast<std::uint8_t>(entry_size));
    put_u8(body, level);
    put_u32(body, 0);
    return body;
}

}  // namespace

std::expected<void, std::string> NdbWriter::write_leaf_run(std::size_t count, std::size_t entry_size,
                                                           std::uint8_t page_type, const LeafEncoder& encode,
                                                           std::vector<PageRef>& leaves) {
    // The pages go side by side, so that one alignment to a page serves them all; a run stays far below the range of
    // one allocation map.
    const std::size_t per_page = BT_ENTRIES_SIZE / entry_size;
    // A count of zero still gives one page, holding no entries.
    const std::size_t pages = std::max<std::size_t>(1, (count + per_page - 1) / per_page);
    // One allocation for the whole run, so the pages sit side by side and only the run's start is
    // aligned to a page.
    const auto offset = allocate(pages * page_size, page_size);
    if (!offset) {
        return std::unexpected(offset.error());
    }
    for (std::size_t page = 0; page < pages; ++page) {
        const std::size_t first = page * per_page;
        const std::size_t in_page = std::min(per_page, count - first);
        std::string entries;
        std::uint64_t first_key = 0;
        for (std::size_t i = first; i < first + in_page; ++i) {
            // encode appends one entry and returns its key; the page keeps the key of its first
            // entry for the level above.
            const std::uint64_t key = encode(i, entries);
            first_key = i == first ? key : first_key;
        }
        const std::uint64_t page_offset = *offset + page * page_size;
        const Bid bid = take_page_id();
        if (auto wrote = write_page(page_offset, bt_page_body(entries, in_page, entry_size, 0), page_type, bid);
            !wrote) {
            return wrote;
        }
        // Leaves are appended to the caller's vector, so the block B-tree's runs gather in
        // bbt_leaves_ across every flush.
        leaves.push_back({first_key, bid, page_offset});
    }
    return {};
}

std::expected<void, std::string> NdbWriter::write_bbt_leaves() {
    const auto encode = [this](std::size_t i, std::string& out) {
        const BlockEntry& block = pending_blocks_[i];
        put_u64(out, block.bid);
        put_u64(out, block.offset);
        put_u16(out, block.size);
        // Entry layout: bid, offset, data size, reference count, four padding bytes, 24 bytes in
        // all.
        put_u16(out, 2);  // the reference count
        put_u32(out, 0);
        return block.bid;
    };
    if (auto written = write_leaf_run(pending_blocks_.size(), BBT_ENTRY_SIZE, PTYPE_BBT, encode, bbt_leaves_);
        !written) {
        return written;
    }
    // Cleared only after the run is written; on failure the entries stay queued.
    pending_blocks_.clear();
    return {};
}

std::expected<std::vector<NdbWriter::PageRef>, std::string> NdbWriter::write_nbt_leaves() {
    // The late nodes join the rising ones in their places.
    const auto by_nid = [](const NodeEntry& a, const NodeEntry& b) { return a.nid < b.nid; };
    std::sort(late_nodes_.begin(), late_nodes_.end(), by_nid);
    const auto middle = static_cast<std::ptrdiff_t>(nodes_.size());
    nodes_.insert(nodes_.end(), late_nodes_.begin(), late_nodes_.end());
    // inplace_merge needs both halves in order: nodes_ is ascending by construction and the late
    // ones were just sorted.
    std::inplace_merge(nodes_.begin(), nodes_.begin() + middle, nodes_.end(), by_nid);
    late_nodes_.clear();
    // late_ids_ is emptied too, so has_node() now finds every node by the binary search alone.
    late_ids_.clear();

    std::vector<PageRef> leaves;
    constexpr std::size_t run = LEAVES_AT_ONCE * NBT_ENTRIES_PER_PAGE;
    std::size_t first = 0;
    // Nodes go out in runs of 120, eight pages of 15: 300 nodes give runs of 120, 120 and 60,
    // twenty leaves; no nodes still give one empty leaf through the do loop.
    do {
        // i counts from the start of this run, so first, captured by reference, turns it into the
        // node's place in nodes_.
        const auto encode = [&](std::size_t i, std::string& out) {
            const NodeEntry& node = nodes_[first + i];
            put_u64(out, node.nid);
            put_u64(out, node.data);
            put_u64(out, node.subnodes);
            put_u32(out, node.parent);
            put_u32(out, 0);
            return std::uint64_t{node.nid};
        };
        const std::size_t count = std::min(run, nodes_.size() - first);
        if (auto written = write_leaf_run(count, NBT_ENTRY_SIZE, PTYPE_NBT, encode, leaves); !written) {
            return std::unexpected(written.error());
        }
        first += count;
    } while (first < nodes_.size());
    return leaves;
}

// Builds index levels of 20 entries per page, each entry a first key, bid and offset, until one
// page remains; depth counts up from 1 just above the leaves. A single leaf is itself the root.
std::expected<NdbWriter::PageRef, std::string> NdbWriter::write_upper_levels(std::vector<PageRef> level,
                                                                             std::uint8_t page_type) {
    const std::size_t per_page = BT_ENTRIES_SIZE / INDEX_ENTRY_SIZE;
    std::uint8_t depth = 0;
    while (level.size() > 1) {
        ++depth;
        std::vector<PageRef> above;
        for (std::size_t first = 0; first < level.size(); first += per_page) {
            const std::size_t count = std::min(per_page, level.size() - first);
            std::string entries;
            for (std::size_t i = first; i < first + count; ++i) {
                put_u64(entries, level[i].first_key);
                put_u64(entries, level[i].bid);
                put_u64(entries, level[i].offset);
            }
            // Unlike leaves, each index page gets its own page-aligned allocation.
            const auto offset = allocate(page_size, page_size);
            if (!offset) {
                return std::unexpected(offset.error());
            }
            const Bid bid = take_page_id();
            if (auto wrote = write_page(*offset, bt_page_body(entries, count, INDEX_ENTRY_SIZE, depth), page_type, bid);
                !wrote) {
                return std::unexpected(wrote.error());
            }
            above.push_back({level[first].first_key, bid, *offset});
        }
        level = std::move(above);
    }
    return level.front();
}

std::expected<void, std::string> NdbWriter::write_maps() {
    for (std::uint64_t range = 0; range < allocation_.size(); ++range) {
        const auto& bits = allocation_[range];
        // Written after every allocation, so the bits are final; each map's id is its own offset.
        const std::string amap(reinterpret_cast<const char*>(bits.data()), bits.size());
        if (auto wrote = write_page(map_offset(range), amap, PTYPE_AMAP, map_offset(range)); !wrote) {
            return wrote;
        }
        if (range % RANGES_PER_PAGE_MAP == 0) {
            // Page maps are no longer read; they say every page is in use, as the format asks.
            const std::uint64_t offset = map_offset(range) + page_size;
            if (auto wrote = write_page(offset, std::string(PAGE_BODY_SIZE, '\xFF'), PTYPE_PMAP, offset); !wrote) {
                return wrote;
            }
        }
    }
    return {};
}

// Order matters: block leaves first, then node leaves, then the index levels; maps follow every
// allocation, and the header comes last because it needs both roots, end_ and the id counters.
std::expected<void, std::string> NdbWriter::finish() {
    if (finished_) {
        return std::unexpected(std::string("The PST file is finished already"));
    }
    // A file without blocks still has one, empty, leaf page.
    if (!pending_blocks_.empty() || bbt_leaves_.empty()) {
        if (auto leaves = write_bbt_leaves(); !leaves) {
            return leaves;
        }
    }
    auto nbt_leaves = write_nbt_leaves();
    if (!nbt_leaves) {
        return std::unexpected(nbt_leaves.error());
    }
    // std::exchange hands the leaves over and leaves bbt_leaves_ empty.
    const auto bbt_root = write_upper_levels(std::exchange(bbt_leaves_, {}), PTYPE_BBT);
    if (!bbt_root) {
        return std::unexpected(bbt_root.error());
    }
    const auto nbt_root = write_upper_levels(std::move(*nbt_leaves), PTYPE_NBT);
    if (!nbt_root) {
        return std::unexpected(nbt_root.error());
    }
    if (auto maps = write_maps(); !maps) {
        return maps;
    }
    if (auto header = write_header(*nbt_root, *bbt_root); !header) {
        return header;
    }
    // Set only when every step succeeded; from then on allocate() refuses any further space.
    finished_ = true;
    return {};
}

std::expected<void, std::string> NdbWriter::write_header(const PageRef& nbt_root, const PageRef& bbt_root) {
    // Each clear bit counts 64 free bytes in every range, those after end_ in the last range as
    // well.
    std::uint64_t free_bytes = 0;
    for (const auto& bits : allocation_) {
        for (const std::uint8_t byte : bits) {
            free_bytes += 64 * static_cast<std::uint64_t>(8 - std::popcount(byte));
        }
    }
    // The next free index of each node type, past every index in use and never below the format's floor.
    std::uint32_t next_index[32];
    // Every type starts at index 0x400; a node of index 0x500 raises its type to 0x501, and only
    // the highest index counts.
    std::fill(std::begin(next_index), std::end(next_index), 0x400u);
    for (const auto& node : nodes_) {
        auto& next = next_index[static_cast<std::size_t>(nid_type(node.nid))];
        next = std::max(next, nid_index(node.nid) + 1);
    }

    std::string header = "!BDN";
    put_u32(header, 0);       // partial CRC, below
    put_u16(header, 0x4D53);  // client magic "SM"
    put_u16(header, 23);      // Unicode
    put_u16(header, 19);      // client version
    put_u8(header, 0x01);     // platform created
    put_u8(header, 0x01);     // platform accessed
    put_u32(header, 0);
    put_u32(header, 0);
    put_u64(header, 0);  // unused bid
    put_u64(header, next_page_);
    put_u32(header, static_cast<std::uint32_t>(nodes_.size()));  // the change counter, from the content alone
    for (std::size_t type = 0; type < 32; ++type) {
        // Thirty-two slots, one per type value, each the nid the next node of that type would
        // take.
        put_u32(header, make_nid(static_cast<NidType>(type), next_index[type]));
    }
    put_u64(header, 0);
    // The root: where the file ends, the last allocation map, the free space, the two B-trees.
    put_u32(header, 0);
    put_u64(header, end_);
    put_u64(header, map_offset(allocation_.size() - 1));
    put_u64(header, free_bytes);
    put_u64(header, 0);
    put_u64(header, nbt_root.bid);
    put_u64(header, nbt_root.offset);
    put_u64(header, bbt_root.bid);
    put_u64(header, bbt_root.offset);
    put_u8(header, 0x02);  // the allocation maps are valid
    put_u8(header, 0);
    put_u16(header, 0);
    put_u32(header, 0);
    header.append(128, '\xFF');  // the retired free maps
    header.append(128, '\xFF');
    put_u8(header, 0x80);
    put_u8(header, 0x00);  // no encoding of the data blocks
    put_u16(header, 0);
    put_u64(header, next_block_);
    put_u32(header, 0);  // full CRC, below
    // The header is padded with zeros to 564 bytes before the CRCs are taken.
    header.append(564 - header.size(), '\0');
    // The partial CRC covers 471 bytes from offset 8 and goes at offset 4; the full CRC covers 516
    // bytes from offset 8, ending just before its own field at 524, and goes there.
    set_le(header, 4, pst_crc(std::string_view(header).substr(8, 471)), 4);
    set_le(header, 524, pst_crc(std::string_view(header).substr(8, 516)), 4);
    // The header goes into the space below 0x4400, which no allocation ever uses.
    return sink_.write_at(0, header);
}

// Bytes gather in pending_ and go out as a block each time it reaches 8176: appending 10 000
// writes one full block and keeps 1824 pending.
std::expected<void, std::string> DataStream::append(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), max_block_data - pending_.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (pending_.size() == max_block_data) {
            const auto bid = writer_.write_block(pending_);
            if (!bid) {
                return std::unexpected(bid.error());
            }
            blocks_.push_back({*bid, static_cast<std::uint32_t>(pending_.size())});
            pending_.clear();
        }
    }
    return {};
}

std::expected<Bid, std::string> DataStream::finish() {
    // The remainder becomes the last block, or an empty stream becomes one empty block, so
    // write_data_tree() always gets at least one leaf.
    if (!pending_.empty() || blocks_.empty()) {
        const auto bid = writer_.write_block(pending_);
        if (!bid) {
            return bid;
        }
        blocks_.push_back({*bid, static_cast<std::uint32_t>(pending_.size())});
        pending_.clear();
    }
    return writer_.write_data_tree(blocks_);
}

}  // namespace calyvex::calendar_engine::writers::pst
