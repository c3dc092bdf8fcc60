#include "calendar-engine/reader/recurrence_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar-engine/reader/ical_parse.h"

namespace calyvex::calendar_engine {
namespace {

// A zone of `copies` STANDARD observances from `dtstart`, each with the rule `rule`.
std::string zone_of(int copies, const std::string& dtstart, const std::string& rule) {
    std::string text = "BEGIN:VTIMEZONE\r\nTZID:Guarded\r\n";
    for (int i = 0; i < copies; ++i) {
        text += "BEGIN:STANDARD\r\nDTSTART:" + dtstart + "\r\nRRULE:" + rule +
                "\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n";
    }
    return text + "END:VTIMEZONE\r\n";
}

// The guard answers by the changes libical would make up to the last year it expands, however it counts them: a
// zone's rules whose parts allow more changes than the limit but whose dates make fewer pass, and the limit holds to
// the change.
TEST(ZoneGuard, refuses_a_zone_by_the_changes_its_rules_make_up_to_the_last_expanded_year) {
    struct Case {
        const char* name;
        int copies;
        const char* dtstart;
        const char* rule;
        bool refused;
    };
    const Case cases[] = {
        {"a real zone's rules since 1601", 2, "16011028T030000", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", false},
        {"ten yearly rules since 1601: 9,820 changes", 10, "16011028T030000", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
         false},
        {"eleven yearly rules since 1601: 10,802 changes", 11, "16011028T030000", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
         true},
        {"eleven rules of leap days since 1601: 2,618 changes", 11, "16010101T000000",
         "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", false},
        {"eleven rules that end in 2400", 11, "16011028T030000",
         "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=24001231T000000Z", false},
        {"a monthly rule since 1601: 11,784 changes", 1, "16010101T000000", "FREQ=MONTHLY;BYMONTHDAY=1", true},
        {"a monthly rule of 9,000 changes", 1, "16010101T000000", "FREQ=MONTHLY;BYMONTHDAY=1;COUNT=9000", false},
        {"every Sunday since 1970", 1, "19700104T000000", "FREQ=MONTHLY;BYDAY=SU", true},
        {"a rule by day of the year", 1, "19700101T000000", "FREQ=YEARLY;BYYEARDAY=100", false},
        {"a rule by day of the year, every month since 1601", 1, "16010101T000000",
         "FREQ=MONTHLY;BYMONTHDAY=1;BYSETPOS=1", true},
        {"changes only after the last expanded year", 20, "26000101T000000", "FREQ=MONTHLY", false},
    };
    for (const Case& c : cases) {
        const ParsedComponent zone = parse_component_text(zone_of(c.copies, c.dtstart, c.rule));
        ASSERT_TRUE(zone) << c.name;
        const std::string reason = unsafe_zone_reason(zone.get());
        EXPECT_EQ(!reason.empty(), c.refused) << c.name << ": " << reason;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
