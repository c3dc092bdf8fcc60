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

// Calendars icalendar cannot read as the engine does (a BOM, blanks inside names, a zone it replaces with its own,
// text it rejects): their files are read for structure only, without comparing them with the source.
const std::set<std::string> STRUCTURE_ONLY = {"bom_calendar", "issue_351_whitespace_in_property_and_params",
                                              "ms_timezones", "big_bad_calendar", "issue42"};

TEST(MsgOutput, every_corpus_calendar_converts_and_reads_back_in_both_readers) {
    const fs::path corpus = testing::corpus_file("x").parent_path();
    ScratchFolder scratch;
    int calendars = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".ics") {
            continue;
        }
        ++calendars;
        const std::string stem = entry.path().stem().string();
        const fs::path out_dir = scratch.path() / std::to_string(calendars);
        auto run = testing::run_engine(testing::convert_arguments(entry.path().string(), "msg", out_dir.string()),
                                       scratch.path() / "appdata");
        ASSERT_EQ(run.exit_code, 0) << entry.path() << ": " << run.out;
        auto answer = testing::answer_of(run);
        ASSERT_TRUE(answer["Success"].get<bool>()) << run.out;
        if (answer["TotalConverted"] == 0) {
            continue;  // an empty calendar: no folder is made
        }
        std::vector<std::string> extra;
        if (STRUCTURE_ONLY.contains(stem)) {
            extra.push_back("--structure-only");
        }
        auto check = testing::read_back("msg", (out_dir / stem).string(), {entry.path().string()}, extra);
        EXPECT_EQ(check.exit_code, 0) << entry.path() << ":\n" << check.out << check.err;
        EXPECT_EQ(check.out, "ok " + std::to_string(answer["TotalConverted"].get<int>()) + "\n") << entry.path();
    }
    EXPECT_GE(calendars, 20);
}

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

}  // namespace
}  // namespace calyvex::calendar_engine
