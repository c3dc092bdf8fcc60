// Named properties and the registry that maps them to the ids of one file.

#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace calyvex::calendar_engine::writers::mapi {

// A property-set GUID in its stored (little-endian fields) byte order.
using Guid = std::array<std::uint8_t, 16>;

// The property sets this engine names properties in.
extern const Guid ps_mapi;             // {00020328-0000-0000-C000-000000000046}
extern const Guid ps_public_strings;   // {00020329-0000-0000-C000-000000000046}
extern const Guid psetid_appointment;  // {00062002-0000-0000-C000-000000000046}
extern const Guid psetid_task;         // {00062003-0000-0000-C000-000000000046}
extern const Guid psetid_address;      // {00062004-0000-0000-C000-000000000046}
extern const Guid psetid_common;       // {00062008-0000-0000-C000-000000000046}
extern const Guid psetid_log;          // {0006200A-0000-0000-C000-000000000046}
extern const Guid psetid_meeting;      // {6ED8DA90-450B-101B-98DA-00AA003F1305}

// A named property: a property set and either a numeric LID or a string name.
struct NamedProperty {
    Guid set{};
    bool by_name = false;
    std::uint32_t lid = 0;  // when !by_name
    std::string name;       // UTF-8, when by_name

    auto operator<=>(const NamedProperty&) const = default;
};

NamedProperty named(const Guid& set, std::uint32_t lid);
NamedProperty named(const Guid& set, std::string name);

// Maps named properties to the ids of one file, from 0x8000 upward in the order of first use. Both containers need
// the same map: MSG writes it to its name-id storage, PST to its name-to-id map.
class NamedPropertyRegistry {
  public:
    // The id of the property, assigned on first use.
    std::uint16_t id_for(const NamedProperty& property);
    // Every property mapped so far; the one at index i has id 0x8000 + i.
    const std::vector<NamedProperty>& entries() const { return entries_; }

  private:
    std::vector<NamedProperty> entries_;
};

// The name-id map in its published stream form, shared by MSG's `__nameid_version1.0` storage and PST's
// name-to-id map.
struct NameIdStreams {
    std::string guids;    // the GUID stream: 16 bytes per set other than PS_MAPI and PS_PUBLIC_STRINGS
    std::string entries;  // the entry stream: 8 bytes per named property, in id order
    std::string strings;  // the string stream: per name, a 4-byte length and UTF-16LE, padded to 4 bytes
    // The hash buckets, one byte run per bucket (8 bytes per entry), `bucket_count` of them; MSG uses 0x1F.
    std::vector<std::string> buckets;
};

NameIdStreams name_id_streams(const NamedPropertyRegistry& registry, std::uint32_t bucket_count);

}  // namespace calyvex::calendar_engine::writers::mapi
