/*
 * Builds each item id as an FNV-1a hash of a tagged key ("U" for UID and RECURRENCE-ID, "C" for
 * content) plus the number of times that key's hash has already come up, printed as 16 hex digits.
 */
#include "calendar-engine/item_id.h"

#include <cstdio>

namespace calyvex::calendar_engine {
namespace {

constexpr std::string_view SEPARATOR = "\x1f";

}  // namespace

void Fnv1a64::add(std::string_view bytes) {
    for (const char c : bytes) {
        hash_ ^= static_cast<unsigned char>(c);
        hash_ *= 0x100000001b3ull;
    }
}

std::string ItemIdAssigner::assign_with_uid(std::string_view uid, std::string_view recurrence_id) {
    Fnv1a64 hash;
    hash.add("U");
    hash.add(SEPARATOR);
    hash.add(uid);
    hash.add(SEPARATOR);
    hash.add(recurrence_id);
    return finish(hash);
}

std::string ItemIdAssigner::assign_by_content(std::string_view unfolded) {
    Fnv1a64 hash;
    hash.add("C");
    hash.add(SEPARATOR);
    hash.add(unfolded);
    return finish(hash);
}

std::string ItemIdAssigner::finish(Fnv1a64 hash) {
    // Two items with the same key get ordinals 1 and 2, and so different ids.
    const std::uint64_t ordinal = ++ordinals_[hash.value()];
    hash.add(SEPARATOR);
    hash.add(std::to_string(ordinal));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash.value()));
    std::string id = hex;
    // If the final hashes of different keys match, the ids still differ: the later ones get "-2",
    // "-3" and so on.
    for (int suffix = 2; issued_.contains(id); ++suffix) {
        id = std::string(hex) + "-" + std::to_string(suffix);
    }
    issued_.insert(id);
    return id;
}

}  // namespace calyvex::calendar_engine
