// The ids of a file's items: stable from run to run and kept when other items change.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/fnv1a.h"

namespace calyvex::calendar_engine {

// Gives the items of one file their ids, in file order. An id depends only on the item's key and on how many earlier
// items share that key, so it is the same in every run and survives changes to other items.
class ItemIdAssigner {
  public:
    // An item with a UID: its UID and its RECURRENCE-ID as written ("<TZID>:<value>", "" when absent).
    std::string assign_with_uid(std::string_view uid, std::string_view recurrence_id);
    // An item without a UID: its unfolded text with LF line ends.
    std::string assign_by_content(std::string_view unfolded);

  private:
    std::string finish(platform::Fnv1a64 prefix);

    // Keyed by the hash of the key's fields, which keeps memory per item small on large files.
    std::unordered_map<std::uint64_t, std::uint64_t> ordinals_;
    std::unordered_set<std::string> issued_;
};

}  // namespace calyvex::calendar_engine
