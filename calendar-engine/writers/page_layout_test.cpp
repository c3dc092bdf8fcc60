// The page flow breaks long text into the lines one pango layout of the whole paragraph would give, however few break
// points the text has; the page writers report each page of text they lay out, and a PNG lays out no more pages
// than its image can hold however long the text is.

#include "calendar-engine/writers/page_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calendar-engine/writers/pdf_writer.h"
#include "calendar-engine/writers/png_writer.h"

namespace calyvex::calendar_engine::writers {
namespace {

std::string line_text(PangoLayout* layout, int index) {
    const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, index);
    return std::string(pango_layout_get_text(layout) + line->start_index, static_cast<std::size_t>(line->length));
}

// The description's lines as the page flow draws them: after the heading and the rule under it.
std::vector<std::string> flow_lines(const std::string& paragraph) {
    PageFields fields;
    fields.heading = "Heading";
    fields.description = {paragraph};
    PageFlow flow(thread_typesetter(), fields);
    std::vector<std::string> lines;
    for (std::size_t i = 2; i < flow.lines().size(); ++i) {
        const FlowPiece& piece = flow.lines()[i].pieces.front();
        lines.push_back(line_text(piece.layout, piece.line));
    }
    return lines;
}

// The lines of one layout of the whole paragraph, set as the page sets its description.
std::vector<std::string> whole_layout_lines(const std::string& paragraph) {
    PangoLayout* layout = pango_layout_new(thread_typesetter().context());
    PangoFontDescription* font = pango_font_description_from_string("Sans 10");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, static_cast<int>(CONTENT_WIDTH * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_text(layout, paragraph.data(), static_cast<int>(paragraph.size()));
    std::vector<std::string> lines;
    for (int i = 0; i < pango_layout_get_line_count(layout); ++i) {
        lines.push_back(line_text(layout, i));
    }
    g_object_unref(layout);
    return lines;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
        out += piece;
    }
    return out;
}

// Letters without a break point and without a period, so that a line lost or repeated shows.
std::string one_word(std::size_t letters) {
    std::string out;
    for (std::size_t i = 0; out.size() < letters; ++i) {
        for (std::size_t n = i + 1; n > 0; n /= 26) {
            out += static_cast<char>('a' + n % 26);
        }
    }
    return out.substr(0, letters);
}

TEST(PageFlow, long_text_breaks_where_one_layout_of_it_would) {
    struct Case {
        const char* name;
        std::string paragraph;
    };
    const Case cases[] = {
        {"one word of 12,000 letters", one_word(12000)},
        {"ordinary words", repeated("Agenda and minutes of the weekly meeting, with notes. ", 12000)},
        {"words and a long word", repeated("short words ", 3000) + one_word(6000) + repeated(" more words", 300)},
        {"a long word broken once by a hyphen", one_word(6000) + "-" + one_word(6000)},
        {"CJK without blanks", repeated("\u6587\u5b57\u306e\u5217\u3067\u3059", 9000)},
        {"one letter under thousands of marks", "a" + repeated("\u0301", 9000) + repeated(" tail", 200)},
        {"short text, laid out whole", "A short description."},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> expected = whole_layout_lines(c.paragraph);
        EXPECT_GT(expected.size(), 0u) << c.name;
        EXPECT_EQ(flow_lines(c.paragraph), expected) << c.name;
    }
}

TEST(PageFlow, a_height_budget_ends_the_layout_at_the_first_line_past_it) {
    PageFields fields;
    fields.heading = "Heading";
    fields.description = {one_word(200000), "A paragraph after it."};
    const PageFlow whole(thread_typesetter(), fields);
    constexpr double BUDGET = 1000;
    const PageFlow cut(thread_typesetter(), fields, BUDGET);
    ASSERT_LT(cut.lines().size(), whole.lines().size());
    // The lines laid out are the whole flow's first ones, and only the last of them reaches past the budget.
    const auto placed = cut.place(INFINITY);
    EXPECT_GT(placed.back().top + cut.lines().back().height, BUDGET);
    EXPECT_LE(placed[placed.size() - 2].top + cut.lines()[placed.size() - 2].height, BUDGET);
    for (std::size_t i = 0; i < cut.lines().size(); ++i) {
        EXPECT_EQ(cut.lines()[i].height, whole.lines()[i].height) << i;
    }
}

// How many pages a PDF has: its page objects, the page tree left out.
int pdf_pages(const std::string& pdf) {
    int pages = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    }
    return pages;
}

struct Written {
    std::string bytes;
    int reports = 0;
};

Written write_item(FormatWriter& writer, const std::string& description) {
    CalendarItem item;
    item.subject = "Minutes";
    item.start = "2024-05-02T08:00:00Z";
    item.description = description;
    const ItemToWrite to_write{item, "", 1, "0001_Minutes_2024-05-02", {}, {}, nullptr};
    Written written;
    WriteSettings settings;
    settings.item_progress = [&written] { ++written.reports; };
    written.bytes = writer.item(to_write, settings);
    return written;
}

TEST(PageProgress, a_pdf_reports_each_page_its_text_fills) {
    struct Case {
        const char* name;
        std::string description;
        int at_least_pages;
    };
    const Case cases[] = {
        {"one page", "A short description.", 1},
        {"pages of paragraphs", repeated("Agenda and minutes of the weekly meeting, with notes.\n", 40000), 8},
        {"pages of one word", repeated("abcdefghijklmnopqrstuvwxyz", 60000), 6},
    };
    for (const auto& c : cases) {
        const auto writer = make_pdf_writer();
        const Written written = write_item(*writer, c.description);
        const int pages = pdf_pages(written.bytes);
        ASSERT_GE(pages, c.at_least_pages) << c.name;
        // Every page but the last is reported as it fills; the last one ends the item.
        EXPECT_EQ(written.reports, pages - 1) << c.name;
    }
}

TEST(PageProgress, a_png_lays_out_only_the_pages_its_image_holds) {
    // Without the cap, two megabytes of one word are some three hundred pages.
    const std::string word = repeated("abcdefghijklmnopqrstuvwxyz", 2 << 20);
    const auto writer = make_png_writer();
    const Written written = write_item(*writer, word);
    ASSERT_EQ(written.bytes.compare(1, 3, "PNG"), 0);
    const int image_pages = static_cast<int>(std::ceil(32767 / A4_CONTENT_HEIGHT));
    EXPECT_GT(written.reports, image_pages / 2);
    EXPECT_LE(written.reports, image_pages);
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers
