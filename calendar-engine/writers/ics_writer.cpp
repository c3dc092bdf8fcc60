/*
 * Writes the ICS format as one VCALENDAR: header opens it and puts every zone text it is given
 * right after, item appends each item's component from serialize_item, and trailer closes it. Each
 * item's TZIDs map through the zones of its own calendar block.
 */
#include "calendar-engine/writers/ics_writer.h"

#include "calendar-engine/writers/ics_item.h"

namespace calyvex::calendar_engine::writers {
namespace {

class IcsWriter : public FormatWriter {
  public:
    bool single_file() const override { return true; }
    // The items' own text is all it writes; the zones go before the first item.
    ItemNeeds needs() const override {
        return {.fields = false, .preview = false, .component = true, .zones_up_front = true, .parallel_items = true};
    }
    std::string extension() const override { return "ics"; }

    std::string header(const WriteSettings& settings, const std::vector<std::string>& zone_texts) override {
        std::string out = calendar_header(settings.calendar_name, "");
        for (const auto& zone : zone_texts) {
            out += zone;
        }
        return out;
    }

    std::string item(const ItemToWrite& item, const WriteSettings& settings) override {
        // keep_html_description keeps its default of true, so X-ALT-DESC stays in the file, unlike
        // the message's calendar part.
        return serialize_item(item, {.keep_inline_attachments = settings.carry_attachments,
                                     .written_zone = written_zones(settings, item.item.calendar_index)});
    }

    std::string trailer(const WriteSettings&) override { return "END:VCALENDAR\r\n"; }
};

}  // namespace

std::unique_ptr<FormatWriter> make_ics_writer() {
    return std::make_unique<IcsWriter>();
}

}  // namespace calyvex::calendar_engine::writers
