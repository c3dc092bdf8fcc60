/*
 * Defines the property-set GUIDs and turns a registry's named properties into the GUID, entry and
 * string streams and the hash buckets of the name-id map. NamedPropertyRegistry::id_for hands out
 * ids in first-use order. name_id_streams walks the registry's entries in that same order, so the
 * entry at index i describes id 0x8000 + i. Build the streams only after the last id_for call for
 * a file, since properties registered later are missing from streams already built.
 */
#include "calendar-engine/writers/mapi/named_properties.h"

#include <algorithm>

#include "calendar-engine/writers/mapi/property_types.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

// {xxxxxxxx-0000-0000-C000-000000000046}, the form of the sets the message formats define, stored little-endian.
constexpr Guid ole_guid(std::uint32_t first) {
    // Only the first four bytes vary: ole_guid(0x00062002) stores 02 20 06 00, then the fixed 00
    // 00 00 00 C0 00 00 00 00 00 00 46.
    return {static_cast<std::uint8_t>(first),
            static_cast<std::uint8_t>(first >> 8),
            static_cast<std::uint8_t>(first >> 16),
            static_cast<std::uint8_t>(first >> 24),
            0,
            0,
            0,
            0,
            0xC0,
            0,
            0,
            0,
            0,
            0,
            0,
            0x46};
}

std::string le32(std::uint32_t value) {
    // The cast to int32 keeps the bit pattern, so values above 0x7FFFFFFF, such as a CRC, still
    // encode as their four bytes.
    return int32_value(static_cast<std::int32_t>(value));
}

// The CRC-32 that the name-id hash uses: the reflected 0xEDB88320 polynomial, starting from 0, no final inversion.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Each step shifts right and XORs in the polynomial when the bit shifted out was 1.
            // Starting from 0 with no final inversion makes the result differ from the usual zlib
            // CRC-32.
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
        }
    }
    return crc;
}

}  // namespace

const Guid ps_mapi = ole_guid(0x00020328);
const Guid ps_public_strings = ole_guid(0x00020329);
const Guid psetid_appointment = ole_guid(0x00062002);
const Guid psetid_task = ole_guid(0x00062003);
const Guid psetid_address = ole_guid(0x00062004);
const Guid psetid_common = ole_guid(0x00062008);
const Guid psetid_log = ole_guid(0x0006200A);
const Guid psetid_meeting = {0x90, 0xDA, 0xD8, 0x6E, 0x0B, 0x45, 0x1B, 0x10,
                             0x98, 0xDA, 0x00, 0xAA, 0x00, 0x3F, 0x13, 0x05};

NamedProperty named(const Guid& set, std::uint32_t lid) {
    return {.set = set, .by_name = false, .lid = lid, .name = {}};
}

NamedProperty named(const Guid& set, std::string name) {
    return {.set = set, .by_name = true, .lid = 0, .name = std::move(name)};
}

std::uint16_t NamedPropertyRegistry::id_for(const NamedProperty& property) {
    auto found = std::find(entries_.begin(), entries_.end(), property);
    if (found == entries_.end()) {
        entries_.push_back(property);
        // A repeated property keeps the index of its first use. The uint16 cast fits only while
        // fewer than 0x8000 properties are registered.
        found = entries_.end() - 1;
    }
    return static_cast<std::uint16_t>(0x8000 + (found - entries_.begin()));
}

NameIdStreams name_id_streams(const NamedPropertyRegistry& registry, std::uint32_t bucket_count) {
    NameIdStreams streams;
    // Every bucket starts empty, so buckets that receive no entry still exist as empty runs.
    streams.buckets.assign(bucket_count, {});
    std::vector<Guid> sets;
    const auto& entries = registry.entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const NamedProperty& property = entries[index];
        // 1 and 2 name the two sets every reader knows; the others count from 3 into the GUID stream.
        std::uint32_t guid_index = 0;
        if (property.set == ps_mapi) {
            guid_index = 1;
        } else if (property.set == ps_public_strings) {
            guid_index = 2;
        } else {
            auto found = std::find(sets.begin(), sets.end(), property.set);
            if (found == sets.end()) {
                sets.push_back(property.set);
                streams.guids.append(reinterpret_cast<const char*>(property.set.data()), property.set.size());
                found = sets.end() - 1;
            }
            guid_index = static_cast<std::uint32_t>(3 + (found - sets.begin()));
        }
        std::uint32_t kind = property.by_name ? 1 : 0;
        std::uint32_t identifier = property.lid;
        std::uint32_t hash_key = property.lid;
        if (property.by_name) {
            std::string name = string_value(property.name);
            // The identifier is the name's byte offset in the string stream, taken before the name
            // is appended, so the first name is at 0.
            identifier = static_cast<std::uint32_t>(streams.strings.size());
            hash_key = crc32(name);
            streams.strings += le32(static_cast<std::uint32_t>(name.size()));
            streams.strings += name;
            // "Keywords" is 16 bytes, and 4 + 16 = 20 needs no padding. A three-letter name gives
            // 4 + 6 = 10 and gets 2 zero bytes.
            streams.strings.append((4 - streams.strings.size() % 4) % 4, '\0');
        }
        // A by-name property at index 2 in PS_PUBLIC_STRINGS gives (2 << 16) | (2 << 1) | 1 =
        // 0x20005.
        std::uint32_t index_and_kind = (static_cast<std::uint32_t>(index) << 16) | (guid_index << 1) | kind;
        std::string entry = le32(identifier) + le32(index_and_kind);
        streams.entries += entry;
        // A bucket count of 0 writes no buckets and avoids a modulo by zero.
        if (bucket_count > 0) {
            // Buckets hold the hash key where the entry stream holds the identifier, which differ
            // for names (CRC against string offset). LID 0x820D in the first other set (index 3)
            // lands in (0x820D ^ 6) % 0x1F = 28.
            std::uint32_t bucket = (hash_key ^ ((guid_index << 1) | kind)) % bucket_count;
            streams.buckets[bucket] += le32(hash_key) + le32(index_and_kind);
        }
    }
    return streams;
}

}  // namespace calyvex::calendar_engine::writers::mapi
