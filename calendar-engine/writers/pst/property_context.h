// The property context of the LTP layer: one node's properties.

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "calendar-engine/writers/pst/ndb_writer.h"
#include "calendar-engine/writers/pst/pst_property.h"

namespace calyvex::calendar_engine::writers::pst {

// Writes a property context for the properties (in any order; an id may not repeat): values of up to four bytes
// inline, larger ones in the heap, those over HeapBuilder::max_allocation in subnodes of their own. The node's
// other subnodes (a message's recipient and attachment tables, its attachments) come in `extra_subnodes`. Answers
// the node's data and subnode tree, for NdbWriter::add_node or a parent's subnode list.
std::expected<NodeParts, std::string> write_property_context(NdbWriter& writer, std::vector<PstProperty> properties,
                                                             std::vector<SubnodeEntry> extra_subnodes = {});

// A close estimate of the bytes write_property_context adds to the file for these properties (with their B-tree
// entries), for deciding where a split falls.
std::uint64_t estimated_property_context_bytes(const std::vector<PstProperty>& properties);

}  // namespace calyvex::calendar_engine::writers::pst
