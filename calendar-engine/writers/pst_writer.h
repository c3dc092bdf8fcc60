// The personal-folders writer: one file of one calendar folder, as a PstFile.

#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "calendar-engine/writers/format_writer.h"
#include "calendar-engine/writers/mapi/item_properties.h"
#include "calendar-engine/writers/mapi/named_properties.h"
#include "calendar-engine/writers/pst/message_store.h"
#include "calendar-engine/writers/pst/pst_sink.h"

namespace calyvex::calendar_engine::writers {

// PST: one Unicode personal-folders file whose root holds one calendar folder, named after the source's
// DisplayName, with one message per item. The file refers to itself throughout (B-trees, maps and the header come
// last), so it is not a stream of item bytes: the convert run gives it a sink of its own (FormatSink::PstParts), which
// builds each file with a PstFile and splits the output into parts when asked.

// What a PstFile reads of each item: the model's fields and its preview, never the parsed component.
inline constexpr ItemNeeds PST_ITEM_NEEDS{.component = false, .folds_overrides = true};
// The extension of every PST file, parts included.
inline constexpr std::string_view PST_FILE_SUFFIX = ".pst";

// One personal-folders file being written: the store's skeleton, then one message per item as it comes, then the
// folders, the name-to-id map and the node database at finish(). Memory holds the node entries, 24 bytes a message,
// and a few blocks. `part` (1 for the first) goes into the store's ids, so the parts of a split differ.
class PstFile {
  public:
    PstFile(pst::PstSink& sink, const WriteSettings& settings, int part);

    // An item's message in this file's names, with the names it adds; the file is unchanged until it is added.
    struct Message {
        mapi::MessageProperties properties;
        mapi::NamedPropertyRegistry registry;
    };
    Message message_of(const ItemToWrite& item, const WriteSettings& settings) const;
    // The file's size, were it finished now, with the message in it as well.
    std::uint64_t projected_size_with(const Message& message) const;
    // Adds a message that message_of() made of this very file to the calendar folder.
    std::expected<void, std::string> add(Message message);
    std::size_t message_count() const { return messages_; }
    // Completes the file. Nothing may be added after.
    std::expected<void, std::string> finish();

  private:
    std::unique_ptr<pst::MessageStore> store_;
    mapi::NamedPropertyRegistry registry_;
    std::size_t messages_ = 0;
};

}  // namespace calyvex::calendar_engine::writers
