/*
 * Turns each item's key into a hex FNV-1a id that includes how many earlier items hashed the same
 * way, then adds a suffix so that no id is issued twice.
 */
#include "calendar-engine/reader/item_id.h"

namespace calyvex::calendar_engine {
namespace {

constexpr std::string_view SEPARATOR = "\x1f";

}  // namespace

std::string ItemIdAssigner::assign_with_uid(std::string_view uid, std::string_view recurrence_id) {
    platform::Fnv1a64 hash;
    // The "U" and "C" prefixes keep keys built from a UID apart from keys built from content.
    hash.add("U");
    hash.add(SEPARATOR);
    hash.add(uid);
    hash.add(SEPARATOR);
    hash.add(recurrence_id);
    return finish(hash);
}

std::string ItemIdAssigner::assign_by_content(std::string_view unfolded) {
    platform::Fnv1a64 hash;
    hash.add("C");
    hash.add(SEPARATOR);
    hash.add(unfolded);
    return finish(hash);
}

std::string ItemIdAssigner::finish(platform::Fnv1a64 hash) {
    // The count starts at 1 for each key hash, so the third item whose key hashes alike gets
    // ordinal 3.
    const std::uint64_t ordinal = ++ordinals_[hash.value()];
    hash.add(SEPARATOR);
    hash.add(std::to_string(ordinal));
    const std::string hex = hash.hex();
    std::string id = hex;
    // If two hashes give the same hex, the id takes "-2", "-3" and so on until it is unused.
    for (int suffix = 2; issued_.contains(id); ++suffix) {
        id = hex + "-" + std::to_string(suffix);
    }
    issued_.insert(id);
    return id;
}

}  // namespace calyvex::calendar_engine
