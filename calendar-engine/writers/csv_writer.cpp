/*
 * Provides the CSV format writer: header gives a UTF-8 byte-order mark followed by the column
 * names, and item gives one record per item, with its cells in the same order.
 */
#include "calendar-engine/writers/csv_writer.h"

#include "calendar-engine/writers/text/csv_cell.h"
#include "calendar-engine/writers/text/naming.h"

namespace calyvex::calendar_engine::writers {
namespace {

class CsvWriter : public FormatWriter {
  public:
    bool single_file() const override { return true; }
    ItemNeeds needs() const override { return {.preview = false, .component = false, .parallel_items = true}; }
    std::string extension() const override { return "csv"; }

    std::string header(const WriteSettings&, const std::vector<std::string>&) override {
        return "\xEF\xBB\xBF" + csv_record({"Subject", "Start", "End", "All Day", "Location", "Organizer", "Attendees",
                                            "Categories", "Status", "Description", "UID", "Recurrence", "Attachments"});
    }

    std::string item(const ItemToWrite& item, const WriteSettings&) override {
        const CalendarItem& c = item.item;
        std::string names;
        // Only the attachments listed in carried are named, joined by "; ", each by
        // attachment_file_name with its index in the item's attachments.
        for (std::size_t index : item.carried) {
            names += (names.empty() ? "" : "; ") + attachment_file_name(c.attachments[index], index);
        }
        // Thirteen cells in the header's order: End takes effective_end, Organizer takes from and
        // Attendees takes to.
        return csv_record({c.subject, c.start, c.effective_end, c.all_day ? "true" : "false", c.location, c.from, c.to,
                           c.categories, c.status, c.description, c.uid, c.recurrence, names});
    }
};

}  // namespace

std::unique_ptr<FormatWriter> make_csv_writer() {
    return std::make_unique<CsvWriter>();
}

}  // namespace calyvex::calendar_engine::writers
