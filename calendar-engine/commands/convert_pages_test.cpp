// PDF and PNG pages read back by poppler-utils, pngcheck and the pixels themselves, on real calendars and on a
// fixture with Cyrillic, CJK, right-to-left text, emoji and a description many pages long.

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;

// Runs the Python read-back script from the test data with the given arguments: format, output
// path, source calendar, then options such as --single, --expect and --absent. On success it
// prints "ok N".
testing::ChildRun read_back_pages(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{testing::testdata_file("read_back_pages.py")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return testing::run_python(all);
}

// Same call as the outputs test but with an explicit appdata folder, so a test can share or
// separate engine state between runs.
testing::ChildRun convert(const std::string& input, const std::string& format, const fs::path& out_dir,
                          const fs::path& appdata, const std::map<std::string, std::string>& overrides = {}) {
    return testing::run_engine(testing::convert_arguments(input, format, out_dir.string(), "", overrides), appdata);
}

// The files of a folder by name, hidden temporary files included, so that a leftover shows.
std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
        }
    }
    return files;
}

// How many forms a calendar is converted to: the single PDF always; the larger calendars skip the per-item PDF (and
// the largest the PNG too), whose reading back costs two reader runs per item; the benchmark covers their speed.
enum PageForms { kSinglePdf, kSinglePdfAndPng, kEveryForm };

struct PageCase {
    std::string file;
    PageForms forms;
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.file;
}

class ConvertPages : public ::testing::TestWithParam<PageCase> {};

// The single PDF is always made, and the forms value adds per-item PNG and then per-item PDF. A
// single run writes "<stem>.pdf"; a per-item run writes a folder named "<stem>".
TEST_P(ConvertPages, every_item_reads_back_from_its_pages_in_order) {
    const fs::path input = testing::corpus_file(GetParam().file);
    const std::string stem = input.stem().string();
    ScratchFolder scratch;
    struct Mode {
        std::string format;
        bool single;
    };
    std::vector<Mode> modes = {{"pdf", true}};
    if (GetParam().forms != kSinglePdf) {
        modes.push_back({"png", false});
    }
    if (GetParam().forms == kEveryForm) {
        modes.push_back({"pdf", false});
    }
    for (const auto& mode : modes) {
        const fs::path out_dir = scratch.path() / (mode.format + (mode.single ? "-single" : ""));
        // The single-PDF option is set explicitly for every mode, false for per-item runs, so no
        // default decides the layout.
        auto run = convert(input.string(), mode.format, out_dir, scratch.path() / "appdata",
                           {{"--create-single-pdf-per-folder", mode.single ? "true" : "false"}});
        ASSERT_EQ(run.exit_code, 0) << mode.format << ": " << run.out;
        auto answer = testing::answer_of(run);
        std::vector<std::string> arguments{mode.format, (out_dir / (mode.single ? stem + ".pdf" : stem)).string(),
                                           input.string()};
        if (mode.single) {
            arguments.push_back("--single");
        }
        auto check = read_back_pages(arguments);
        // No separate exit-code check is made: any reader failure shows as a mismatch against
        // TotalConverted, with its stdout and stderr printed.
        EXPECT_EQ(check.out, "ok " + std::to_string(answer["TotalConverted"].get<int>()) + "\n")
            << GetParam().file << " as " << mode.format << (mode.single ? " (single)" : "") << ":\n"
            << check.out << check.err;
    }
}

// Every corpus calendar that holds items and that the independent reader (icalendar) can read.
INSTANTIATE_TEST_SUITE_P(
    Corpus, ConvertPages,
    ::testing::Values(PageCase{"python-recurring-ical-events/Germany.ics", kEveryForm},
                      PageCase{"python-recurring-ical-events/daylight_saving_time.ics", kEveryForm},
                      PageCase{"python-recurring-ical-events/issue_223_thunderbird.ics", kEveryForm},
                      PageCase{"python-recurring-ical-events/issue_97_simple_todo.ics", kEveryForm},
                      PageCase{"python-recurring-ical-events/issue_97_simple_journal.ics", kEveryForm},
                      PageCase{"python-recurring-ical-events/issue_113_period_in_rdate.ics", kEveryForm},
                      PageCase{"python-recurring-ical-events/issue42.ics", kSinglePdf},
                      PageCase{"node-ical/Office-2012-owa.ics", kEveryForm},
                      PageCase{"node-ical/utf8-french-calendar.ics", kEveryForm},
                      PageCase{"node-ical/festival-multiday-rrule.ics", kSinglePdfAndPng},
                      PageCase{"node-ical/google-calendar-kiev-tz.ics", kEveryForm},
                      PageCase{"node-ical/large-file-with-late-error.ics", kSinglePdfAndPng},
                      PageCase{"python-icalendar/issue_1549_binary_attachment.ics", kEveryForm},
                      PageCase{"python-icalendar/issue_127_categories_with_commas.ics", kEveryForm},
                      PageCase{"ical4j/EstoniaHolidays.ics", kSinglePdfAndPng},
                      PageCase{"ical4j/sunbird_sample.ics", kSinglePdfAndPng},
                      PageCase{"ical4j/evolution.ics", kEveryForm},
                      PageCase{"ical4j/korganizer_sample.ics", kEveryForm},
                      PageCase{"ical4j/mathBirthdays.ics", kSinglePdf}),
    [](const ::testing::TestParamInfo<PageCase>& info) {
        // Test names come from the stem, with each non-alphanumeric character turned into '_', as
        // in the outputs test.
        std::string name = fs::path(info.param.file).stem().string();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

// The image as libpng reads it, through cairo.
class Picture {
  public:
    // cairo returns an error surface rather than NULL when the PNG cannot be read. So ok() checks
    // its status, and the destructor can always destroy it.
    explicit Picture(const fs::path& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Picture() { cairo_surface_destroy(surface_); }
    bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // Pixels in rows [from, to) that are darker than light grey.
    int ink(int from, int to) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        int count = 0;
        for (int y = std::max(0, from); y < std::min(to, height()); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width(); ++x) {
                const std::uint32_t pixel = row[x];
                const int brightness = ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
                count += brightness < 3 * 160 ? 1 : 0;
            }
        }
        return count;
    }

  private:
    cairo_surface_t* surface_;
};

class PagesFixture : public ::testing::Test {
  protected:
    std::string pages() const { return testing::testdata_file("pages.ics"); }
    // Finds the file in out_dir/pages whose name starts with "000<position>_" and ends in the
    // format's extension. The prefix fits positions 1 to 9, which covers the four items of
    // pages.ics. If nothing matches it returns an empty path, which Picture then fails to load.
    fs::path item_file(const fs::path& out_dir, const std::string& format, int position) const {
        for (const auto& entry : fs::directory_iterator(out_dir / "pages")) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("000" + std::to_string(position) + "_") && name.ends_with("." + format)) {
                return entry.path();
            }
        }
        return {};
    }
    ScratchFolder scratch_;
};

TEST_F(PagesFixture, pdf_pages_hold_every_field_in_every_script_and_long_text_flows_on) {
    const fs::path out_dir = scratch_.path() / "pdf";
    ASSERT_EQ(convert(pages(), "pdf", out_dir, scratch_.path() / "appdata").exit_code, 0);
    // Each --expect text must appear on the pages: dates with zone and offset, a recurrence,
    // names, Cyrillic, Japanese and Arabic text, a 400-character unbroken word, and lines from the
    // end of the long description. Item 3 holds that description.
    auto check = read_back_pages({"pdf",
                                  (out_dir / "pages").string(),
                                  pages(),
                                  "--expect",
                                  "Monday, 6 May 2024, 10:00 \u2013 11:30 (Europe/Moscow, UTC+03:00)",
                                  "--expect",
                                  "Every 2 weeks on Monday, 10 times",
                                  "--expect",
                                  "Анна Петрова <anna@example.com>",
                                  "--expect",
                                  "Иван Сидоров <ivan@example.com>",
                                  "--expect",
                                  "Работа, Планирование",
                                  "--expect",
                                  "Повестка дня:",
                                  "--expect",
                                  "Второй абзац описания.",
                                  "--expect",
                                  "notes.txt",
                                  "--expect",
                                  "Friday, 10 May 2024 \u2013 Saturday, 11 May 2024 (all day)",
                                  "--expect",
                                  "会議の議題は次のとおりです。",
                                  "--expect",
                                  "اجتماع الفريق في المكتب الرئيسي",
                                  "--expect",
                                  "Tentative",
                                  "--expect",
                                  "Monday, 20 May 2024, 17:00 (UTC)",
                                  "--expect",
                                  "Needs action",
                                  "--expect",
                                  "Unbroken" + std::string(400, 'x') + "End",
                                  "--expect",
                                  "Line 1300 of a description",
                                  "--expect",
                                  "The very last line.",
                                  "--expect",
                                  "(no subject)"});
    EXPECT_EQ(check.out, "ok 4\n") << check.out << check.err;

    auto info = testing::run_program("/usr/bin/pdfinfo", {item_file(out_dir, "pdf", 3).string()});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    // pdfinfo prints "Pages:" followed by spaces and the count. The text after the six-character
    // label goes to stoi, which skips the leading spaces.
    const auto at = info.out.find("Pages:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(std::stoi(info.out.substr(at + 6)), 20) << "2 600 lines of description fill many pages";

    // Without carried attachments, no attachment is named.
    const fs::path bare = scratch_.path() / "bare";
    // A second conversion into "bare" shares the same appdata. --absent makes the reader require
    // that the attachment name and the heading appear nowhere.
    ASSERT_EQ(convert(pages(), "pdf", bare, scratch_.path() / "appdata", {{"--migrate-without-attachments", "true"}})
                  .exit_code,
              0);
    check = read_back_pages(
        {"pdf", (bare / "pages").string(), pages(), "--absent", "notes.txt", "--absent", "Attachments"});
    EXPECT_EQ(check.out, "ok 4\n") << check.out << check.err;
}

TEST_F(PagesFixture, png_images_are_white_with_inked_headings_and_cut_at_the_height_limit) {
    const fs::path out_dir = scratch_.path() / "png";
    ASSERT_EQ(convert(pages(), "png", out_dir, scratch_.path() / "appdata").exit_code, 0);
    auto check = read_back_pages({"png", (out_dir / "pages").string(), pages()});
    EXPECT_EQ(check.out, "ok 4\n") << check.out << check.err;
    for (int position = 1; position <= 4; ++position) {
        SCOPED_TRACE("item " + std::to_string(position));
        const Picture picture(item_file(out_dir, "png", position));
        ASSERT_TRUE(picture.ok());
        // All four images must share this exact width, whatever their content.
        EXPECT_EQ(picture.width(), 794);
        // The bands check the layout: no ink in the first 40 rows, over 200 dark pixels in rows
        // 56–90 where the subject is drawn, and none in the last 30 rows.
        EXPECT_EQ(picture.ink(0, 40), 0) << "the top margin is white";
        EXPECT_GT(picture.ink(56, 90), 200) << "the subject's row has ink";
        EXPECT_EQ(picture.ink(picture.height() - 30, picture.height()), 0) << "the bottom margin is white";
    }
    // The long description stops at the limit, and its last row of text is the note "(truncated)".
    const Picture tall(item_file(out_dir, "png", 3));
    // cairo image surfaces cannot exceed 32767 pixels per side, so the long item must end close to
    // that limit and not beyond it.
    EXPECT_GT(tall.height(), 32000);
    EXPECT_LE(tall.height(), 32767);
    // The band 80 to 50 rows above the bottom, just above the white margin, must hold the
    // "(truncated)" note.
    EXPECT_GT(tall.ink(tall.height() - 80, tall.height() - 50), 20);
    const Picture short_one(item_file(out_dir, "png", 4));
    EXPECT_LT(short_one.height(), 400) << "a short item gives a short image";
}

TEST_F(PagesFixture, a_single_pdf_has_each_item_on_a_new_page_in_order_with_an_outline_entry) {
    const fs::path out_dir = scratch_.path() / "single";
    auto run =
        convert(pages(), "pdf", out_dir, scratch_.path() / "appdata", {{"--create-single-pdf-per-folder", "true"}});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // The single-PDF run reports only the one document, and no per-item folder is made beside it.
    EXPECT_EQ(testing::answer_of(run)["ConvertedFiles"], nlohmann::json::array({(out_dir / "pages.pdf").string()}));
    auto check = read_back_pages({"pdf", (out_dir / "pages.pdf").string(), pages(), "--single", "--expect",
                                  "Every 2 weeks on Monday, 10 times", "--expect", "The very last line."});
    EXPECT_EQ(check.out, "ok 4\n") << check.out << check.err;
    EXPECT_FALSE(fs::exists(out_dir / "pages")) << "no per-item folder";
}

TEST_F(PagesFixture, a_killed_single_pdf_is_made_again_on_resume_with_the_same_bytes) {
    const std::string input = testing::corpus_file("python-recurring-ical-events/Germany.ics").string();
    const std::map<std::string, std::string> single{{"--create-single-pdf-per-folder", "true"}};
    const fs::path appdata = scratch_.path() / "appdata";
    const fs::path reference = scratch_.path() / "reference";
    // An uninterrupted run makes the reference bytes that the resumed run must reproduce.
    ASSERT_EQ(convert(input, "pdf", reference, appdata, single).exit_code, 0);

    std::mt19937 random{std::random_device{}()};
    // The kill point is random within 1–150 so repeated runs stop at different items. SCOPED_TRACE
    // records it, so a failure can be reproduced.
    const int kill_at = std::uniform_int_distribution<int>(1, 150)(random);
    SCOPED_TRACE("killed at item " + std::to_string(kill_at));
    const fs::path out_dir = scratch_.path() / "killed";
    {
        testing::StreamingEngine run(testing::convert_arguments(input, "pdf", out_dir.string(), "", single), appdata);
        while (auto line = run.next_line()) {
            // Progress lines read "PROGRESS:<n>". atoi reads n after the nine-character prefix,
            // and the loop stops at the first count at or past the kill point.
            if (line->starts_with("PROGRESS:") && std::atoi(line->c_str() + 9) >= kill_at) {
                break;
            }
        }
        run.kill_now();
    }
    // Until the document is complete it lives under another name, so a kill never leaves a file
    // called Germany.pdf.
    EXPECT_FALSE(fs::exists(out_dir / "Germany.pdf")) << "a half-made document never carries the final name";

    auto overrides = single;
    overrides["--resume"] = "true";
    // The resumed run shares appdata with the killed one. For a single PDF the engine starts over,
    // reports Resumed false and says why in its message.
    auto resumed = convert(input, "pdf", out_dir, appdata, overrides);
    ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
    auto answer = testing::answer_of(resumed);
    EXPECT_EQ(answer["Message"],
              "Converted 159 items to PDF (a partial PDF cannot be continued; converted from the start)");
    EXPECT_FALSE(answer["Resumed"].get<bool>());
    // The same bytes as the uninterrupted run, and the killed run's partial file is gone.
    EXPECT_TRUE(files_in(out_dir) == files_in(reference));
}

TEST_F(PagesFixture, hostile_text_is_drawn_as_plain_text_and_its_names_stay_in_the_folder) {
    const std::string hostile = testing::testdata_file("hostile.ics");
    for (const std::string format : {"pdf", "png"}) {
        const fs::path out_dir = scratch_.path() / format;
        auto run = convert(hostile, format, out_dir, scratch_.path() / "appdata");
        ASSERT_EQ(run.exit_code, 0) << run.out;
        // hostile.ics yields three items in both pdf and png.
        EXPECT_EQ(testing::answer_of(run)["TotalConverted"], 3) << run.out;
        for (const auto& entry : fs::recursive_directory_iterator(scratch_.path() / format)) {
            if (entry.is_regular_file()) {
                // Every file written must sit directly in out_dir/hostile, so no item name creates
                // a subfolder or reaches above the output folder.
                EXPECT_EQ(entry.path().parent_path(), out_dir / "hostile") << entry.path();
            }
        }
    }
    // Markup in a subject is text on the page; the untrusted HTML body is drawn nowhere.
    auto check = read_back_pages({"pdf", (scratch_.path() / "pdf" / "hostile").string(), hostile, "--expect",
                                  "../../.bashrc <script>alert(1)</script>", "--absent", "alert(2)"});
    EXPECT_EQ(check.out, "ok 3\n") << check.out << check.err;
}

}  // namespace
}  // namespace calyvex::calendar_engine
