/*
 * Writes one node's properties as a property context. Properties are sorted by id, and an 8-byte
 * BTH header is reserved as the heap's first allocation. Each property then becomes a record with
 * a 2-byte id key and 6 bytes of data: a 2-byte type, then either the value itself padded to 4
 * bytes or a 4-byte id from ValuePlacer. build_bth turns the records into a tree whose root
 * becomes the heap's root before the heap is written. The subnodes the placer made, followed by
 * the caller's extra subnodes, go into one subnode tree. The estimate function follows the same
 * steps in byte counts.
 */
#include "calendar-engine/writers/pst/property_context.h"

#include <algorithm>

#include "calendar-engine/writers/pst/bth.h"
#include "calendar-engine/writers/pst/heap_on_node.h"
#include "calendar-engine/writers/pst/ltp_values.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::put_u16;
using platform::put_u32;

// Values of up to four bytes sit in the record itself.
bool is_inline(std::uint16_t type) {
    // Booleans (1 byte), 2-byte and 4-byte types are inline; 8-byte and variable-size types are
    // not.
    const std::size_t size = fixed_size(type);
    return size != 0 && size <= 4;
}

}  // namespace

std::expected<NodeParts, std::string> write_property_context(NdbWriter& writer, std::vector<PstProperty> properties,
                                                             std::vector<SubnodeEntry> extra_subnodes) {
    // Records reach build_bth in rising property id order; a repeated id is not detected here.
    std::sort(properties.begin(), properties.end(),
              [](const PstProperty& a, const PstProperty& b) { return property_id(a.tag) < property_id(b.tag); });
    HeapBuilder heap(writer, HeapClient::property_context);
    ValuePlacer values(writer, heap);
    std::vector<BthRecord> records;
    // The BTH header is placed first, so the heap's first allocation is the property context's root.
    const auto header = heap.allocate(std::string(8, '\0'));
    if (!header) {
        return std::unexpected(header.error());
    }
    for (const auto& property : properties) {
        const std::uint16_t type = property_type(property.tag);
        std::string data;
        put_u16(data, type);
        if (is_inline(type)) {
            // A boolean keeps 1 byte, anything else up to 4, then zero-padded: an int16 of 05 00
            // becomes 05 00 00 00.
            std::string value = property.value.substr(0, fixed_size(type) == 1 ? 1 : 4);
            value.resize(4, '\0');
            data += value;
        } else {
            // An 8-byte type must come with exactly 8 bytes, since it is placed by reference and
            // read at its fixed size.
            if (fixed_size(type) != 0 && property.value.size() != fixed_size(type)) {
                return std::unexpected(std::string("A PST property value has the wrong size"));
            }
            // The placer answers a 4-byte id for a value in the heap or, past
            // HeapBuilder::max_allocation, in a subnode it records.
            const auto hnid = values.place(property.value);
            if (!hnid) {
                return std::unexpected(hnid.error());
            }
            put_u32(data, *hnid);
        }
        std::string key;
        put_u16(key, property_id(property.tag));
        records.push_back({std::move(key), std::move(data)});
    }
    // Each record has a 2-byte key and 6 bytes of data, matching the sizes built above.
    const auto root = build_bth(heap, 2, 6, std::move(records), *header);
    if (!root) {
        return std::unexpected(root.error());
    }
    heap.set_root(*root);
    const auto data = heap.write();
    if (!data) {
        return std::unexpected(data.error());
    }
    auto subnodes = std::move(values.subnodes());
    subnodes.insert(subnodes.end(), extra_subnodes.begin(), extra_subnodes.end());
    // Ids repeated between the placer's subnodes and the extras make this call fail.
    const auto tree = writer.write_subnodes(std::move(subnodes));
    if (!tree) {
        return std::unexpected(tree.error());
    }
    return NodeParts{*data, *tree};
}

std::uint64_t estimated_property_context_bytes(const std::vector<PstProperty>& properties) {
    std::uint64_t heap = 12 + 8 + 8;
    std::uint64_t outside = 0;
    // The starting 2 allocations include the 8-byte BTH header; each property adds an 8-byte
    // record.
    std::size_t allocations = 2;
    for (const auto& property : properties) {
        heap += 8;
        const std::uint16_t type = property_type(property.tag);
        if (is_inline(type)) {
            continue;
        }
        if (property.value.size() <= HeapBuilder::max_allocation) {
            heap += property.value.size() + 2;
            ++allocations;
        } else {
            outside += NdbWriter::estimated_bytes_for_data(property.value.size()) + 64;
        }
    }
    // For one 10-byte string: 28 + 8 + 12 = 48, allocations 3, so 48 + 4 + 6 = 58 bytes of heap.
    heap += 4 + 2 * allocations;
    // The heap's blocks, the node's entry in the node B-tree, and a subnode tree when values went outside.
    return NdbWriter::estimated_bytes_for_data(heap) + outside + 40 + (outside ? 128 : 0);
}

}  // namespace calyvex::calendar_engine::writers::pst
