#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace calyvex::calendar_engine {

// 64-bit FNV-1a, fed piece by piece.
class Fnv1a64 {
  public:
    void add(std::string_view bytes);
    std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Gives the items of one file their ids, in file order. An id depends only on the item's key and on how many earlier
// items share that key, so it is the same in every run and survives changes to other items.
class ItemIdAssigner {
  public:
    // An item with a UID: its UID and its RECURRENCE-ID as written ("<TZID>:<value>", "" when absent).
    std::string assign_with_uid(std::string_view uid, std::string_view recurrence_id);
    // An item without a UID: its unfolded text with LF line ends.
    std::string assign_by_content(std::string_view unfolded);

  private:
    std::string finish(Fnv1a64 prefix);

    // Keyed by the hash of the key's fields, which keeps memory per item small on large files.
    std::unordered_map<std::uint64_t, std::uint64_t> ordinals_;
    std::unordered_set<std::string> issued_;
};

}  // namespace calyvex::calendar_engine
