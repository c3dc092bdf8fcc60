/*
 * Renders each item as one PNG image of the page layout shared with the PDF writer, on the worker
 * threads, with each thread's typesetter. The item's lines are placed on a single endless page.
 * When they run past the tallest allowed image, only the lines that fit above a "(truncated)" note
 * are kept, and the note is drawn after them. The image is painted white, the kept lines are drawn
 * inside the page margin, and the PNG bytes are collected into a string.
 */
#include "calendar-engine/writers/png_writer.h"

#include <cmath>

#include "calendar-engine/writers/page_layout.h"

namespace calyvex::calendar_engine::writers {
namespace {

// The tallest image common readers and cairo itself accept.
constexpr int MAX_HEIGHT = 32767;

// One image per item, drawn on the workers, each with its thread's typesetter.
class PngWriter : public FormatWriter {
  public:
    ItemNeeds needs() const override { return {.parallel_items = true}; }
    bool single_file() const override { return false; }
    std::string extension() const override { return "png"; }

    std::string item(const ItemToWrite& item, const WriteSettings& settings) override {
        // One page as high as the content, whose text is laid out only as far as the image can show it.
        PageFlow flow(thread_typesetter(), page_fields(item), MAX_HEIGHT - 2 * PAGE_MARGIN, settings.item_progress);
        // An infinite page height keeps every line on page 0, so the placement tops run straight
        // down the image.
        const auto placements = flow.place(INFINITY);
        const double room = MAX_HEIGHT - 2 * PAGE_MARGIN;
        std::size_t shown = flow.lines().size();
        // The content height is the bottom of the last line. With no lines it is 0, and the image
        // is then just the two margins high.
        double content_height = placements.empty() ? 0 : placements.back().top + flow.lines().back().height;
        FlowLine note;
        double note_top = 0;
        const bool truncated = content_height > room;
        if (truncated) {
            note = flow.note_line("(truncated)");
            shown = 0;
            double bottom = 0;
            // Lines are kept while each one, plus the note below it, still ends within room, so
            // the note always fits. bottom tracks where the last kept line ends.
            while (shown < flow.lines().size() &&
                   placements[shown].top + flow.lines()[shown].height + note.gap_before + note.height <= room) {
                bottom = placements[shown].top + flow.lines()[shown].height;
                ++shown;
            }
            note_top = bottom + note.gap_before;
            content_height = note_top + note.height;
        }
        // Rounding up keeps the last pixel row of text from being clipped, and the result is
        // capped at MAX_HEIGHT.
        const int height = std::min(MAX_HEIGHT, static_cast<int>(std::ceil(content_height + 2 * PAGE_MARGIN)));

        // The surface is PAGE_WIDTH pixels wide. RGB24 has no alpha, so the white paint that
        // follows forms the background.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(PAGE_WIDTH), height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (std::size_t i = 0; i < shown; ++i) {
            PageFlow::draw(cr, flow.lines()[i], PAGE_MARGIN, PAGE_MARGIN + placements[i].top);
        }
        if (truncated) {
            PageFlow::draw(cr, note, PAGE_MARGIN, PAGE_MARGIN + note_top);
        }
        cairo_destroy(cr);
        std::string bytes;
        cairo_surface_write_to_png_stream(surface, append_to_string, &bytes);
        cairo_surface_destroy(surface);
        return bytes;
    }
};

}  // namespace

std::unique_ptr<FormatWriter> make_png_writer() {
    return std::make_unique<PngWriter>();
}

}  // namespace calyvex::calendar_engine::writers
