#include "calendar-engine/writers/pst_message.h"

#include <algorithm>

#include "calendar-engine/writers/mapi/property_tags.h"
#include "calendar-engine/writers/pst/property_context.h"
#include "calendar-engine/writers/pst/table_context.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers {
namespace {

namespace tags = mapi::tags;
using pst::PstProperty;

constexpr std::uint32_t tag_of(std::uint16_t id, mapi::PropertyType type) {
    return (static_cast<std::uint32_t>(id) << 16) | static_cast<std::uint16_t>(type);
}

// Message properties the store keeps beside those of the message format itself.
constexpr std::uint16_t message_size_id = 0x0E08;
constexpr std::uint16_t message_status_id = 0x0E17;
constexpr std::uint16_t search_key_id = 0x300B;

// The columns of a message's recipient table: the recipient properties the property layer writes.
const std::vector<std::uint32_t>& recipient_columns() {
    using mapi::PropertyType;
    static const std::vector<std::uint32_t> columns = {
        tag_of(tags::recipient_type, PropertyType::int32),
        tag_of(tags::object_type, PropertyType::int32),
        tag_of(tags::row_id, PropertyType::int32),
        tag_of(tags::display_name, PropertyType::string),
        tag_of(tags::address_type, PropertyType::string),
        tag_of(tags::email_address, PropertyType::string),
        tag_of(tags::display_type, PropertyType::int32),
        tag_of(tags::smtp_address, PropertyType::string),
        tag_of(tags::recipient_display_name, PropertyType::string),
        tag_of(tags::recipient_flags, PropertyType::int32),
        tag_of(tags::recipient_track_status, PropertyType::int32),
    };
    return columns;
}

// The columns of a message's attachment table, which lists each attachment object by its node id.
const std::vector<std::uint32_t>& attachment_columns() {
    using mapi::PropertyType;
    static const std::vector<std::uint32_t> columns = {
        tag_of(tags::attach_size, PropertyType::int32),           tag_of(tags::attach_filename, PropertyType::string),
        tag_of(tags::attach_method, PropertyType::int32),         tag_of(tags::rendering_position, PropertyType::int32),
        tag_of(tags::attach_long_filename, PropertyType::string), tag_of(tags::attach_mime_tag, PropertyType::string),
    };
    return columns;
}

// The cells of a row: those of the properties that are columns of the table.
std::vector<PstProperty> cells_for(const std::vector<PstProperty>& properties,
                                   const std::vector<std::uint32_t>& columns) {
    std::vector<PstProperty> cells;
    for (const auto& property : properties) {
        if (std::find(columns.begin(), columns.end(), property.tag) != columns.end()) {
            cells.push_back(property);
        }
    }
    return cells;
}

bool has_tag(const std::vector<PstProperty>& properties, std::uint32_t tag) {
    return std::any_of(properties.begin(), properties.end(), [&](const PstProperty& p) { return p.tag == tag; });
}

std::uint64_t value_bytes(const mapi::PropertyList& list) {
    std::uint64_t bytes = 0;
    for (const auto& property : list) {
        bytes += property.value.size() + 8;
    }
    return bytes;
}

// The node id of the n-th attachment object among a message's subnodes.
pst::Nid attachment_nid(std::size_t index) {
    return pst::make_nid(pst::NidType::attachment, static_cast<std::uint32_t>(index + 1));
}

}  // namespace

std::vector<PstProperty> pst_properties(const mapi::PropertyList& list) {
    std::vector<PstProperty> out;
    out.reserve(list.size());
    for (const auto& property : list) {
        std::string value = property.value;
        if (property.type == mapi::PropertyType::boolean) {
            value = std::string(1, value.empty() ? '\0' : value[0]);
        }
        out.push_back({property.tag(), std::move(value)});
    }
    return out;
}

namespace {

// The node id of the message an exception attachment holds, among the attachment's subnodes.
const pst::Nid EMBEDDED_MESSAGE_NID = pst::make_nid(pst::NidType::normal_message, 1);

std::expected<std::vector<pst::SubnodeEntry>, std::string> message_subnodes(pst::NdbWriter& ndb,
                                                                            const mapi::MessageProperties& message);

// An attachment that holds a message: the message is a subnode of the attachment object, which names it (and its
// size) in its object property.
std::expected<pst::NodeParts, std::string> write_embedding_attachment(pst::NdbWriter& ndb,
                                                                      std::vector<PstProperty> properties,
                                                                      const mapi::MessageProperties& embedded) {
    auto inner_subnodes = message_subnodes(ndb, embedded);
    if (!inner_subnodes) {
        return std::unexpected(inner_subnodes.error());
    }
    auto inner = pst::write_property_context(ndb, pst_properties(embedded.message), std::move(*inner_subnodes));
    if (!inner) {
        return std::unexpected(inner.error());
    }
    const std::uint32_t object_tag = tag_of(tags::attach_data_binary, mapi::PropertyType::object);
    for (auto& property : properties) {
        if (property.tag == object_tag) {
            property.value = platform::le_bytes(EMBEDDED_MESSAGE_NID, 4) +
                             platform::le_bytes(std::min<std::uint64_t>(value_bytes(embedded.message), 0x7FFFFFFF), 4);
        }
    }
    return pst::write_property_context(ndb, std::move(properties),
                                       {{EMBEDDED_MESSAGE_NID, inner->data, inner->subnodes}});
}

// A message's recipient table, and when it has attachments their objects and table.
std::expected<std::vector<pst::SubnodeEntry>, std::string> message_subnodes(pst::NdbWriter& ndb,
                                                                            const mapi::MessageProperties& message) {
    std::vector<pst::SubnodeEntry> subnodes;
    pst::TableBuilder recipients(ndb, recipient_columns());
    for (std::size_t i = 0; i < message.recipients.size(); ++i) {
        auto added = recipients.add_row(static_cast<std::uint32_t>(i),
                                        cells_for(pst_properties(message.recipients[i]), recipient_columns()));
        if (!added) {
            return std::unexpected(added.error());
        }
    }
    auto recipient_table = recipients.finish();
    if (!recipient_table) {
        return std::unexpected(recipient_table.error());
    }
    subnodes.push_back({pst::nids::recipient_table, recipient_table->data, recipient_table->subnodes});

    if (!message.attachments.empty()) {
        const std::size_t first_embedded = message.attachments.size() - message.embedded.size();
        pst::TableBuilder attachments(ndb, attachment_columns());
        for (std::size_t i = 0; i < message.attachments.size(); ++i) {
            std::vector<PstProperty> properties = pst_properties(message.attachments[i]);
            auto row = attachments.add_row(attachment_nid(i), cells_for(properties, attachment_columns()));
            if (!row) {
                return std::unexpected(row.error());
            }
            auto object = i >= first_embedded ? write_embedding_attachment(ndb, std::move(properties),
                                                                           message.embedded[i - first_embedded])
                                              : pst::write_property_context(ndb, std::move(properties));
            if (!object) {
                return std::unexpected(object.error());
            }
            subnodes.push_back({attachment_nid(i), object->data, object->subnodes});
        }
        auto attachment_table = attachments.finish();
        if (!attachment_table) {
            return std::unexpected(attachment_table.error());
        }
        subnodes.push_back({pst::nids::attachment_table, attachment_table->data, attachment_table->subnodes});
    }
    return subnodes;
}

}  // namespace

std::expected<void, std::string> write_pst_message(pst::MessageStore& store, const mapi::MessageProperties& message) {
    pst::NdbWriter& ndb = store.ndb();
    const pst::Nid nid = store.next_message_nid();
    auto subnodes = message_subnodes(ndb, message);
    if (!subnodes) {
        return std::unexpected(subnodes.error());
    }

    std::vector<PstProperty> properties = pst_properties(message.message);
    std::uint64_t size = value_bytes(message.message);
    for (const auto& list : message.attachments) {
        size += value_bytes(list);
    }
    for (const auto& embedded : message.embedded) {
        size += value_bytes(embedded.message);
    }
    const std::uint32_t size_tag = tag_of(message_size_id, mapi::PropertyType::int32);
    if (!has_tag(properties, size_tag)) {
        properties.push_back({size_tag, platform::le_bytes(std::min<std::uint64_t>(size, 0x7FFFFFFF), 4)});
    }
    const std::uint32_t status_tag = tag_of(message_status_id, mapi::PropertyType::int32);
    if (!has_tag(properties, status_tag)) {
        properties.push_back({status_tag, platform::le_bytes(0, 4)});
    }
    // The search key only has to be unique within the store: the tail of the entry id, which ends in the node id, is.
    const std::uint32_t search_key_tag = tag_of(search_key_id, mapi::PropertyType::binary);
    if (!has_tag(properties, search_key_tag)) {
        properties.push_back({search_key_tag, store.entry_id(nid).substr(8, 16)});
    }
    std::vector<PstProperty> row = cells_for(properties, pst::MessageStore::contents_columns());

    auto parts = pst::write_property_context(ndb, std::move(properties), std::move(*subnodes));
    if (!parts) {
        return std::unexpected(parts.error());
    }
    if (auto added = ndb.add_node(nid, *parts, store.calendar_folder()); !added) {
        return added;
    }
    return store.calendar_contents().add_row(nid, row);
}

std::uint64_t estimated_pst_message_bytes(const mapi::MessageProperties& message) {
    // Each table and property context costs its heap header, page map and a block trailer and alignment; what the
    // estimate of the property context leaves out (the row in the contents table, the node's entries) is counted per
    // property and per table.
    constexpr std::uint64_t per_table = 1024;
    constexpr std::uint64_t per_node = 512;
    std::uint64_t bytes = per_node + per_table;
    bytes += pst::estimated_property_context_bytes(pst_properties(message.message));
    bytes += value_bytes(message.message) / 4;  // the contents row repeats the subject and other texts
    for (const auto& list : message.recipients) {
        bytes += value_bytes(list) + 64;
    }
    if (!message.attachments.empty()) {
        bytes += per_table;
        for (const auto& list : message.attachments) {
            bytes += per_node + pst::estimated_property_context_bytes(pst_properties(list)) + 128;
        }
    }
    for (const auto& embedded : message.embedded) {
        bytes += estimated_pst_message_bytes(embedded);
    }
    return bytes;
}

}  // namespace calyvex::calendar_engine::writers
