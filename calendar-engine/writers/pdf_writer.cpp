#include "calendar-engine/writers/pdf_writer.h"

#include <cairo-pdf.h>

#include <cmath>
#include <functional>
#include <utility>

#include "calendar-engine/writers/page_layout.h"

namespace calyvex::calendar_engine::writers {
namespace {

constexpr double POINTS_PER_PIXEL = 72.0 / 96.0;
constexpr double A4_WIDTH_POINTS = 210.0 / 25.4 * 72.0;
constexpr double A4_HEIGHT_POINTS = 297.0 / 25.4 * 72.0;

// A PDF document that hands out its bytes as cairo writes them: each page as it is shown, the fonts, outline and
// cross-reference table when it is finished. Its information dictionary holds the title, the creator and cairo's
// producer text, and no dates, so that the same items always give the same bytes.
class PdfDocument {
  public:
    explicit PdfDocument(const std::string& title)
        : surface_(cairo_pdf_surface_create_for_stream(append_to_string, &bytes_, A4_WIDTH_POINTS, A4_HEIGHT_POINTS)),
          cr_(cairo_create(surface_)) {
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Calyvex");
        // cairo stamps the time of creation; a text that is no date takes the stamp out again.
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, "");
        // The page is laid out in CSS pixels, as the PNG image is.
        cairo_scale(cr_, POINTS_PER_PIXEL, POINTS_PER_PIXEL);
    }
    ~PdfDocument() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Draws the item's pages; with `outline`, the item gets an outline entry that opens its first page.
    void add_item(const PageTypesetter& typesetter, const PageFields& fields, bool outline,
                  const std::function<void()>& page_filled) {
        if (outline) {
            const std::string target = "page=" + std::to_string(pages_ + 1);
            cairo_pdf_surface_add_outline(surface_, CAIRO_PDF_OUTLINE_ROOT, fields.heading.c_str(), target.c_str(),
                                          static_cast<cairo_pdf_outline_flags_t>(0));
        }
        PageFlow flow(typesetter, fields, INFINITY, page_filled);
        const auto placements = flow.place(A4_CONTENT_HEIGHT);
        std::size_t page = 0;
        for (std::size_t i = 0; i < flow.lines().size(); ++i) {
            if (placements[i].page != page) {
                cairo_show_page(cr_);
                ++pages_;
                page = placements[i].page;
            }
            PageFlow::draw(cr_, flow.lines()[i], PAGE_MARGIN, PAGE_MARGIN + placements[i].top);
        }
        cairo_show_page(cr_);
        ++pages_;
    }

    // The bytes written since the last call.
    std::string take_bytes() { return std::exchange(bytes_, {}); }

    // Ends the document and gives its last bytes.
    std::string finish() {
        cairo_surface_finish(surface_);
        return take_bytes();
    }

  private:
    std::string bytes_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    int pages_ = 0;
};

// One document per item, drawn on the workers, each with its thread's typesetter.
class PdfWriter : public FormatWriter {
  public:
    ItemNeeds needs() const override { return {.parallel_items = true}; }
    bool single_file() const override { return false; }
    std::string extension() const override { return "pdf"; }

    std::string item(const ItemToWrite& item, const WriteSettings& settings) override {
        const PageFields fields = page_fields(item);
        PdfDocument document(fields.heading);
        document.add_item(thread_typesetter(), fields, false, settings.item_progress);
        return document.finish();
    }
};

class SinglePdfWriter : public FormatWriter {
  public:
    bool single_file() const override { return true; }
    bool resumable_by_appending() const override { return false; }
    std::string extension() const override { return "pdf"; }

    std::string header(const WriteSettings& settings, const std::vector<std::string>&) override {
        document_ = std::make_unique<PdfDocument>(settings.display_name);
        return document_->take_bytes();
    }
    std::string item(const ItemToWrite& item, const WriteSettings& settings) override {
        document_->add_item(typesetter_, page_fields(item), true, settings.item_progress);
        return document_->take_bytes();
    }
    std::string trailer(const WriteSettings&) override {
        std::string last = document_->finish();
        document_.reset();
        return last;
    }

  private:
    PageTypesetter typesetter_;
    std::unique_ptr<PdfDocument> document_;
};

}  // namespace

std::unique_ptr<FormatWriter> make_pdf_writer() {
    return std::make_unique<PdfWriter>();
}

std::unique_ptr<FormatWriter> make_single_pdf_writer() {
    return std::make_unique<SinglePdfWriter>();
}

}  // namespace calyvex::calendar_engine::writers
