/*
 * Checks siphash_128 against fixed SipHash-2-4 128-bit vectors. Also checks that hash_asset_key
 * takes g, f1 and f2 from the 1-3 result in the layout the index reads.
 */
#include "config/asset_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace calyvex::config {
namespace {

// A separate little-endian reader, so the test does not share load_le with the code it checks.
std::uint64_t le64(const unsigned char* b) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t{b[i]} << (8 * i);
    return v;
}

// The published SipHash-2-4 128-bit vectors (key 00..0f, message 00..len-1) check the rounds, the 128-bit
// finalisation and the tail handling that the 1-3 variant shares.
TEST(SipHash, matches_the_published_128_bit_vectors) {
    struct Case {
        std::size_t length;
        unsigned char expected[16];
    };
    // Lengths 0, 1, 2 and 7 exercise only the tail word. Length 8 gives one full word followed by
    // a tail that carries nothing but the length.
    const Case cases[] = {
        {0, {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}},
        {1, {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45}},
        {2, {0x81, 0x77, 0x22, 0x8d, 0xa4, 0xa4, 0x5d, 0xc7, 0xfc, 0xa3, 0x8b, 0xde, 0xf6, 0x0a, 0xff, 0xe4}},
        {7, {0xa1, 0xf1, 0xeb, 0xbe, 0xd8, 0xdb, 0xc1, 0x53, 0xc0, 0xb8, 0x4a, 0xa6, 0x1f, 0xf0, 0x82, 0x39}},
        {8, {0x3b, 0x62, 0xa9, 0xba, 0x62, 0x58, 0xf5, 0x61, 0x0f, 0x83, 0xe2, 0x64, 0xf3, 0x14, 0x97, 0xb4}},
    };
    // Key bytes 00..07 and 08..0f, read as two little-endian words.
    std::uint64_t k0 = le64(reinterpret_cast<const unsigned char*>("\x00\x01\x02\x03\x04\x05\x06\x07"));
    std::uint64_t k1 = le64(reinterpret_cast<const unsigned char*>("\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"));
    for (const Case& c : cases) {
        std::string message;
        for (std::size_t i = 0; i < c.length; ++i)
            message += static_cast<char>(i);
        // The 2-4 round counts match these vectors; the index itself uses 1-3.
        SipHash128 h = siphash_128(message, k0, k1, 2, 4);
        EXPECT_EQ(h.first, le64(c.expected)) << c.length;
        EXPECT_EQ(h.second, le64(c.expected + 8)) << c.length;
    }
}

TEST(SipHash, asset_key_hash_splits_the_halves_as_the_index_expects) {
    SipHash128 h = siphash_128("/index.html", 0, 42, 1, 3);
    KeyHash k = hash_asset_key("/index.html", 42);
    // g is the high half of the first word, f1 its low half, and f2 the low half of the second
    // word.
    EXPECT_EQ(k.g, static_cast<std::uint32_t>(h.first >> 32));
    EXPECT_EQ(k.f1, static_cast<std::uint32_t>(h.first));
    EXPECT_EQ(k.f2, static_cast<std::uint32_t>(h.second));
    // Another seed changes f1 for this key; retrying with new seeds only helps if the seed changes
    // the hash.
    EXPECT_NE(hash_asset_key("/index.html", 43).f1, k.f1);
}

}  // namespace
}  // namespace calyvex::config
