/*
 * Checks both directions against the RFC 4648 vectors, a round trip over all 256 byte values, and
 * the decoder's handling of whitespace, missing padding and malformed text.
 */
#include "calendar-engine/base64.h"

#include <gtest/gtest.h>

namespace calyvex::calendar_engine {
namespace {

TEST(Base64, decodes_the_rfc4648_vectors_and_round_trips_every_byte) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(encode_base64(plain), encoded);
        EXPECT_EQ(decode_base64(encoded), plain);
    }
    std::string every_byte;
    for (int i = 0; i < 256; ++i) {
        every_byte.push_back(static_cast<char>(i));
    }
    EXPECT_EQ(decode_base64(encode_base64(every_byte)), every_byte);
}

TEST(Base64, skips_line_breaks_but_refuses_corrupt_text) {
    EXPECT_EQ(decode_base64("Zm9v\r\n YmFy"), "foobar");
    EXPECT_EQ(decode_base64("Zm8"), "fo") << "missing padding is accepted";
    // Each corrupt text breaks a different rule: a lone leftover character, data after '=', too
    // much padding, or a character outside the standard alphabet, such as the URL-safe "-_".
    for (const std::string corrupt : {"Z", "Zm9vY", "Zm=9", "Zg===", "Zg==Zg==", "Zm9v!", "Zm9v-_", "A==="}) {
        EXPECT_FALSE(decode_base64(corrupt).has_value()) << corrupt;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
