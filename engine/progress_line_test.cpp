/*
 * Table-drives read_progress_line through each parsing rule: field counts, empty fields, signs,
 * 32-bit range edges, non-digit fields, a colon inside the message, and prefixes that differ in
 * case or by a leading space.
 */
#include "engine/progress_line.h"

#include <gtest/gtest.h>

namespace calyvex::engine {
namespace {

struct Case {
    std::string line;
    bool read;
    std::int32_t current = 0;
    std::int32_t total = 0;
    std::string message;
};

TEST(ProgressLineReading, reads_every_field_rule) {
    // A field that fails to read becomes 0 without losing the line, so the leading-space and "1.5"
    // rows still keep their other fields. Only a wrong prefix or no colon after it gives nothing.
    const std::vector<Case> cases = {
        {"PROGRESS:3:10:Converting", true, 3, 10, "Converting"},
        {"PROGRESS:3:10", true, 3, 10, ""},
        {"PROGRESS:3:10:", true, 3, 10, ""},
        {"PROGRESS:3", false, 0, 0, ""},
        {"PROGRESS:", false, 0, 0, ""},
        {"PROGRESS::", true, 0, 0, ""},
        {"PROGRESS:5:", true, 5, 0, ""},
        {"PROGRESS:+7:-1:x", true, 7, -1, "x"},
        {"PROGRESS: 5:10:x", true, 0, 10, "x"},
        {"PROGRESS:a:b:c", true, 0, 0, "c"},
        {"PROGRESS:2147483647:-2147483648:m", true, 2147483647, -2147483648, "m"},
        {"PROGRESS:2147483648:-2147483649:m", true, 0, 0, "m"},
        {"PROGRESS:99999999999999999999:1:m", true, 0, 1, "m"},
        {"PROGRESS:+:-:m", true, 0, 0, "m"},
        {"PROGRESS:1.5:2:m", true, 0, 2, "m"},
        {"PROGRESS:2:9:Item: Weekly meeting", true, 2, 9, "Item"},
        {"progress:1:2:x", false, 0, 0, ""},
        {" PROGRESS:1:2:x", false, 0, 0, ""},
        {"ITEM:{}", false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const auto progress = read_progress_line(c.line);
        ASSERT_EQ(progress.has_value(), c.read) << c.line;
        if (progress) {
            EXPECT_EQ(progress->current, c.current) << c.line;
            EXPECT_EQ(progress->total, c.total) << c.line;
            EXPECT_EQ(progress->message, c.message) << c.line;
        }
    }
}

}  // namespace
}  // namespace calyvex::engine
