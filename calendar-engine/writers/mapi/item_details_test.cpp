/*
 * Checks that read_item_text keeps alarm lines out of the item's own details and takes the
 * reminder from the first alarm that can hold one, folded or not. It also checks that no reminder
 * is given when no alarm qualifies.
 */
#include "calendar-engine/writers/mapi/item_details.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace calyvex::calendar_engine::writers::mapi {
namespace {

// An event whose alarms carry lines named like the event's own: the event's details come from its own lines alone,
// and its reminder from the first alarm a reminder can hold, however the lines are folded.
const std::string EVENT =
    "BEGIN:VEVENT\r\n"
    "UID:details-1\r\n"
    "DTSTART:20240301T090000Z\r\n"
    "BEGIN:VALARM\r\nACTION:NONE\r\nTRIGGER:-PT5M\r\nPRIORITY:1\r\nEND:VALARM\r\n"
    "BEGIN:VALARM\r\nACTION:EMAIL\r\nTRIGGER;RELATED=END:-PT10M\r\n"
    "ATTENDEE;ROLE=OPT-PARTICIPANT:mailto:alarm@example.org\r\nEND:VALARM\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIG\r\n GER:-PT\r\n 45M\r\nTRANSP:TRANSPARENT\r\nEND:VALARM\r\n"
    "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n"
    "PRIORITY:9\r\n"
    "ATTENDEE;PARTSTAT=accepted;CUTYPE=room:mailto:room@example.org\r\n"
    "CATEGORIES:Work,Travel\r\n"
    "END:VEVENT\r\n";

TEST(ItemText, reads_the_details_from_the_items_own_lines_and_the_reminder_from_its_first_usable_alarm) {
    const ItemText text = read_item_text(EVENT);

    // The first alarm is NONE and the second counts from the end. So the third, whose TRIGGER is
    // folded over three lines, gives 45 minutes, and the fourth is never read.
    ASSERT_TRUE(text.reminder.has_value());
    EXPECT_EQ(text.reminder->minutes_before_start, 45);
    EXPECT_FALSE(text.reminder->at.has_value());

    // PRIORITY:1, TRANSP and the opt-participant ATTENDEE inside the alarms are all passed over.
    // Importance comes from PRIORITY:9, busy status from CONFIRMED alone, and a single attendee
    // remains.
    EXPECT_EQ(importance_of(text), 0);
    EXPECT_EQ(busy_status(text, "CONFIRMED"), 2);
    const std::vector<AttendeeRole> roles = attendee_roles(text);
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_FALSE(roles[0].optional);
    EXPECT_TRUE(roles[0].resource);
    EXPECT_EQ(roles[0].track_status, 3);
    EXPECT_EQ(category_values(text), (std::vector<std::string>{"Work", "Travel"}));
}

TEST(ItemText, gives_no_reminder_when_no_alarm_can_hold_one) {
    struct Case {
        const char* what;
        std::string alarms;
    };
    const Case cases[] = {
        {"no alarm", ""},
        {"action none", "BEGIN:VALARM\r\nACTION:NONE\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n"},
        {"after the start", "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:PT5M\r\nEND:VALARM\r\n"},
        {"never closed", "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\n"},
    };
    for (const Case& c : cases) {
        // Each set of alarms sits inside a to-do, so the scan is checked outside events too.
        const ItemText text = read_item_text("BEGIN:VTODO\r\nUID:details-2\r\n" + c.alarms + "END:VTODO\r\n");
        EXPECT_FALSE(text.reminder.has_value()) << c.what;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::mapi
