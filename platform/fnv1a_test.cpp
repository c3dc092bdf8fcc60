/*
 * Tests Fnv1a64 against fixed vectors, checks that splitting the input at any cut or resuming from
 * a saved value gives the same hash, and checks the form of hex().
 */
#include "platform/fnv1a.h"

#include <gtest/gtest.h>

namespace calyvex::platform {
namespace {

// Published FNV-1a 64 test vectors; the last has bytes above 0x7f and inner zero bytes.
struct Vector {
    std::string_view bytes;
    std::uint64_t value;
};
// The empty input's value is OFFSET_BASIS itself, since no byte changes it.
constexpr Vector VECTORS[] = {
    {"", 0xcbf29ce484222325ull},
    {"a", 0xaf63dc4c8601ec8cull},
    {"foobar", 0x85944171f73967e8ull},
    {"chongo was here!\n", 0x46810940eff5f915ull},
    {std::string_view("\xff\x00\x00\x01", 4), 0x6961196491cc682dull},
};

TEST(Fnv1a64, gives_the_published_values) {
    for (const auto& [bytes, value] : VECTORS) {
        EXPECT_EQ(Fnv1a64().add(bytes).value(), value) << bytes;
    }
}

TEST(Fnv1a64, hashes_pieces_as_their_concatenation_also_when_resumed_from_a_value) {
    for (const auto& [bytes, value] : VECTORS) {
        // cut runs from 0 to size inclusive, so an empty first piece and an empty last piece are
        // tried too.
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            Fnv1a64 fed;
            fed.add(bytes.substr(0, cut)).add(bytes.substr(cut));
            EXPECT_EQ(fed.value(), value) << bytes << " cut at " << cut;
            const Fnv1a64 first = Fnv1a64().add(bytes.substr(0, cut));
            // Resuming works because the hash's whole state is its 64-bit value.
            EXPECT_EQ(Fnv1a64(first.value()).add(bytes.substr(cut)).value(), value) << bytes << " cut at " << cut;
        }
    }
}

TEST(Fnv1a64, writes_sixteen_lowercase_hex_digits_with_leading_zeros) {
    EXPECT_EQ(Fnv1a64().add("foobar").hex(), "85944171f73967e8");
    EXPECT_EQ(Fnv1a64(0xabcull).hex(), "0000000000000abc");
}

}  // namespace
}  // namespace calyvex::platform
