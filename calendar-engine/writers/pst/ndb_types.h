// The ids and sizes of the node database layer.

#pragma once

#include <cstddef>
#include <cstdint>

// The identifiers and sizes of the node database layer of a Unicode personal-folders file.
namespace calyvex::calendar_engine::writers::pst {

// A node id: a 5-bit type below a 27-bit index.
using Nid = std::uint32_t;
// A block id: bit 0 is reserved, bit 1 marks internal blocks (data trees, subnode trees); ids step by 4.
using Bid = std::uint64_t;

enum class NidType : std::uint8_t {
    hid = 0x00,
    internal = 0x01,
    normal_folder = 0x02,
    search_folder = 0x03,
    normal_message = 0x04,
    attachment = 0x05,
    search_update_queue = 0x06,
    search_criteria_object = 0x07,
    associated_message = 0x08,
    contents_table_index = 0x0A,
    receive_folder_table = 0x0B,
    outgoing_queue_table = 0x0C,
    hierarchy_table = 0x0D,
    contents_table = 0x0E,
    associated_contents_table = 0x0F,
    search_contents_table = 0x10,
    attachment_table = 0x11,
    recipient_table = 0x12,
    search_table_index = 0x13,
    ltp = 0x1F,
};

constexpr Nid make_nid(NidType type, std::uint32_t index) {
    return (index << 5) | static_cast<std::uint32_t>(type);
}
constexpr NidType nid_type(Nid nid) {
    return static_cast<NidType>(nid & 0x1F);
}
constexpr std::uint32_t nid_index(Nid nid) {
    return nid >> 5;
}

// A folder's three tables share its index, with their own types.
constexpr Nid hierarchy_table_of(Nid folder) {
    return make_nid(NidType::hierarchy_table, nid_index(folder));
}
constexpr Nid contents_table_of(Nid folder) {
    return make_nid(NidType::contents_table, nid_index(folder));
}
constexpr Nid associated_contents_table_of(Nid folder) {
    return make_nid(NidType::associated_contents_table, nid_index(folder));
}

// The nodes every file has.
namespace nids {
constexpr Nid message_store = 0x21;
constexpr Nid name_to_id_map = 0x61;
constexpr Nid normal_folder_template = 0xA1;
constexpr Nid search_folder_template = 0xC1;
constexpr Nid root_folder = 0x122;
constexpr Nid search_management_queue = 0x1E1;
constexpr Nid search_activity_list = 0x201;
constexpr Nid search_domain_object = 0x261;
constexpr Nid search_gatherer_queue = 0x281;
constexpr Nid search_gatherer_descriptor = 0x2A1;
constexpr Nid search_gatherer_folder_queue = 0x321;
constexpr Nid hierarchy_table_template = 0x60D;
constexpr Nid contents_table_template = 0x60E;
constexpr Nid associated_contents_table_template = 0x60F;
constexpr Nid search_contents_table_template = 0x610;
// Subnode ids of a message's own tables.
constexpr Nid attachment_table = 0x671;
constexpr Nid recipient_table = 0x692;
}  // namespace nids

constexpr std::size_t page_size = 512;
constexpr std::size_t block_alignment = 64;
constexpr std::size_t block_trailer_size = 16;
constexpr std::size_t max_block_size = 8192;
// The most data one block carries: the largest block less its trailer.
constexpr std::size_t max_block_data = max_block_size - block_trailer_size;

}  // namespace calyvex::calendar_engine::writers::pst
