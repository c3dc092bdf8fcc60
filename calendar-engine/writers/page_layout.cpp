#include "calendar-engine/writers/page_layout.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace calyvex::calendar_engine::writers {
namespace {

// "Sans" lets fontconfig choose the face and fall back, glyph by glyph, to any font that draws a script or emoji.
constexpr const char* HEADING_FONT = "Sans Bold 18";
constexpr const char* LABEL_FONT = "Sans Bold 10";
constexpr const char* BODY_FONT = "Sans 10";
constexpr double LABEL_COLUMN = 110.0;
constexpr double ROW_GAP = 6.0;
constexpr double SECTION_GAP = 16.0;
constexpr double LABEL_GRAY = 0.35;
// pango shapes the rest of a word that has no break point again for each line it cuts from it, so a long text is laid
// out a window of this many bytes (some nine lines) at a time: every line but a window's last is kept, and the next
// window starts where that last line did. pango fills each line before it looks at the next one, so the lines are the
// ones a single layout would make; text up to this size is laid out whole.
constexpr std::size_t LAYOUT_WINDOW_BYTES = 1024;

// Whether the layout's text has no place to break a line but between characters: no word boundary, blank or newline.
bool breaks_only_between_characters(PangoLayout* layout) {
    int count = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &count);
    // The last entry is the position after the last character, where the text ends anyway.
    for (int i = 1; i + 1 < count; ++i) {
        if (attributes[i].is_line_break) {
            return false;
        }
    }
    return true;
}

// The length of the longest prefix of `text` no longer than `size` that ends between two UTF-8 characters.
std::size_t utf8_prefix(std::string_view text, std::size_t size) {
    if (size >= text.size()) {
        return text.size();
    }
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
        --size;
    }
    return size;
}

}  // namespace

PageTypesetter::PageTypesetter()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())),
      options_(cairo_font_options_create()) {
    cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_, options_);
    pango_cairo_context_set_resolution(context_, 96.0);
    pango_context_set_round_glyph_positions(context_, FALSE);
}

PageTypesetter::~PageTypesetter() {
    cairo_font_options_destroy(options_);
    g_object_unref(context_);
}

cairo_status_t append_to_string(void* bytes, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(bytes)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

const PageTypesetter& thread_typesetter() {
    static thread_local PageTypesetter typesetter;
    return typesetter;
}

Placement PagePlacer::next(const FlowLine& line) {
    double top = y_ == 0 ? 0 : y_ + line.gap_before;
    if (top + line.height > content_height_ && y_ > 0) {
        ++page_;
        top = 0;
    }
    y_ = top + line.height;
    return {page_, top};
}

PageFlow::PageFlow(const PageTypesetter& typesetter, const PageFields& fields, double height_budget,
                   std::function<void()> page_filled)
    : typesetter_(typesetter), height_budget_(height_budget), page_filled_(std::move(page_filled)) {
    add_text_lines(fields.heading, HEADING_FONT, CONTENT_WIDTH, 0, 0, 0, nullptr);
    FlowLine rule;
    rule.rule = true;
    rule.height = 1;
    rule.gap_before = 8;
    add_line(std::move(rule));
    for (std::size_t i = 0; i < fields.rows.size(); ++i) {
        add_row(fields.rows[i].label, fields.rows[i].value, i == 0 ? 10 : ROW_GAP);
    }
    double gap = SECTION_GAP;
    for (const auto& paragraph : fields.description) {
        add_text_lines(paragraph, BODY_FONT, CONTENT_WIDTH, 0, 0, gap, nullptr);
        gap = 0;
    }
    if (!fields.attachments.empty()) {
        std::string names;
        for (const auto& name : fields.attachments) {
            names += (names.empty() ? "" : "\n") + name;
        }
        add_row("Attachments", names, SECTION_GAP);
    }
}

PageFlow::~PageFlow() {
    for (PangoLayout* each : layouts_) {
        g_object_unref(each);
    }
}

PangoLayout* PageFlow::layout(std::string_view text, const char* font, double width, PangoWrapMode wrap) {
    PangoLayout* made = pango_layout_new(typesetter_.context());
    layouts_.push_back(made);
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(made, description);
    pango_font_description_free(description);
    pango_layout_set_width(made, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(made, wrap);
    // Without added hyphens, the selectable text of a PDF is the calendar's text.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(made, attributes);
    pango_attr_list_unref(attributes);
    // Plain text: nothing in a calendar is read as markup.
    pango_layout_set_text(made, text.data(), static_cast<int>(text.size()));
    return made;
}

void PageFlow::drop_last_layout() {
    g_object_unref(layouts_.back());
    layouts_.pop_back();
}

void PageFlow::add_text_lines(std::string_view text, const char* font, double width, double x, double gray,
                              double gap_before, const FlowPiece* label) {
    std::size_t from = 0;
    // pango breaks a line of a word that has no break point only after it has looked for a word boundary in vain,
    // which costs as much again as the line itself. Text that breaks only between characters breaks at the same
    // places when that is all pango looks for, so once a window turns out to be such text, the next one is laid out
    // that way first, and again as usual if it turns out to have a break point after all.
    bool expect_char_breaks = false;
    while (!full()) {
        const std::string_view rest = text.substr(from);
        std::size_t window = LAYOUT_WINDOW_BYTES;
        for (;;) {
            const std::size_t size = utf8_prefix(rest, window);
            PangoLayout* made =
                layout(rest.substr(0, size), font, width, expect_char_breaks ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
            const bool char_breaks = breaks_only_between_characters(made);
            if (expect_char_breaks && !char_breaks) {
                drop_last_layout();
                expect_char_breaks = false;
                continue;
            }
            expect_char_breaks = char_breaks;
            if (size == rest.size()) {
                add_layout_lines(made, pango_layout_get_line_count(made), x, gray, gap_before, label);
                return;
            }
            const int lines = pango_layout_get_line_count(made);
            // A window that holds less than a line (a long run of combining marks) is doubled until it holds two.
            if (lines < 2) {
                window *= 2;
                continue;
            }
            add_layout_lines(made, lines - 1, x, gray, gap_before, label);
            from += static_cast<std::size_t>(pango_layout_get_line_readonly(made, lines - 1)->start_index);
            gap_before = 0;
            label = nullptr;
            break;
        }
    }
}

// Adds one flow line for each of the layout's first `count` lines; the first one also carries `label`, if any, on
// its row.
void PageFlow::add_layout_lines(PangoLayout* body, int count, double x, double gray, double gap_before,
                                const FlowPiece* label) {
    PangoLayoutIter* iter = pango_layout_get_iter(body);
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        FlowLine line;
        line.height = static_cast<double>(logical.height) / PANGO_SCALE;
        line.baseline = static_cast<double>(pango_layout_iter_get_baseline(iter) - logical.y) / PANGO_SCALE;
        line.gap_before = index == 0 ? gap_before : 0;
        // The line's own x holds its alignment: right-to-left paragraphs end at the right edge.
        line.pieces.push_back({body, index, x + static_cast<double>(logical.x) / PANGO_SCALE, gray});
        if (index == 0 && label != nullptr) {
            line.pieces.push_back(*label);
            PangoRectangle label_logical;
            PangoLayoutLine* label_line = pango_layout_get_line_readonly(label->layout, label->line);
            pango_layout_line_get_extents(label_line, nullptr, &label_logical);
            const double label_ascent = static_cast<double>(-label_logical.y) / PANGO_SCALE;
            const double label_descent = static_cast<double>(label_logical.height + label_logical.y) / PANGO_SCALE;
            const double descent = line.height - line.baseline;
            line.baseline = std::max(line.baseline, label_ascent);
            line.height = line.baseline + std::max(descent, label_descent);
        }
        add_line(std::move(line));
        ++index;
    } while (index < count && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

void PageFlow::add_line(FlowLine line) {
    height_ += (lines_.empty() ? 0 : line.gap_before) + line.height;
    if (page_filled_) {
        const std::size_t page = filled_pages_.next(line).page;
        if (page != last_page_) {
            last_page_ = page;
            page_filled_();
        }
    }
    lines_.push_back(std::move(line));
}

void PageFlow::add_row(const std::string& label, const std::string& value, double gap_before) {
    PangoLayout* label_layout = layout(label, LABEL_FONT, LABEL_COLUMN - 8);
    const FlowPiece label_piece{label_layout, 0, 0, LABEL_GRAY};
    add_text_lines(value, BODY_FONT, CONTENT_WIDTH - LABEL_COLUMN, LABEL_COLUMN, 0, gap_before, &label_piece);
}

FlowLine PageFlow::note_line(const std::string& text) {
    const std::size_t before = lines_.size();
    const double height = height_;
    const double budget = height_budget_;
    // The note is no part of the flow, so it fills no page either.
    auto page_filled = std::exchange(page_filled_, {});
    height_budget_ = INFINITY;
    add_text_lines(text, BODY_FONT, CONTENT_WIDTH, 0, LABEL_GRAY, SECTION_GAP, nullptr);
    FlowLine first = lines_[before];
    lines_.resize(before);
    height_ = height;
    height_budget_ = budget;
    page_filled_ = std::move(page_filled);
    return first;
}

std::vector<Placement> PageFlow::place(double content_height) const {
    std::vector<Placement> placements;
    placements.reserve(lines_.size());
    PagePlacer placer(content_height);
    for (const auto& line : lines_) {
        placements.push_back(placer.next(line));
    }
    return placements;
}

void PageFlow::draw(cairo_t* cr, const FlowLine& line, double left, double top) {
    if (line.rule) {
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_rectangle(cr, left, top, CONTENT_WIDTH, line.height);
        cairo_fill(cr);
        return;
    }
    for (const auto& piece : line.pieces) {
        cairo_set_source_rgb(cr, piece.gray, piece.gray, piece.gray);
        cairo_move_to(cr, left + piece.x, top + line.baseline);
        pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(piece.layout, piece.line));
    }
}

}  // namespace calyvex::calendar_engine::writers
