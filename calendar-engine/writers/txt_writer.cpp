/*
 * Writes each item as its subject line and preview text, followed by a separator line of 40
 * dashes; all items go into one .txt file.
 */
#include "calendar-engine/writers/txt_writer.h"

namespace calyvex::calendar_engine::writers {
namespace {

class TxtWriter : public FormatWriter {
  public:
    bool single_file() const override { return true; }
    ItemNeeds needs() const override { return {.component = false, .parallel_items = true}; }
    std::string extension() const override { return "txt"; }

    std::string item(const ItemToWrite& item, const WriteSettings&) override {
        std::string out = item.item.subject + "\n" + item.item.preview;
        // Makes the separator start on its own line. An empty preview already ends with the
        // newline after the subject.
        if (!out.ends_with('\n')) {
            out += '\n';
        }
        return out + std::string(40, '-') + "\n";
    }
};

}  // namespace

std::unique_ptr<FormatWriter> make_txt_writer() {
    return std::make_unique<TxtWriter>();
}

}  // namespace calyvex::calendar_engine::writers
