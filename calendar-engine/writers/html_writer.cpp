/*
 * Writes the HTML output: one page per item, with the item's attachments saved beside it, and an
 * index page at the end. write_companions saves an item's carried attachments into a
 * "<stem>_files" folder and records their names and links in saved_. The item call that follows
 * turns that record into a list of links on the page and clears it, so for each item the two calls
 * must come in that order. closing_file then lists every item file in index.html.
 */
#include "calendar-engine/writers/html_writer.h"

#include "calendar-engine/text.h"
#include "calendar-engine/writers/item_html.h"
#include "calendar-engine/writers/output_file.h"
#include "calendar-engine/writers/passive_name.h"
#include "calendar-engine/writers/text/html_text.h"
#include "calendar-engine/writers/text/naming.h"

namespace calyvex::calendar_engine::writers {
namespace {

// One saved attachment as its link shows it: the file name it got, and its URL relative to the
// page.
struct SavedAttachment {
    std::string shown_name;
    std::string relative_url;
};

class HtmlWriter : public FormatWriter {
  public:
    bool single_file() const override { return false; }
    // Pages are built from the item's fields and not from a parsed component, and the index needs
    // the list of item files. parallel_items stays false because saved_ is shared between calls.
    ItemNeeds needs() const override { return {.component = false, .page_list = true}; }
    std::string extension() const override { return "html"; }

    std::expected<void, std::string> write_companions(const OutputFolder& folder, const ItemToWrite& item,
                                                      const WriteSettings& settings) override {
        // Cleared first, so an item without carried attachments shows none left over from an
        // earlier item.
        saved_.clear();
        if (item.carried.empty()) {
            return {};
        }
        const std::string files_folder_name = item.file_stem + "_files";
        auto files_folder = folder.subfolder(files_folder_name);
        if (!files_folder) {
            return std::unexpected(files_folder.error());
        }
        for (std::size_t i = 0; i < item.carried.size(); ++i) {
            const Attachment& attachment = item.item.attachments[item.carried[i]];
            // The page's own policy does not reach a page its link opens: what a browser would render is saved
            // as text.
            std::string name =
                passive_file_name(attachment, attachment_file_name(attachment, item.carried[i]), item.carried_bytes[i]);
            // With reuse on, a file that already holds these bytes may be taken as it is, so a
            // resumed run links the same files.
            auto written = settings.reuse_identical_files
                               ? write_or_reuse_file(*files_folder, name, item.carried_bytes[i])
                               : write_new_file(*files_folder, name, item.carried_bytes[i]);
            if (!written) {
                return std::unexpected(written.error());
            }
            // The link uses the file name the write answered, not the name asked for, so the page
            // points at the file actually on disk.
            const std::string real_name = written->filename().string();
            saved_.push_back({real_name, percent_encode(files_folder_name) + "/" + percent_encode(real_name)});
        }
        return {};
    }

    std::string item(const ItemToWrite& item, const WriteSettings&) override {
        std::string body = item_fields_html(item.item);
        if (!saved_.empty()) {
            body += "<h2>Attachments</h2>\n<ul>\n";
            for (const auto& attachment : saved_) {
                // The URL is already percent-encoded and is HTML-escaped as well for the
                // attribute; the shown name is only escaped.
                body += "<li><a href=\"" + html_escape(attachment.relative_url) + "\">" +
                        html_escape(attachment.shown_name) + "</a></li>\n";
            }
            body += "</ul>\n";
        }
        // Consumed here, so the next item starts with no leftover links.
        saved_.clear();
        return html_document(item.item.subject, body);
    }

    std::pair<std::string, std::string> closing_file(const std::vector<std::filesystem::path>& item_files,
                                                     const WriteSettings& settings) override {
        std::string body = "<h1>" + html_escape(settings.display_name) + "</h1>\n<ul>\n";
        for (const auto& file : item_files) {
            const std::string name = file.filename().string();
            // Each link is a bare file name, so it resolves relative to the folder that holds the
            // pages.
            body += "<li><a href=\"" + html_escape(percent_encode(name)) + "\">" + html_escape(name) + "</a></li>\n";
        }
        body += "</ul>\n";
        return {"index.html", html_document(settings.display_name, body)};
    }

  private:
    std::vector<SavedAttachment> saved_;
};

}  // namespace

std::unique_ptr<FormatWriter> make_html_writer() {
    return std::make_unique<HtmlWriter>();
}

}  // namespace calyvex::calendar_engine::writers
