// The layout of printed pages: the page size, the typesetter and the flow of text onto pages.

#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/writers/page_fields.h"

namespace calyvex::calendar_engine::writers {

// A page in CSS pixels (96 per inch): A4 is 794 by 1123.
inline constexpr double PAGE_WIDTH = 794.0;
inline constexpr double A4_HEIGHT = 297.0 / 25.4 * 96.0;
inline constexpr double PAGE_MARGIN = 56.0;
inline constexpr double CONTENT_WIDTH = PAGE_WIDTH - 2 * PAGE_MARGIN;
inline constexpr double A4_CONTENT_HEIGHT = A4_HEIGHT - 2 * PAGE_MARGIN;

// The text settings every page of one writer is laid out with: fonts through fontconfig, 96 dpi, grey antialiasing
// and unhinted metrics, so that a PDF page and a PNG image break their lines alike. Not shared between threads.
class PageTypesetter {
  public:
    PageTypesetter();
    ~PageTypesetter();
    PageTypesetter(const PageTypesetter&) = delete;
    PageTypesetter& operator=(const PageTypesetter&) = delete;

    PangoContext* context() const { return context_; }

  private:
    PangoContext* context_;
    cairo_font_options_t* options_;
};

// A cairo write function that appends what cairo writes to the std::string `bytes` points to.
cairo_status_t append_to_string(void* bytes, const unsigned char* data, unsigned int length);

// The calling thread's own typesetter, made on first use: pango gives each thread a font map of its own, so writers
// whose items are drawn on several workers at once take this one instead of keeping a typesetter.
const PageTypesetter& thread_typesetter();

// One drawn line of a layout, placed within its flow line.
struct FlowPiece {
    PangoLayout* layout;
    int line;
    double x;
    double gray;  // 0 for black
};

// A line of the page flow: what is drawn side by side on one row (a label and the first line of its value). A flow
// line is never split between pages; text is wrapped to the content width, so nothing reaches past the page edge.
struct FlowLine {
    std::vector<FlowPiece> pieces;
    double height = 0;
    double baseline = 0;    // from the line's top
    double gap_before = 0;  // space above it, dropped at the top of a page
    bool rule = false;      // a thin line across the content width instead of text
};

// Where a flow line lands: which page, and its top within the page's content area.
struct Placement {
    std::size_t page = 0;
    double top = 0;
};

// Places flow lines one after another on pages whose content area is `content_height` high; a line that does not fit
// on the rest of a page starts the next one.
class PagePlacer {
  public:
    explicit PagePlacer(double content_height) : content_height_(content_height) {}
    Placement next(const FlowLine& line);

  private:
    double content_height_;
    std::size_t page_ = 0;
    double y_ = 0;
};

// An item's page texts laid out at the content width, ready to be cut into pages.
class PageFlow {
  public:
    // With a height budget, layout stops at the first line that takes the flow past it: a page that is cut there
    // lays out no more text than it can show. `page_filled`, when given, is called each time the lines laid out so
    // far fill another A4 page (placed as a PDF places them), so that a long text's layout shows how far it has got.
    PageFlow(const PageTypesetter& typesetter, const PageFields& fields, double height_budget = INFINITY,
             std::function<void()> page_filled = {});
    ~PageFlow();
    PageFlow(const PageFlow&) = delete;
    PageFlow& operator=(const PageFlow&) = delete;

    const std::vector<FlowLine>& lines() const { return lines_; }
    // A line of plain text in the body font, for notes such as "(truncated)".
    FlowLine note_line(const std::string& text);

    // Places every line on pages whose content area is `content_height` high.
    std::vector<Placement> place(double content_height) const;

    // Draws the line with its top at (left, top) in the current user space.
    static void draw(cairo_t* cr, const FlowLine& line, double left, double top);

  private:
    // Lines wrap between words, and a word longer than the line (a long address, a run of CJK text) is broken
    // between characters.
    PangoLayout* layout(std::string_view text, const char* font, double width,
                        PangoWrapMode wrap = PANGO_WRAP_WORD_CHAR);
    // Frees the layout made last, which no line uses.
    void drop_last_layout();
    // Lays out the text at the width and adds its lines, the first with `gap_before` and `label`, in time linear in
    // its length however few break points it has.
    void add_text_lines(std::string_view text, const char* font, double width, double x, double gray, double gap_before,
                        const FlowPiece* label);
    void add_layout_lines(PangoLayout* body, int count, double x, double gray, double gap_before,
                          const FlowPiece* label);
    void add_row(const std::string& label, const std::string& value, double gap_before);
    // Appends the line, counting its height and the pages it fills.
    void add_line(FlowLine line);

    bool full() const { return height_ > height_budget_; }

    const PageTypesetter& typesetter_;
    std::vector<PangoLayout*> layouts_;
    std::vector<FlowLine> lines_;
    double height_budget_;
    double height_ = 0;  // of the lines so far, one after another on a single page
    std::function<void()> page_filled_;
    PagePlacer filled_pages_{A4_CONTENT_HEIGHT};
    std::size_t last_page_ = 0;  // the A4 page the last line laid out landed on
};

}  // namespace calyvex::calendar_engine::writers
