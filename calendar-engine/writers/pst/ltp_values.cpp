/*
 * Sends each variable-size value either to the context's heap or to a newly written data subnode.
 * Subnodes are numbered upward from 1 and recorded in a list for the node's subnode tree.
 */
#include "calendar-engine/writers/pst/ltp_values.h"

namespace calyvex::calendar_engine::writers::pst {

// Value subnodes take their own type, so they never meet the ids of a message's tables and attachments.
Nid ValuePlacer::next_nid() {
    // Indexes start at 1 and rise by one for each subnode, whichever method asked for it.
    return make_nid(NidType::ltp, next_index_++);
}

std::expected<std::uint32_t, std::string> ValuePlacer::place(std::string_view value) {
    // A value of exactly max_allocation bytes still goes to the heap. One byte more gets a
    // subnode.
    if (value.size() <= HeapBuilder::max_allocation) {
        return heap_.allocate(value);
    }
    return place_in_subnode(value);
}

std::expected<Nid, std::string> ValuePlacer::place_in_subnode(std::string_view bytes) {
    const auto data = writer_.write_data(bytes);
    if (!data) {
        return std::unexpected(data.error());
    }
    const Nid nid = next_nid();
    // The entry records the new id and the written data, with its last field left at 0.
    subnodes_.push_back({nid, *data, 0});
    return nid;
}

std::expected<Nid, std::string> ValuePlacer::place_blocks_in_subnode(const std::vector<BlockRef>& blocks) {
    const auto data = writer_.write_data_tree(blocks);
    if (!data) {
        return std::unexpected(data.error());
    }
    const Nid nid = next_nid();
    subnodes_.push_back({nid, *data, 0});
    return nid;
}

}  // namespace calyvex::calendar_engine::writers::pst
