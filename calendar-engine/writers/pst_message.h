// One item's message in the calendar folder of a personal-folders file.

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "calendar-engine/writers/mapi/item_properties.h"
#include "calendar-engine/writers/pst/message_store.h"
#include "calendar-engine/writers/pst/pst_property.h"

namespace calyvex::calendar_engine::writers {

// A property list of the property layer in the stored form of the personal-folders file (its booleans take one
// byte there).
std::vector<pst::PstProperty> pst_properties(const mapi::PropertyList& list);

// Writes one item's message into the store's calendar folder: its property context, its recipient table, its
// attachment table with one attachment object per carried attachment (the bytes as they are), and its row in the
// folder's contents table. Named properties must already be mapped through the registry the store's name-to-id map
// is made from.
std::expected<void, std::string> write_pst_message(pst::MessageStore& store, const mapi::MessageProperties& message);

// A close, rather high estimate of the bytes write_pst_message adds to the file, the B-tree entries and the contents
// row included.
std::uint64_t estimated_pst_message_bytes(const mapi::MessageProperties& message);

}  // namespace calyvex::calendar_engine::writers
