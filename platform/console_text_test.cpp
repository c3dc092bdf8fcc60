/*
 * Runs console_safe over pairs of input and expected output, from plain and multi-byte text
 * through controls, escape sequences, broken UTF-8 and a literal backslash to empty text.
 */
#include "platform/console_text.h"

#include <gtest/gtest.h>

namespace calyvex::platform {
namespace {

TEST(ConsoleSafe, outside_text_cannot_break_the_line_or_drive_the_terminal) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // The NUL case is built with its length, 7, because a literal would stop at the NUL.
    const Case cases[] = {
        {"calyvex", "calyvex"},
        {"Grüße, 日本, 🙂", "Grüße, 日本, 🙂"},
        {"a\nFake line", "a\\x0aFake line"},
        {"x\r\ty", "x\\x0d\\x09y"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\u009b31m"},
        {"nbsp\xc2\xa0kept", "nbsp\xc2\xa0kept"},
        {"bad \xff\xc3", "bad \\xff\\xc3"},
        {"\\x0a is not a line break", "\\\\x0a is not a line break"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console_safe(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace calyvex::platform
