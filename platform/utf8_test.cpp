#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace calyvex::platform {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(Utf8Lossy, replaces_each_maximal_ill_formed_subpart_once) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + FFFD + "b"},
        {"\xC3", FFFD},  // truncated at the end
        {"\xE2\x82"
         "x",
         FFFD + "x"},                                     // truncated three-byte sequence: one replacement
        {"\xC0\xAF", FFFD + FFFD},                        // overlong: each byte on its own
        {"\xED\xA0\x80", FFFD + FFFD + FFFD},             // a surrogate is never a character
        {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},  // above U+10FFFF
        {"\x80\x80", FFFD + FFFD},                        // lone continuation bytes
        {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
    };
    for (const auto& c : cases) {
        const std::string out = utf8_lossy(c.input);
        EXPECT_EQ(out, c.expected) << c.input;
        EXPECT_TRUE(is_valid_utf8(out));
        EXPECT_EQ(is_valid_utf8(c.input), out == c.input) << c.input;
    }
}

TEST(TrimUnicodeWhitespace, strips_every_white_space_character_but_keeps_others) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {" \t\r\n{}\n", "{}"},
        {"\xC2\xA0\xE3\x80\x80x y\xE2\x80\xA8\xC2\x85", "x y"},  // NBSP, ideographic space, line separator, NEL
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                      // zero-width space is not White_Space
        {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},                    // nor is a byte-order mark
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_unicode_whitespace(c.input), c.expected) << c.input;
    }
}

TEST(Utf8Prefix, never_splits_a_sequence) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";  // a, é, €
    EXPECT_EQ(utf8_prefix_bytes(text, 2), "a");
    EXPECT_EQ(utf8_prefix_bytes(text, 3), "a\xC3\xA9");
    EXPECT_EQ(utf8_prefix_bytes(text, 5), "a\xC3\xA9");
    EXPECT_EQ(utf8_prefix_bytes(text, 99), text);
    EXPECT_EQ(utf8_prefix_chars(text, 2), "a\xC3\xA9");
    EXPECT_EQ(utf8_prefix_chars(text, 3), text);
    EXPECT_EQ(utf8_prefix_chars(text, 200), text);
}

}  // namespace
}  // namespace calyvex::platform
