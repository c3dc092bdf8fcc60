// Where a property or table context puts its variable-size values: its heap or subnodes.

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/writers/pst/heap_on_node.h"
#include "calendar-engine/writers/pst/ndb_writer.h"

namespace calyvex::calendar_engine::writers::pst {

// Places the variable-size values of one property or table context: in its heap when they fit an allocation, else
// in a subnode of its own, written to the file at once. The subnodes it made go into the node's subnode tree.
class ValuePlacer {
  public:
    ValuePlacer(NdbWriter& writer, HeapBuilder& heap) : writer_(writer), heap_(heap) {}

    // The HNID that finds the value: a heap id, or a subnode's id.
    std::expected<std::uint32_t, std::string> place(std::string_view value);
    // A subnode of the node for bytes of any size (a table's row matrix).
    std::expected<Nid, std::string> place_in_subnode(std::string_view bytes);
    // A subnode over blocks already written, in order (a row matrix that keeps whole rows to a block).
    std::expected<Nid, std::string> place_blocks_in_subnode(const std::vector<BlockRef>& blocks);
    std::vector<SubnodeEntry>& subnodes() { return subnodes_; }
    std::size_t subnode_count() const { return subnodes_.size(); }

  private:
    Nid next_nid();

    NdbWriter& writer_;
    HeapBuilder& heap_;
    std::vector<SubnodeEntry> subnodes_;
    std::uint32_t next_index_ = 1;
};

}  // namespace calyvex::calendar_engine::writers::pst
