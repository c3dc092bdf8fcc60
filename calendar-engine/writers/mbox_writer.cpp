/*
 * Builds the MBOX format writer, which turns each item into one mboxrd entry: the organizer's
 * address as envelope sender, the item's message time on the From line, and the item's message as
 * the body. The output goes into a single file.
 */
#include "calendar-engine/writers/mbox_writer.h"

#include "calendar-engine/writers/item_message.h"
#include "calendar-engine/writers/mboxrd.h"

namespace calyvex::calendar_engine::writers {
namespace {

class MboxWriter : public FormatWriter {
  public:
    bool single_file() const override { return true; }
    // Each entry depends only on its own item, so items may be built in parallel.
    ItemNeeds needs() const override { return {.parallel_items = true}; }
    std::string extension() const override { return "mbox"; }

    std::string item(const ItemToWrite& item, const WriteSettings& settings) override {
        return mboxrd_entry(organizer_address(item.item), message_unix_time(item.item, settings.fallback_unix_seconds),
                            item_message(item, settings));
    }
};

}  // namespace

std::unique_ptr<FormatWriter> make_mbox_writer() {
    return std::make_unique<MboxWriter>();
}

}  // namespace calyvex::calendar_engine::writers
