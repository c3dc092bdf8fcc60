#include "calendar-engine/writers/msg_writer.h"

#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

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

// One entry of a storage: a stream and its bytes, or a storage and its own entries. A stream's bytes are its own, or
// a property value that outlives the writing. The bytes are looked up when they are written, never kept as a view of
// `owned`: a short string moves its bytes with it when the entry moves.
struct Entry {
    std::string name;
    bool storage = false;
    bool owns_bytes = false;
    std::string owned;
    std::string_view borrowed;
    std::vector<Entry> entries;

    std::string_view bytes() const { return owns_bytes ? std::string_view(owned) : borrowed; }

    static Entry stream(std::string name, std::string bytes) {
        Entry entry;
        entry.name = std::move(name);
        entry.owned = std::move(bytes);
        entry.owns_bytes = true;
        return entry;
    }
    static Entry stream_of(std::string name, std::string_view bytes) {
        Entry entry;
        entry.name = std::move(name);
        entry.borrowed = bytes;
        return entry;
    }
    static Entry storage_named(std::string name) {
        Entry entry;
        entry.name = std::move(name);
        entry.storage = true;
        return entry;
    }
};

// Each key made once, as libgsf makes its own.
struct SortingKey {
    GsfMSOleSortingKey* key;
    Entry* entry;
};

// libgsf keeps a storage's children in a list in its name order and puts each new child in place by walking that
// list from the start, so children made in that order cost a walk of the whole list each: quadratic in an item's
// recipients and attachments. Made in the reverse order, each new child goes in at the head at once. A stream is
// written whole and closed before the next is made, as libgsf writes a large one straight to the file.
void write_entries(GsfOutfile* storage, std::vector<Entry>& entries) {
    std::vector<SortingKey> keyed;
    keyed.reserve(entries.size());
    for (Entry& entry : entries) {
        keyed.push_back({gsf_msole_sorting_key_new(entry.name.c_str()), &entry});
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const SortingKey& a, const SortingKey& b) { return gsf_msole_sorting_key_cmp(a.key, b.key) > 0; });
    for (const SortingKey& each : keyed) {
        gsf_msole_sorting_key_free(each.key);
        Entry& entry = *each.entry;
        GRef<GsfOutput> child(gsf_outfile_new_child(storage, entry.name.c_str(), entry.storage ? TRUE : FALSE));
        if (child.object == nullptr) {
            continue;
        }
        if (entry.storage) {
            write_entries(GSF_OUTFILE(child.object), entry.entries);
        } else {
            const std::string_view bytes = entry.bytes();
            gsf_output_write(child.object, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        }
        gsf_output_close(child.object);
    }
}

// A multi-valued string: a stream per value, each with its terminator, and the length stream beside them, whose
// size the entry gives.
void add_multiple_strings(std::vector<Entry>& entries, const Property& property, std::string& entry) {
    const std::string name = "__substg1.0_" + hex8(property.tag());
    std::string lengths;
    const std::vector<std::string> values = mapi::multiple_string_parts(property.value);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string value = values[i] + std::string(2, '\0');
        put32(lengths, static_cast<std::uint32_t>(value.size()));
        entries.push_back(Entry::stream(name + "-" + hex8(static_cast<std::uint32_t>(i)), std::move(value)));
    }
    put32(entry, static_cast<std::uint32_t>(lengths.size()));
    put32(entry, 0);
    entries.push_back(Entry::stream(name, std::move(lengths)));
}

// The property stream after its header, and one __substg1.0_ stream per variable-length value.
void add_properties(std::vector<Entry>& entries, std::string header, const PropertyList& properties) {
    std::string stream = std::move(header);
    for (const Property& property : properties) {
        put32(stream, property.tag());
        put32(stream, property_flags);
        if (property.type == mapi::PropertyType::object) {
            // An embedded message: its storage beside the stream holds it, and the entry gives no size.
            put32(stream, 0xFFFFFFFF);
            put32(stream, 0);
        } else if (property.type == mapi::PropertyType::multiple_string) {
            add_multiple_strings(entries, property, stream);
        } else if (mapi::is_variable_length(property.type)) {
            // A string's size counts its terminator, which the value stream leaves out.
            const std::size_t size = property.value.size() + (property.type == mapi::PropertyType::string ? 2 : 0);
            put32(stream, static_cast<std::uint32_t>(size));
            put32(stream, 0);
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
    put32(header, recipients);
    put32(header, attachments);
    put32(header, recipients);
    put32(header, attachments);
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

    std::vector<Entry> entries;
    entries.reserve(message.recipients.size() + message.attachments.size() + message.message.size() + 2);
    entries.push_back(name_ids(registry));
    add_message(entries, message, false);
    write_entries(root.object, entries);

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
