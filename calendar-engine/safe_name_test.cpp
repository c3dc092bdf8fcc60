/*
 * Tests safe_component on names that would climb out of a folder or carry reserved characters, on
 * invalid UTF-8 and on names too long for MAX_NAME_BYTES. Also tests how attachment_media_type
 * chooses between the fmttype and the file extension.
 */
#include "calendar-engine/safe_name.h"

#include <gtest/gtest.h>

#include "calendar-engine/reader/media_type.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine {
namespace {

TEST(SafeComponent, never_leaves_its_folder) {
    // For example, "../../.bashrc" becomes ".._.._.bashrc" once the slashes are replaced, then
    // loses its two leading dots. Inner dots stay because only the ends are trimmed.
    const std::pair<std::string, std::string> cases[] = {
        {"../../.bashrc", "_.._.bashrc"},
        {"/etc/passwd", "_etc_passwd"},
        {"a\\b", "a_b"},
        {"C:\\x", "C__x"},
        {"what?*<>|\".txt", "what______.txt"},
        {"tab\there", "tab_here"},
        {"  .hidden.  ", "hidden"},
        {"..", "untitled"},
        {".", "untitled"},
        {"", "untitled"},
        {"caf\xC3\xA9.pdf", "caf\xC3\xA9.pdf"},
        {"bad\xFF.txt", "bad\xEF\xBF\xBD.txt"},
    };
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(safe_component(name), safe) << name;
    }
}

TEST(SafeComponent, cuts_long_names_to_a_utf8_boundary) {
    std::string long_name;
    for (int i = 0; i < 10000; ++i) {
        long_name += "\xC3\xA9";
    }
    const std::string safe = safe_component(long_name);
    EXPECT_LE(safe.size(), 120u);
    // Two-byte characters put the cut at exactly 120 bytes. The lower bound of 119 also accepts a
    // cut that steps back over a split character.
    EXPECT_GE(safe.size(), 119u);
    EXPECT_TRUE(platform::is_valid_utf8(safe));
    // 119 'a's plus '.' fill the 120 bytes, so the cut exposes a trailing dot, which is dropped,
    // leaving 119 'a's.
    EXPECT_EQ(safe_component(std::string(119, 'a') + ".b"), std::string(119, 'a'));
}

TEST(AttachmentMediaType, trusts_only_a_plain_fmttype) {
    struct Case {
        std::string fmttype;
        std::string file_name;
        std::string expected;
    };
    // Only a bare type/subtype fmttype is kept, lowercased. With parameters, line breaks or no
    // subtype, the extension decides, and an unknown or empty one gives application/octet-stream.
    const Case cases[] = {
        {"image/PNG", "", "image/png"},
        {"application/vnd.ms-excel", "a.pdf", "application/vnd.ms-excel"},
        {"text/html\r\nX-Evil: 1", "notes.TXT", "text/plain"},
        {"text/html; charset=utf-8", "a.pdf", "application/pdf"},
        {"text", "a.jpeg", "image/jpeg"},
        {"", "archive.unknown", "application/octet-stream"},
        {"", "", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attachment_media_type(c.fmttype, c.file_name), c.expected) << c.fmttype;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
