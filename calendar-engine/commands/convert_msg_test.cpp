// MSG output read back by msgconvert and olefile: every corpus calendar, and small fixtures for the cases the
// corpus lacks (non-ASCII names, no organizer, many attendees, a large attachment).

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "calendar-engine/base64.h"
#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

struct CorpusCalendar {
    std::string file;
    // icalendar cannot read it as the engine does (a BOM, blanks inside names, a zone it replaces with its own, text
    // it rejects): its files are read for structure only, without comparing them with the source.
    bool structure_only = false;
};

void PrintTo(const CorpusCalendar& c, std::ostream* out) {
    *out << c.file;
}

// Every calendar of the corpus, one test each, so that the large ones run side by side.
const std::vector<CorpusCalendar> CORPUS = {
    {"ical4j/EstoniaHolidays.ics"},
    {"ical4j/evolution.ics"},
    {"ical4j/korganizer_sample.ics"},
    {"ical4j/mathBirthdays.ics"},
    {"ical4j/sunbird_sample.ics"},
    {"node-ical/Office-2012-owa.ics"},
    {"node-ical/festival-multiday-rrule.ics"},
    {"node-ical/google-calendar-kiev-tz.ics"},
    {"node-ical/large-file-with-late-error.ics"},
    {"node-ical/ms_timezones.ics", true},
    {"node-ical/utf8-french-calendar.ics"},
    {"python-icalendar/big_bad_calendar.ics", true},
    {"python-icalendar/bom_calendar.ics", true},
    {"python-icalendar/broken_ical.ics"},
    {"python-icalendar/issue_127_categories_with_commas.ics"},
    {"python-icalendar/issue_1549_binary_attachment.ics"},
    {"python-icalendar/issue_351_whitespace_in_property_and_params.ics", true},
    {"python-recurring-ical-events/Germany.ics"},
    {"python-recurring-ical-events/daylight_saving_time.ics"},
    {"python-recurring-ical-events/issue42.ics", true},
    {"python-recurring-ical-events/issue_113_period_in_rdate.ics"},
    {"python-recurring-ical-events/issue_223_thunderbird.ics"},
    {"python-recurring-ical-events/issue_97_simple_journal.ics"},
    {"python-recurring-ical-events/issue_97_simple_todo.ics"},
};

TEST(MsgCorpusTable, lists_every_calendar_of_the_corpus) {
    const fs::path corpus = testing::corpus_file("x").parent_path();
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() == ".ics") {
            found.insert(fs::relative(entry.path(), corpus).string());
        }
    }
    std::set<std::string> listed;
    for (const auto& c : CORPUS) {
        listed.insert(c.file);
    }
    EXPECT_EQ(found, listed);
}

class MsgCorpus : public ::testing::TestWithParam<CorpusCalendar> {};

TEST_P(MsgCorpus, converts_and_reads_back_in_both_readers) {
    const fs::path input = testing::corpus_file(GetParam().file);
    const std::string stem = input.stem().string();
    ScratchFolder scratch;
    const fs::path out_dir = scratch.path() / "out";
    auto run = testing::run_engine(testing::convert_arguments(input.string(), "msg", out_dir.string()),
                                   scratch.path() / "appdata");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto answer = testing::answer_of(run);
    ASSERT_TRUE(answer["Success"].get<bool>()) << run.out;
    if (answer["TotalConverted"] == 0) {
        EXPECT_FALSE(fs::exists(out_dir / stem)) << "an empty calendar makes no folder";
        return;
    }
    std::vector<std::string> extra;
    if (GetParam().structure_only) {
        extra.push_back("--structure-only");
    }
    auto check = testing::read_back("msg", (out_dir / stem).string(), {input.string()}, extra);
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok " + std::to_string(answer["TotalConverted"].get<int>()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Corpus, MsgCorpus, ::testing::ValuesIn(CORPUS),
                         [](const ::testing::TestParamInfo<CorpusCalendar>& info) {
                             std::string name = fs::path(info.param.file).stem().string();
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

std::string attendee_lines(int count) {
    std::string lines;
    for (int i = 1; i <= count; ++i) {
        const std::string role = i % 3 == 0 ? "OPT-PARTICIPANT" : "REQ-PARTICIPANT";
        lines += "ATTENDEE;ROLE=" + role + ";CN=Gast " + std::to_string(i) + ":mailto:gast" + std::to_string(i) +
                 "@example.org\r\n";
    }
    return lines;
}

std::string folded_base64(std::string_view bytes) {
    const std::string text = encode_base64(bytes);
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += 72) {
        out += (at == 0 ? "" : "\r\n ") + text.substr(at, 72);
    }
    return out;
}

TEST(MsgOutput, fixtures_with_non_ascii_names_no_organizer_many_attendees_and_a_large_attachment_read_back) {
    ScratchFolder scratch;
    std::string large(5 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const std::string calendar =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//msg//EN\r\n"
        // Non-ASCII subject, names and place, with an alarm and a weekly rule.
        "BEGIN:VEVENT\r\nUID:msg-1\r\nDTSTAMP:20240501T080000Z\r\nDTSTART:20240502T081530Z\r\n"
        "DTEND:20240502T093000Z\r\nSUMMARY:Réunion 会議 🗓 Ελληνικά\r\nLOCATION:Zürich, Bahnhofstraße "
        "1\r\n"
        "ORGANIZER;CN=Zoë Ångström:mailto:zoe@example.org\r\n"
        "ATTENDEE;ROLE=REQ-PARTICIPANT;CN=Jürgen Groß:mailto:juergen@example.org\r\n"
        "ATTENDEE;ROLE=OPT-PARTICIPANT;CN=李小龙:mailto:li@example.org\r\n"
        "DESCRIPTION:Tagesordnung: Überblick\\nZweite Zeile\r\nRRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=4\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
        // No organizer and no attendees, all day.
        "BEGIN:VEVENT\r\nUID:msg-2\r\nDTSTAMP:20240501T080000Z\r\nDTSTART;VALUE=DATE:20240510\r\n"
        "DTEND;VALUE=DATE:20240511\r\nSUMMARY:Ohne Organisator\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n"
        // Fifty attendees.
        "BEGIN:VEVENT\r\nUID:msg-3\r\nDTSTAMP:20240501T080000Z\r\nDTSTART:20240603T120000Z\r\n"
        "DURATION:PT1H\r\nSUMMARY:Fifty guests\r\nORGANIZER:mailto:host@example.org\r\n" +
        attendee_lines(50) +
        "END:VEVENT\r\n"
        // A 5 MB attachment and a small one, on a to-do.
        "BEGIN:VTODO\r\nUID:msg-4\r\nDTSTAMP:20240501T080000Z\r\nDTSTART:20240701T090000Z\r\n"
        "DUE:20240705T170000Z\r\nSUMMARY:Große Anlage\r\nSTATUS:IN-PROCESS\r\nPERCENT-COMPLETE:40\r\n"
        "ATTACH;VALUE=BINARY;ENCODING=BASE64;FMTTYPE=application/octet-stream;FILENAME=daten.bin:" +
        folded_base64(large) +
        "\r\nATTACH;VALUE=BINARY;ENCODING=BASE64;FMTTYPE=text/plain;FILENAME=notiz.txt:" + folded_base64("Grüße\n") +
        "\r\nEND:VTODO\r\n"
        // A journal entry.
        "BEGIN:VJOURNAL\r\nUID:msg-5\r\nDTSTAMP:20240501T080000Z\r\nDTSTART:20240801T070000Z\r\n"
        "SUMMARY:Tagebuch\r\nDESCRIPTION:Ein Eintrag.\r\nEND:VJOURNAL\r\n"
        "END:VCALENDAR\r\n";
    const std::string input = scratch.write("fixtures.ics", calendar);
    const fs::path out_dir = scratch.path() / "out";
    auto run = testing::run_engine(testing::convert_arguments(input, "msg", out_dir.string()), scratch.path() / "a");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(testing::answer_of(run)["TotalConverted"], 5);
    auto check = testing::read_back("msg", (out_dir / "fixtures").string(), {input});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok 5\n");

    // Without attachments carried, the files hold none.
    const fs::path bare = scratch.path() / "bare";
    auto without = testing::run_engine(
        testing::convert_arguments(input, "msg", bare.string(), "", {{"--migrate-without-attachments", "true"}}),
        scratch.path() / "a");
    ASSERT_EQ(without.exit_code, 0) << without.out;
    auto bare_check = testing::read_back("msg", (bare / "fixtures").string(), {input}, {"--no-attachments"});
    EXPECT_EQ(bare_check.exit_code, 0) << bare_check.out << bare_check.err;

    // The same input gives the same bytes: the files hold no time of their own making.
    const fs::path again = scratch.path() / "again";
    ASSERT_EQ(
        testing::run_engine(testing::convert_arguments(input, "msg", again.string()), scratch.path() / "a").exit_code,
        0);
    for (const auto& entry : fs::directory_iterator(out_dir / "fixtures")) {
        EXPECT_EQ(testing::read_file(entry.path()), testing::read_file(again / "fixtures" / entry.path().filename()))
            << entry.path();
    }
}

// item_fields.ics, one case per item: a cancelled meeting with each answer, an optional attendee and a room, two
// categories, high priority and a relative alarm (fields-1); a cancelled item without attendees, two CATEGORIES lines
// sharing a value, low priority, an ACTION:NONE alarm before an absolute one (fields-2); addresses without "@", an
// end-relative and an after-start alarm, neither of which a reminder holds (fields-3); an all-day item whose
// organizer has no name (fields-4); a completed to-do with its date (fields-5); one in progress with an absolute
// alarm (fields-6); a yearly and a weekly to-do with an excluded date (fields-7, fields-8). Each file is read field by
// field and compared with icalendar's reading of the source; the item message keeps the addresses as written.
TEST(MsgOutput, item_fields_read_back_as_icalendar_reads_the_source) {
    ScratchFolder scratch;
    const std::string input = testing::testdata_file("item_fields.ics");
    for (const std::string format : {"msg", "eml"}) {
        const fs::path out_dir = scratch.path() / format;
        auto run =
            testing::run_engine(testing::convert_arguments(input, format, out_dir.string()), scratch.path() / "a");
        ASSERT_EQ(run.exit_code, 0) << run.out;
        auto check = testing::read_back(format, (out_dir / "item_fields").string(), {input}, {"--fields"});
        EXPECT_EQ(check.exit_code, 0) << format << ": " << check.out << check.err;
        EXPECT_EQ(check.out, "ok 8\n") << format;
    }
}

// overrides.ics: a weekly series whose second occurrence moved to another day under another subject (given before
// the series) and whose fourth moved later on its day to another place; a daily one with a moved occurrence and one
// that replaces a day after its end; an occurrence of a series that is not in the file. The series carry the moved
// occurrences as exceptions, each with its embedded message; the other two stay items of their own. No item fails,
// and the answer counts the items written.
TEST(MsgOutput, a_moved_occurrence_is_an_exception_of_its_series_and_no_file_of_its_own) {
    ScratchFolder scratch;
    const std::string input = testing::testdata_file("overrides.ics");
    const fs::path out_dir = scratch.path() / "msg";
    auto run = testing::run_engine(testing::convert_arguments(input, "msg", out_dir.string()), scratch.path() / "a");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto answer = testing::answer_of(run);
    EXPECT_EQ(answer["TotalItems"], 4);
    EXPECT_EQ(answer["TotalConverted"], 4);
    EXPECT_EQ(answer["Errors"].size(), 0u) << run.out;
    auto check = testing::read_back("msg", (out_dir / "overrides").string(), {input}, {"--patterns", "2"});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok 4\n");
}

}  // namespace
}  // namespace calyvex::calendar_engine
