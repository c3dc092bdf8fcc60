#include "calendar-engine/writers/msg_writer.h"

#include <cstdio>
#include <vector>

#include "calendar-engine/writers/mapi/compound_file.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers {
namespace {

using mapi::Entry;
using mapi::Property;
using mapi::PropertyList;
using platform::put_u32;

// Property entries are flagged readable and writable.
constexpr std::uint32_t property_flags = 0x06;
// The class id of a stored message's root storage.
constexpr mapi::ClassId message_class_id = {0x0B, 0x0D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Hash buckets of the name-id storage.
constexpr std::uint32_t name_id_buckets = 0x1F;

std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// A multi-valued string: a stream per value, each with its terminator, and the length stream beside them, whose
// size the entry gives.
void add_multiple_strings(std::vector<Entry>& entries, const Property& property, std::string& entry) {
    const std::string name = "__substg1.0_" + hex8(property.tag());
    std::string lengths;
    const std::vector<std::string> values = mapi::multiple_string_parts(property.value);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string value = values[i] + std::string(2, '\0');
        put_u32(lengths, static_cast<std::uint32_t>(value.size()));
        entries.push_back(Entry::stream(name + "-" + hex8(static_cast<std::uint32_t>(i)), std::move(value)));
    }
    put_u32(entry, static_cast<std::uint32_t>(lengths.size()));
    put_u32(entry, 0);
    entries.push_back(Entry::stream(name, std::move(lengths)));
}

// The property stream after its header, and one __substg1.0_ stream per variable-length value.
void add_properties(std::vector<Entry>& entries, std::string header, const PropertyList& properties) {
    std::string stream = std::move(header);
    for (const Property& property : properties) {
        put_u32(stream, property.tag());
        put_u32(stream, property_flags);
        if (property.type == mapi::PropertyType::object) {
            // An embedded message: its storage beside the stream holds it, and the entry gives no size.
            put_u32(stream, 0xFFFFFFFF);
            put_u32(stream, 0);
        } else if (property.type == mapi::PropertyType::multiple_string) {
            add_multiple_strings(entries, property, stream);
        } else if (mapi::is_variable_length(property.type)) {
            // A string's size counts its terminator, which the value stream leaves out.
            const std::size_t size = property.value.size() + (property.type == mapi::PropertyType::string ? 2 : 0);
            put_u32(stream, static_cast<std::uint32_t>(size));
            put_u32(stream, 0);
            entries.push_back(Entry::stream_of("__substg1.0_" + hex8(property.tag()), property.value));
        } else {
            std::string value = property.value.substr(0, 8);
            value.resize(8, '\0');
            stream += value;
        }
    }
    entries.push_back(Entry::stream("__properties_version1.0", std::move(stream)));
}

Entry child_storage(std::string name, const PropertyList& properties) {
    Entry storage = Entry::storage_named(std::move(name));
    add_properties(storage.entries, std::string(8, '\0'), properties);
    return storage;
}

// The entries of a message: its recipients' and attachments' storages (an attachment that holds a message with that
// message's storage inside), and its property stream. The top-level header has 8 reserved bytes more than an
// embedded message's, which shares the top level's name-id map.
void add_message(std::vector<Entry>& entries, const mapi::MessageProperties& message, bool embedded) {
    for (std::size_t i = 0; i < message.recipients.size(); ++i) {
        entries.push_back(
            child_storage("__recip_version1.0_#" + hex8(static_cast<std::uint32_t>(i)), message.recipients[i]));
    }
    const std::size_t first_embedded = message.attachments.size() - message.embedded.size();
    for (std::size_t i = 0; i < message.attachments.size(); ++i) {
        Entry storage =
            child_storage("__attach_version1.0_#" + hex8(static_cast<std::uint32_t>(i)), message.attachments[i]);
        if (i >= first_embedded) {
            Entry inner = Entry::storage_named("__substg1.0_3701000D");
            add_message(inner.entries, message.embedded[i - first_embedded], true);
            storage.entries.push_back(std::move(inner));
        }
        entries.push_back(std::move(storage));
    }
    // The header: 8 reserved bytes, the next recipient and attachment ids, their counts, and at the top 8 reserved.
    std::string header(8, '\0');
    const auto recipients = static_cast<std::uint32_t>(message.recipients.size());
    const auto attachments = static_cast<std::uint32_t>(message.attachments.size());
    put_u32(header, recipients);
    put_u32(header, attachments);
    put_u32(header, recipients);
    put_u32(header, attachments);
    if (!embedded) {
        header.append(8, '\0');
    }
    add_properties(entries, std::move(header), message.message);
}

Entry name_ids(const mapi::NamedPropertyRegistry& registry) {
    Entry storage = Entry::storage_named("__nameid_version1.0");
    const mapi::NameIdStreams streams = mapi::name_id_streams(registry, name_id_buckets);
    storage.entries.push_back(Entry::stream("__substg1.0_00020102", streams.guids));
    storage.entries.push_back(Entry::stream("__substg1.0_00030102", streams.entries));
    storage.entries.push_back(Entry::stream("__substg1.0_00040102", streams.strings));
    for (std::uint32_t bucket = 0; bucket < streams.buckets.size(); ++bucket) {
        if (!streams.buckets[bucket].empty()) {
            storage.entries.push_back(
                Entry::stream("__substg1.0_" + hex8(((0x1000 + bucket) << 16) | 0x0102), streams.buckets[bucket]));
        }
    }
    return storage;
}

class MsgWriter : public FormatWriter {
  public:
    bool single_file() const override { return false; }
    ItemNeeds needs() const override { return {.component = false, .parallel_items = true, .folds_overrides = true}; }
    std::string extension() const override { return "msg"; }

    std::string item(const ItemToWrite& item, const WriteSettings& settings) override {
        // Each file carries its own name-id map.
        mapi::NamedPropertyRegistry registry;
        const mapi::MessageProperties message = mapi::item_properties(item, settings, registry);
        return msg_file(message, registry);
    }
};

}  // namespace

std::string msg_file(const mapi::MessageProperties& message, const mapi::NamedPropertyRegistry& registry) {
    std::vector<Entry> entries;
    entries.reserve(message.recipients.size() + message.attachments.size() + message.message.size() + 2);
    entries.push_back(name_ids(registry));
    add_message(entries, message, false);
    return mapi::compound_file(entries, message_class_id);
}

std::unique_ptr<FormatWriter> make_msg_writer() {
    return std::make_unique<MsgWriter>();
}

}  // namespace calyvex::calendar_engine::writers
