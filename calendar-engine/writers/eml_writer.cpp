/*
 * Provides the EML and EMLX writers, both built on item_message. EML writes that message as it is;
 * EMLX removes its CRs, puts the byte count of what is left in front and appends a property list
 * built by property_list.
 */
#include "calendar-engine/writers/eml_writer.h"

#include <algorithm>
#include <cstdio>

#include "calendar-engine/writers/item_message.h"
#include "calendar-engine/writers/text/html_text.h"

namespace calyvex::calendar_engine::writers {
namespace {

class EmlWriter : public FormatWriter {
  public:
    bool single_file() const override { return false; }
    ItemNeeds needs() const override { return {.parallel_items = true}; }
    std::string extension() const override { return "eml"; }

    std::string item(const ItemToWrite& item, const WriteSettings& settings) override {
        return item_message(item, settings);
    }
};

std::string without_cr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Every CR is dropped, so CRLF line ends become LF.
        if (c != '\r') {
            out += c;
        }
    }
    return out;
}

// The property-list trailer; plist strings are XML text, so they are escaped like HTML text.
std::string property_list(std::int64_t date_received, std::int64_t flags, std::string_view subject,
                          std::string_view sender) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n";
    out += "\t<key>date-received</key>\n\t<integer>" + std::to_string(date_received) + "</integer>\n";
    out += "\t<key>flags</key>\n\t<integer>" + std::to_string(flags) + "</integer>\n";
    // Escaped so that a '<' or '&' in a sender or subject cannot break the XML.
    out += "\t<key>sender</key>\n\t<string>" + html_escape(sender) + "</string>\n";
    out += "\t<key>subject</key>\n\t<string>" + html_escape(subject) + "</string>\n";
    out += "</dict>\n</plist>\n";
    return out;
}

class EmlxWriter : public FormatWriter {
  public:
    bool single_file() const override { return false; }
    ItemNeeds needs() const override { return {.parallel_items = true}; }
    std::string extension() const override { return "emlx"; }

    std::string item(const ItemToWrite& item, const WriteSettings& settings) override {
        std::string message = without_cr(item_message(item, settings));
        char count[16];
        // Counted after CR removal, so it matches the bytes written; left-justified to ten
        // characters, e.g. 1234 becomes "1234" with six spaces, then LF.
        std::snprintf(count, sizeof count, "%-10zu\n", message.size());
        // Clamped to 63, the largest value six bits hold, so the count cannot spill past bit 15.
        std::int64_t attachments = std::min<std::int64_t>(static_cast<std::int64_t>(item.carried.size()), 63);
        // Bit 0 marks the message as read; e.g. 3 carried attachments give 1 | (3 << 10) = 3073.
        std::int64_t flags = 1 | (attachments << 10);
        // The date comes from message_unix_time, given the settings' fallback seconds.
        return count + message +
               property_list(message_unix_time(item.item, settings.fallback_unix_seconds), flags, item.item.subject,
                             item.item.from);
    }
};

}  // namespace

std::unique_ptr<FormatWriter> make_eml_writer() {
    return std::make_unique<EmlWriter>();
}

std::unique_ptr<FormatWriter> make_emlx_writer() {
    return std::make_unique<EmlxWriter>();
}

}  // namespace calyvex::calendar_engine::writers
