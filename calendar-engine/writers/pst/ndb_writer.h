// The node database writer: blocks, nodes, the two B-trees, the maps and the header.

#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "calendar-engine/writers/pst/ndb_types.h"
#include "calendar-engine/writers/pst/pst_sink.h"

namespace calyvex::calendar_engine::writers::pst {

// One entry of a subnode B-tree: a node that lives inside another node (a message's attachment table, a large
// property value).
struct SubnodeEntry {
    Nid nid = 0;
    Bid data = 0;
    Bid subnodes = 0;  // 0 when it has none
};

// What a node is made of once its bytes are in the file.
struct NodeParts {
    Bid data = 0;
    Bid subnodes = 0;
};

// A block in the file, as a data tree lists it.
struct BlockRef {
    Bid bid = 0;
    std::uint32_t size = 0;
};

// The node database of one file. Blocks are streamed to the sink as they are written, in file order, skipping the
// fixed places of the allocation and page maps. Block ids rise as blocks are written, so the leaf pages of the block
// B-tree follow them into the file, a few pages at a time; the node B-tree's entries (24 bytes a node) stay in memory
// until finish(), which writes that tree, the levels above the leaves, the maps and the header. Output depends only
// on what is written, in which order: no clock, no random ids.
class NdbWriter {
  public:
    explicit NdbWriter(PstSink& sink);

    // Writes one data block of at most max_block_data bytes; answers its id.
    std::expected<Bid, std::string> write_block(std::string_view data);
    // Writes data of any size: one block, or blocks under an XBLOCK, or under XBLOCKs under an XXBLOCK.
    std::expected<Bid, std::string> write_data(std::string_view data);
    // Writes a subnode B-tree (an SLBLOCK, or an SIBLOCK over SLBLOCKs) over entries in any order; 0 for none.
    // Fails when a subnode id repeats.
    std::expected<Bid, std::string> write_subnodes(std::vector<SubnodeEntry> entries);
    // The data tree over blocks already written, in the data's order: the block itself when there is one, an empty
    // block when there is none.
    std::expected<Bid, std::string> write_data_tree(const std::vector<BlockRef>& leaves);

    // Records a top-level node in the node B-tree. Fails when the id is taken already. Nodes may come in any order;
    // those that come in rising order, as a folder's messages do, cost no lookup.
    std::expected<void, std::string> add_node(Nid nid, NodeParts parts, Nid parent);
    bool has_node(Nid nid) const;

    // The file's length so far: the end of the last page or block written.
    std::uint64_t bytes_written() const { return end_; }
    // A close estimate of what data of this many bytes adds to the file: its blocks, their data tree, and the
    // B-tree entries that point to them.
    static std::uint64_t estimated_bytes_for_data(std::uint64_t data_bytes);
    // What finish() will add: the B-tree pages (and the maps they cross).
    std::uint64_t estimated_finish_bytes() const;

    // Writes the B-trees, the allocation and page maps and the header with its CRCs. Nothing may be written after.
    std::expected<void, std::string> finish();

  private:
    struct BlockEntry {
        Bid bid;
        std::uint64_t offset;
        std::uint16_t size;
    };
    struct NodeEntry {
        Nid nid;
        Nid parent;
        Bid data;
        Bid subnodes;
    };
    // A page of a B-tree: the first key it holds, its id and its place.
    struct PageRef {
        std::uint64_t first_key;
        Bid bid;
        std::uint64_t offset;
    };

    std::expected<std::uint64_t, std::string> allocate(std::uint64_t size, std::uint64_t alignment);
    std::expected<Bid, std::string> write_block_with_id(std::string_view data, Bid bid);
    std::expected<Bid, std::string> write_internal_block(std::string_view data);
    // Writes `count` entries of `entry_size` bytes, each made by the encoder (which answers its key), as leaf pages
    // side by side, and adds the pages to `leaves`.
    using LeafEncoder = std::function<std::uint64_t(std::size_t index, std::string& out)>;
    std::expected<void, std::string> write_leaf_run(std::size_t count, std::size_t entry_size, std::uint8_t page_type,
                                                    const LeafEncoder& encode, std::vector<PageRef>& leaves);
    // Writes the pending block entries as leaf pages.
    std::expected<void, std::string> write_bbt_leaves();
    std::expected<std::vector<PageRef>, std::string> write_nbt_leaves();
    std::expected<PageRef, std::string> write_upper_levels(std::vector<PageRef> level, std::uint8_t page_type);
    std::expected<void, std::string> write_page(std::uint64_t offset, std::string body, std::uint8_t page_type,
                                                Bid bid);
    std::expected<void, std::string> write_maps();
    std::expected<void, std::string> write_header(const PageRef& nbt_root, const PageRef& bbt_root);
    void mark_allocated(std::uint64_t offset, std::uint64_t size);
    Bid take_page_id() {
        const Bid bid = next_page_;
        next_page_ += 4;
        return bid;
    }

    PstSink& sink_;
    std::uint64_t end_;
    Bid next_block_ = 4;
    // Page ids are block ids of their own sequence, stepping by 4 like those.
    Bid next_page_ = 4;
    // Block entries not yet in a leaf page of the block B-tree, and the leaf pages written so far.
    std::vector<BlockEntry> pending_blocks_;
    std::vector<PageRef> bbt_leaves_;
    // Nodes in rising id order, and the few that came below an id already added, with their ids for lookups.
    std::vector<NodeEntry> nodes_;
    std::vector<NodeEntry> late_nodes_;
    std::unordered_set<Nid> late_ids_;
    // One bit per 64 bytes of each allocation map's range, set where something is allocated.
    std::vector<std::array<std::uint8_t, 496>> allocation_;
    bool finished_ = false;
};

// Node data written as it comes: bytes are cut into blocks and sent to the file as each block fills, so a node of
// any size costs one block of memory and its list of block ids.
class DataStream {
  public:
    explicit DataStream(NdbWriter& writer) : writer_(writer) {}
    std::expected<void, std::string> append(std::string_view bytes);
    // Writes what is left and the data tree; answers the id of the node's data.
    std::expected<Bid, std::string> finish();

  private:
    NdbWriter& writer_;
    std::string pending_;
    std::vector<BlockRef> blocks_;
};

}  // namespace calyvex::calendar_engine::writers::pst
