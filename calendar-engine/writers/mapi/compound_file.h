#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calyvex::calendar_engine::writers::mapi {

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

// A storage's class id, its 16 bytes as the file holds them.
using ClassId = std::array<std::uint8_t, 16>;

// The compound file (version 3, 512-byte sectors) whose root storage, of class `root_class_id`, holds `entries`.
// Streams under 4,096 bytes share the mini stream. Names are UTF-8 of at most 31 UTF-16 code units, unique within
// their storage; each storage's children are ordered with ASCII letters folded to upper case, which is the whole fold
// for the ASCII names a message file holds. Every time field is zero, so the same tree gives the same bytes. The
// work and the memory are linear in the entries and their bytes: the file's size is known before it is filled.
std::string compound_file(const std::vector<Entry>& entries, const ClassId& root_class_id);

}  // namespace calyvex::calendar_engine::writers::mapi
