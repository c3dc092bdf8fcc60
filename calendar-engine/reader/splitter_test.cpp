/*
 * Tests split_file by writing bytes to a scratch file and collecting into a Split what its
 * callbacks report: the component blocks, the number of calendars, the calendar properties,
 * whether stray text was seen, and the error text. The cases cover line-end styles, folds, a BOM,
 * lower-case names, lines cut by a read at LineSource::BUFFER_BYTES, key-line mode, bad nesting,
 * refused files and open errors. Several tests split the same input with text kept, with only
 * sizes, and with only key lines, to show that each mode finds the same blocks at the same offsets
 * and sizes.
 */
#include "calendar-engine/reader/splitter.h"

#include <gtest/gtest.h>

#include <vector>

#include "calendar-engine/reader/line_source.h"
#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine {
namespace {

using testing::crlf;
using testing::ScratchFolder;

// Everything one split_file run reported, in report order. error stays empty when the walk
// succeeds.
struct Split {
    std::vector<ComponentBlock> blocks;
    int calendars = 0;
    bool stray = false;
    std::string error;
    std::vector<std::pair<std::string, std::string>> properties;
};

// `keep_key_lines` applies to the components whose text is not kept.
Split split(const std::string& bytes, bool keep_raw = true, bool keep_key_lines = false) {
    // The folder and its file last only for this call, so each split works on a fresh file.
    ScratchFolder folder;
    const std::string path = folder.write("in.ics", bytes);
    Split result;
    SplitterEvents events;
    events.on_calendar = [&](int) { ++result.calendars; };
    events.on_calendar_property = [&](int, const std::string& name, const std::string& value) {
        result.properties.emplace_back(name, value);
    };
    // One answer for every component name, so a case is either all text kept or all sizes only.
    events.keep_raw = [keep_raw](const std::string&) { return keep_raw; };
    // Key lines are asked for every component except VTIMEZONE, so a VTIMEZONE in key mode keeps
    // neither its text nor its key lines and its raw stays empty.
    if (keep_key_lines) {
        events.keep_key_lines = [](const std::string& name) { return name != "VTIMEZONE"; };
    }
    // Moves each block in and returns true, so the walk is never stopped early by this helper.
    events.on_component = [&](ComponentBlock&& block) {
        result.blocks.push_back(std::move(block));
        return true;
    };
    events.on_stray_text = [&] { result.stray = true; };
    // On failure the blocks reported before the failure stay in result alongside the error text.
    if (auto done = split_file(path, events); !done) {
        result.error = done.error();
    }
    return result;
}

// Component names in report order, used to compare runs without comparing raw text.
std::vector<std::string> names(const Split& result) {
    std::vector<std::string> out;
    for (const auto& block : result.blocks) {
        out.push_back(block.name);
    }
    return out;
}

// Every case must split without error, even those with no END:VCALENDAR or no final line end, and
// a VALARM nested in an event is not reported as a component of its own.
TEST(Splitter, cuts_components_across_line_ends_bom_folds_and_several_calendars) {
    const std::string event = "BEGIN:VEVENT\nUID:a\nEND:VEVENT\n";
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<std::string> components;
        int calendars;
    };
    const Case cases[] = {
        {"lf", "BEGIN:VCALENDAR\n" + event + "END:VCALENDAR\n", {"VEVENT"}, 1},
        {"crlf", crlf({"BEGIN:VCALENDAR", "BEGIN:VTODO", "END:VTODO", "END:VCALENDAR"}), {"VTODO"}, 1},
        {"cr only",
         "BEGIN:VCALENDAR\rBEGIN:VJOURNAL\rEND:VJOURNAL\rBEGIN:VEVENT\rEND:VEVENT\rEND:VCALENDAR\r",
         {"VJOURNAL", "VEVENT"},
         1},
        {"bom and blank lines",
         "\xEF\xBB\xBF\r\n  \r\nBEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n",
         {"VEVENT"},
         1},
        {"folded BEGIN line", "BEGIN:VCALENDAR\r\nBEGIN:VEV\r\n ENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", {"VEVENT"}, 1},
        {"lower-case names", "begin:vcalendar\nbegin:vevent\nend:vevent\nend:vcalendar\n", {"VEVENT"}, 1},
        {"two calendars",
         "BEGIN:VCALENDAR\n" + event + "END:VCALENDAR\nBEGIN:VCALENDAR\n" + event + event + "END:VCALENDAR\n",
         {"VEVENT", "VEVENT", "VEVENT"},
         2},
        {"alarm stays inside its event",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nBEGIN:VALARM\nEND:VALARM\nEND:VEVENT\n",
         {"VEVENT"},
         1},
        {"no final line end", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VEVENT", {"VEVENT"}, 1},
    };
    // Only names and the calendar count are checked here; the malformed flags of these blocks are
    // not asserted.
    for (const auto& c : cases) {
        const Split result = split(c.bytes);
        EXPECT_EQ(result.error, "") << c.name;
        EXPECT_EQ(names(result), c.components) << c.name;
        EXPECT_EQ(result.calendars, c.calendars) << c.name;
    }
}

// The fold inside SUMMARY stays folded in raw, and raw_size counts each CRLF as two bytes, so
// raw_size equals the length of item.
TEST(Splitter, keeps_the_raw_text_and_its_exact_size) {
    const std::string item = "BEGIN:VEVENT\r\nSUMMARY:Fold\r\n ed\r\nEND:VEVENT\r\n";
    const Split result = split("BEGIN:VCALENDAR\r\n" + item + "END:VCALENDAR\r\n");
    ASSERT_EQ(result.blocks.size(), 1u);
    EXPECT_EQ(result.blocks[0].raw, item);
    EXPECT_EQ(result.blocks[0].raw_size, item.size());
    EXPECT_FALSE(result.blocks[0].malformed);
}

TEST(Splitter, finds_the_same_components_whether_or_not_it_keeps_their_text) {
    // " BEGIN:VALARM" continues the X-NOTE line, so it is no BEGIN, while "B" folded onto
    // "EGIN:VALARM" unfolds to a real BEGIN:VALARM. "\tEND:VEVENT" continues DESCRIPTION, and the
    // VEVENT's END ends in a bare CR before a VTODO with LF line ends. Both modes must see the
    // same nesting through all of these.
    const std::string text =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEXDATE:20240101\r\nX-NOTE:folded\r\n BEGIN:VALARM\r\n"
        "B\r\n EGIN:VALARM\r\nbegin:x-inner\r\nend:x-inner\r\nEND:VALARM\r\nDESCRIPTION:e\r\n\tEND:VEVENT\r\n"
        "END:VEVENT\rBEGIN:VTODO\nSUMMARY:s\nEND:VTODO\nEND:VCALENDAR\n";
    const Split kept = split(text, true);
    const Split sized = split(text, false);
    ASSERT_EQ(names(kept), (std::vector<std::string>{"VEVENT", "VTODO"}));
    ASSERT_EQ(names(sized), names(kept));
    for (std::size_t i = 0; i < kept.blocks.size(); ++i) {
        // The size-only mode must measure the same bytes the kept mode copies, with no text.
        EXPECT_EQ(sized.blocks[i].raw_size, kept.blocks[i].raw_size);
        EXPECT_EQ(kept.blocks[i].raw_size, kept.blocks[i].raw.size());
        EXPECT_EQ(sized.blocks[i].raw, "");
        EXPECT_FALSE(kept.blocks[i].malformed);
        EXPECT_FALSE(sized.blocks[i].malformed);
    }
}

// The file is read in pieces of LineSource::BUFFER_BYTES; each case puts a line end, a fold, or the first byte of a
// line that matters right at the first cut, where a line lies partly in one read and partly in the next.
TEST(Splitter, reads_a_line_cut_by_the_end_of_a_read_as_a_whole_one) {
    // before holds calendar property lines placed ahead of the event, and calendar_name, when not
    // empty, is the unfolded X-WR-CALNAME value the walk must report.
    struct Case {
        std::string name;
        std::string before;  // calendar lines before the event
        std::string event;
        std::size_t cut;  // the index in before + event of the first byte of the second read
        std::string calendar_name;
    };
    const std::string alarm = "BEGIN:VALARM\r\nEND:VALARM\r\n";
    const Case cases[] = {
        {"CRLF cut between CR and LF", "", "BEGIN:VEVENT\r\n" + alarm + "END:VEVENT\r\n", 13, ""},
        {"BEGIN line right after the cut", "", "BEGIN:VEVENT\r\nX-A:1\r\n" + alarm + "END:VEVENT\r\n", 21, ""},
        {"bare CR right before the cut", "", "BEGIN:VEVENT\rX-A:1\rBEGIN:VALARM\rEND:VALARM\rEND:VEVENT\r", 19, ""},
        {"END line right after an LF", "", "BEGIN:VEVENT\nX-A:1\nBEGIN:VALARM\nEND:VALARM\nEND:VEVENT\n", 32, ""},
        {"fold of an END line at the cut", "", "BEGIN:VEVENT\r\nBEGIN:VALARM\r\nEND:VAL\r\n ARM\r\nEND:VEVENT\r\n", 37,
         ""},
        {"value cut where it reads like a BEGIN line", "", "BEGIN:VEVENT\r\nX-A:BEGIN:VALARM\r\nEND:VEVENT\r\n", 18,
         ""},
        {"BEGIN line cut in its name", "", "BEGIN:VEVENT\r\n" + alarm + "END:VEVENT\r\n", 19, ""},
        {"folded calendar property cut between CR and LF", "X-WR-CALNAME:Team\r\n  cal\r\n",
         "BEGIN:VEVENT\r\nEND:VEVENT\r\n", 18, "Team cal"},
        {"fold of a calendar property at the cut", "X-WR-CALNAME:Team\r\n  cal\r\n", "BEGIN:VEVENT\r\nEND:VEVENT\r\n",
         19, "Team cal"},
    };
    const std::string head = "BEGIN:VCALENDAR\r\nX-PAD:";
    for (const Case& c : cases) {
        // head, pad and "\r\n" together take BUFFER_BYTES - cut bytes, so byte cut of before +
        // event lands at file index BUFFER_BYTES. For "CRLF cut between CR and LF", cut 13 in
        // "BEGIN:VEVENT\r\n" is the LF, with the CR at 12 ending the first read.
        const std::string pad(LineSource::BUFFER_BYTES - head.size() - 2 - c.cut, 'p');
        const std::string prefix = head + pad + "\r\n" + c.before;
        const std::string file = prefix + c.event + "END:VCALENDAR\r\n";
        // Guards the arithmetic above: if the cut misses its byte, the case would test nothing.
        ASSERT_EQ(file[LineSource::BUFFER_BYTES], (c.before + c.event)[c.cut]) << c.name;
        // Text kept, only sizes, and only the key lines: three ways through the reader.
        for (const Split& result : {split(file, true), split(file, false), split(file, false, true)}) {
            EXPECT_EQ(result.error, "") << c.name;
            ASSERT_EQ(names(result), std::vector<std::string>{"VEVENT"}) << c.name;
            const ComponentBlock& block = result.blocks[0];
            EXPECT_FALSE(block.malformed) << c.name;
            // offset counts every byte before the event's BEGIN, the padding line and before
            // included.
            EXPECT_EQ(block.offset, prefix.size()) << c.name;
            EXPECT_EQ(block.raw_size, c.event.size()) << c.name;
            // For "Team\r\n  cal", unfolding drops the CRLF and one blank, leaving "Team cal"; cut
            // 18 puts the LF of that CRLF at the start of the second read, and cut 19 its first
            // blank.
            if (!c.calendar_name.empty()) {
                ASSERT_FALSE(result.properties.empty()) << c.name;
                EXPECT_EQ(result.properties.back().first, "X-WR-CALNAME") << c.name;
                EXPECT_EQ(result.properties.back().second, c.calendar_name) << c.name;
            }
        }
        // Only the mode that keeps the text can be checked byte for byte against the event.
        EXPECT_EQ(split(file, true).blocks[0].raw, c.event) << c.name;
    }
}

TEST(Splitter, keeps_only_the_key_lines_when_asked_and_locates_the_whole_text) {
    using namespace std::string_literals;
    // The alarm's own UID line is among the lines key mode keeps, inside the event's raw.
    const std::string alarm = "BEGIN:VALARM\r\nUID:alarm\r\nACTION:DISPLAY\r\nEND:VALARM\r\n";
    const std::string attach = "ATTACH;ENCODING=BASE64;VALUE=BINARY:QUJD\r\n REVG\r\n\tR0g=\r\n";
    const std::string event = "BEGIN:VEVENT\r\nDTSTAMP:20240101T000000Z\r\n" + attach + "uid:fold\r\n ed\r\n" +
                              "RECURRENCE-ID;TZID=\"A:B\":20240102T100000\r\nSUMMARY:s\r\n" + alarm +
                              "URL:https://example.org/\r\nEND:VEVENT\r\n";
    // A NUL that a reader dropping NUL would turn into a fold of the SUMMARY line before it.
    const std::string nul_fold = "BEGIN:VTODO\r\nSUMMARY:a\r\n\0 b\r\nEND:VTODO\r\n"s;
    const std::string zone = "BEGIN:VTIMEZONE\r\nTZID:A\r\nEND:VTIMEZONE\r\n";
    // No line end and no END, so this VJOURNAL stays open at the end of the file and must be
    // reported malformed in both modes.
    const std::string open_at_end = "BEGIN:VJOURNAL\nDESCRIPTION:d\nUID:j";
    // The BOM ahead of the first BEGIN:VCALENDAR counts toward every offset, which the substr
    // check below relies on.
    const std::string file =
        "\xEF\xBB\xBF"
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" +
        zone + event + nul_fold + "END:VCALENDAR\r\nBEGIN:VCALENDAR\n" + open_at_end;

    const Split whole = split(file, true);
    const Split keys = split(file, false, true);
    ASSERT_EQ(names(keys), (std::vector<std::string>{"VTIMEZONE", "VEVENT", "VTODO", "VJOURNAL"}));
    ASSERT_EQ(names(whole), names(keys));
    for (std::size_t i = 0; i < keys.blocks.size(); ++i) {
        const ComponentBlock& block = keys.blocks[i];
        // The offset and raw_size of a key-mode block must point at exactly the whole text that
        // the kept mode copies.
        EXPECT_EQ(file.substr(block.offset, block.raw_size), whole.blocks[i].raw) << block.name;
        EXPECT_EQ(block.offset, whole.blocks[i].offset) << block.name;
        EXPECT_EQ(block.malformed, whole.blocks[i].malformed) << block.name;
        // With the whole text kept there is nothing to be unsure of, whatever lines it holds.
        EXPECT_FALSE(whole.blocks[i].key_lines_unsure) << block.name;
    }
    EXPECT_EQ(keys.blocks[0].raw, "");
    // DTSTAMP, the folded ATTACH with its blank and tab continuations, SUMMARY and ACTION are
    // dropped, while the uid line keeps its fold and the URL line is kept.
    EXPECT_EQ(keys.blocks[1].raw,
              "BEGIN:VEVENT\r\nuid:fold\r\n ed\r\nRECURRENCE-ID;TZID=\"A:B\":20240102T100000\r\n"
              "BEGIN:VALARM\r\nUID:alarm\r\nEND:VALARM\r\nURL:https://example.org/\r\nEND:VEVENT\r\n");
    EXPECT_FALSE(keys.blocks[1].key_lines_unsure);
    // The VTODO holds a line that begins with NUL, so its key lines are flagged unsure.
    EXPECT_TRUE(keys.blocks[2].key_lines_unsure);
    // DESCRIPTION is dropped, and the UID line keeps no line end because the file has none.
    EXPECT_EQ(keys.blocks[3].raw, "BEGIN:VJOURNAL\nUID:j");
    EXPECT_TRUE(keys.blocks[3].malformed);
}

TEST(Splitter, marks_malformed_components_but_keeps_them_as_items) {
    // 200 levels of X-NEST inside one VEVENT, followed by a plain VEVENT that must still come out
    // whole and not malformed.
    std::string deep = "BEGIN:VCALENDAR\nBEGIN:VEVENT\n";
    for (int i = 0; i < 200; ++i) {
        deep += "BEGIN:X-NEST\n";
    }
    for (int i = 0; i < 200; ++i) {
        deep += "END:X-NEST\n";
    }
    deep += "END:VEVENT\nBEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n";
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<std::string> components;
        std::vector<bool> malformed;
    };
    // In "END closes the wrong component", END:VEVENT arrives while VALARM is open; the event is
    // still closed and malformed, and the VTODO after it is found intact. In "END:VCALENDAR inside
    // an item", the open event is malformed and the next calendar's event is not, though that
    // calendar is never closed.
    const Case cases[] = {
        {"missing END:VCALENDAR and END:VEVENT", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\n", {"VEVENT"}, {true}},
        {"END closes the wrong component",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nBEGIN:VALARM\nEND:VEVENT\nBEGIN:VTODO\nEND:VTODO\nEND:VCALENDAR\n",
         {"VEVENT", "VTODO"},
         {true, false}},
        {"END without BEGIN",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VALARM\nEND:VEVENT\nEND:VCALENDAR\n",
         {"VEVENT"},
         {true}},
        {"END:VCALENDAR inside an item",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VCALENDAR\nBEGIN:VCALENDAR\n"
         "BEGIN:VEVENT\nEND:VEVENT\n",
         {"VEVENT", "VEVENT"},
         {true, false}},
        {"200 nested components", deep, {"VEVENT", "VEVENT"}, {true, false}},
    };
    for (const auto& c : cases) {
        const Split result = split(c.bytes);
        EXPECT_EQ(result.error, "") << c.name;
        ASSERT_EQ(names(result), c.components) << c.name;
        for (std::size_t i = 0; i < c.malformed.size(); ++i) {
            EXPECT_EQ(result.blocks[i].malformed, c.malformed[i]) << c.name << " #" << i;
        }
    }
    // The deep event is both malformed and too_deep, so no reader should parse it.
    EXPECT_TRUE(split(deep).blocks[0].too_deep);
}

TEST(Splitter, refuses_what_is_not_a_calendar_and_reports_stray_text) {
    // An empty or blank file, a first line that is not BEGIN:VCALENDAR even if one follows, and a
    // component with no calendar around it all fail with the same text.
    const std::pair<std::string, std::string> refused[] = {
        {"", "Not an iCalendar file (no BEGIN:VCALENDAR)"},
        {"\r\n\r\n", "Not an iCalendar file (no BEGIN:VCALENDAR)"},
        {"hello\nBEGIN:VCALENDAR\n", "Not an iCalendar file (no BEGIN:VCALENDAR)"},
        {"BEGIN:VEVENT\nEND:VEVENT\n", "Not an iCalendar file (no BEGIN:VCALENDAR)"},
    };
    for (const auto& [bytes, error] : refused) {
        EXPECT_EQ(split(bytes).error, error) << bytes;
    }
    // The VEVENT after END:VCALENDAR lies outside every calendar, so it is only stray text and not
    // a block.
    const Split stray = split("BEGIN:VCALENDAR\nEND:VCALENDAR\ntrailing junk\nBEGIN:VEVENT\nEND:VEVENT\n");
    EXPECT_TRUE(stray.stray);
    EXPECT_TRUE(stray.blocks.empty());
}

TEST(Splitter, reports_why_a_file_cannot_be_opened) {
    ScratchFolder folder;
    // events is left empty: the open fails before any callback could be called.
    SplitterEvents events;
    const auto missing = split_file((folder.path() / "absent.ics").string(), events);
    ASSERT_FALSE(missing.has_value());
    // The text after the prefix is the system's message for the failed open.
    EXPECT_EQ(missing.error(), "Cannot open calendar file: No such file or directory");
    const auto directory = split_file(folder.path().string(), events);
    ASSERT_FALSE(directory.has_value());
    EXPECT_EQ(directory.error(), "Cannot open calendar file: Is a directory");
}

}  // namespace
}  // namespace calyvex::calendar_engine
