#include "calendar-engine/writers/msg_writer.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <cstdio>
#include <mutex>

namespace calyvex::calendar_engine::writers {
namespace {

using mapi::Property;
using mapi::PropertyList;

// Property entries are flagged readable and writable.
constexpr std::uint32_t property_flags = 0x06;
// The class id of a stored message's root storage.
constexpr guint8 message_class_id[16] = {0x0B, 0x0D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Hash buckets of the name-id storage.
constexpr std::uint32_t name_id_buckets = 0x1F;

void put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Owns one GObject reference.
template <typename T>
struct GRef {
    T* object;
    explicit GRef(T* o) : object(o) {}
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    ~GRef() {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

void write_stream(GsfOutfile* storage, const std::string& name, const std::string& bytes) {
    GRef<GsfOutput> stream(gsf_outfile_new_child(storage, name.c_str(), FALSE));
    if (stream.object == nullptr) {
        return;
    }
    gsf_output_write(stream.object, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    gsf_output_close(stream.object);
}

// A multi-valued string: a stream per value, each with its terminator, and the length stream beside them, whose
// size the entry gives.
void write_multiple_strings(GsfOutfile* storage, const Property& property, std::string& entry) {
    const std::string name = "__substg1.0_" + hex8(property.tag());
    std::string lengths;
    const std::vector<std::string> values = mapi::multiple_string_parts(property.value);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string value = values[i] + std::string(2, '\0');
        put32(lengths, static_cast<std::uint32_t>(value.size()));
        write_stream(storage, name + "-" + hex8(static_cast<std::uint32_t>(i)), value);
    }
    put32(entry, static_cast<std::uint32_t>(lengths.size()));
    put32(entry, 0);
    write_stream(storage, name, lengths);
}

// The property stream after its header, and one __substg1.0_ stream per variable-length value.
void write_properties(GsfOutfile* storage, std::string header, const PropertyList& properties) {
    std::string stream = std::move(header);
    for (const Property& property : properties) {
        put32(stream, property.tag());
        put32(stream, property_flags);
        if (property.type == mapi::PropertyType::multiple_string) {
            write_multiple_strings(storage, property, stream);
        } else if (mapi::is_variable_length(property.type)) {
            // A string's size counts its terminator, which the value stream leaves out.
            const std::size_t size = property.value.size() + (property.type == mapi::PropertyType::string ? 2 : 0);
            put32(stream, static_cast<std::uint32_t>(size));
            put32(stream, 0);
            write_stream(storage, "__substg1.0_" + hex8(property.tag()), property.value);
        } else {
            std::string value = property.value.substr(0, 8);
            value.resize(8, '\0');
            stream += value;
        }
    }
    write_stream(storage, "__properties_version1.0", stream);
}

void write_child(GsfOutfile* parent, const std::string& name, const PropertyList& properties) {
    GRef<GsfOutput> storage(gsf_outfile_new_child(parent, name.c_str(), TRUE));
    if (storage.object == nullptr) {
        return;
    }
    write_properties(GSF_OUTFILE(storage.object), std::string(8, '\0'), properties);
    gsf_output_close(storage.object);
}

void write_name_ids(GsfOutfile* root, const mapi::NamedPropertyRegistry& registry) {
    GRef<GsfOutput> storage(gsf_outfile_new_child(root, "__nameid_version1.0", TRUE));
    if (storage.object == nullptr) {
        return;
    }
    GsfOutfile* folder = GSF_OUTFILE(storage.object);
    const mapi::NameIdStreams streams = mapi::name_id_streams(registry, name_id_buckets);
    write_stream(folder, "__substg1.0_00020102", streams.guids);
    write_stream(folder, "__substg1.0_00030102", streams.entries);
    write_stream(folder, "__substg1.0_00040102", streams.strings);
    for (std::uint32_t bucket = 0; bucket < streams.buckets.size(); ++bucket) {
        if (!streams.buckets[bucket].empty()) {
            write_stream(folder, "__substg1.0_" + hex8(((0x1000 + bucket) << 16) | 0x0102), streams.buckets[bucket]);
        }
    }
    gsf_output_close(storage.object);
}

class MsgWriter : public FormatWriter {
  public:
    bool single_file() const override { return false; }
    ItemNeeds needs() const override { return {.component = false, .parallel_items = true}; }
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
    // libgsf registers its types on first use without a lock, and items are written on several threads at once:
    // register them, and set up their classes, once before any file is made.
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        gsf_init();
        for (GType type : {gsf_output_get_type(), gsf_outfile_get_type(), gsf_output_memory_get_type(),
                           gsf_outfile_msole_get_type()}) {
            g_type_class_unref(g_type_class_ref(type));
        }
    });

    GRef<GsfOutput> sink(gsf_output_memory_new());
    GRef<GsfOutfile> root(gsf_outfile_msole_new(sink.object));
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root.object), message_class_id);

    write_name_ids(root.object, registry);
    for (std::size_t i = 0; i < message.recipients.size(); ++i) {
        write_child(root.object, "__recip_version1.0_#" + hex8(static_cast<std::uint32_t>(i)), message.recipients[i]);
    }
    for (std::size_t i = 0; i < message.attachments.size(); ++i) {
        write_child(root.object, "__attach_version1.0_#" + hex8(static_cast<std::uint32_t>(i)), message.attachments[i]);
    }
    // The top-level header: 8 reserved bytes, the next recipient and attachment ids, their counts, 8 reserved.
    std::string header(8, '\0');
    const auto recipients = static_cast<std::uint32_t>(message.recipients.size());
    const auto attachments = static_cast<std::uint32_t>(message.attachments.size());
    put32(header, recipients);
    put32(header, attachments);
    put32(header, recipients);
    put32(header, attachments);
    header.append(8, '\0');
    write_properties(root.object, std::move(header), message.message);

    // Closing the compound file closes the memory sink too; the sink keeps its bytes until it is released.
    gsf_output_close(GSF_OUTPUT(root.object));
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.object));
    const gsf_off_t size = gsf_output_size(sink.object);
    return bytes != nullptr && size > 0
               ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
               : std::string();
}

std::unique_ptr<FormatWriter> make_msg_writer() {
    return std::make_unique<MsgWriter>();
}

}  // namespace calyvex::calendar_engine::writers
