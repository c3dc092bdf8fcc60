/*
 * Tests AssetTable against the embedded table and against fixture data generated from a fixture
 * directory. They check that each key is found at its own slot and that near-miss keys are absent.
 * They check that every fixture file comes back byte for byte, that a corrupt stream reads as
 * absent without harming other rows, and that script hashes have the content-security form.
 */
#include "config/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/asset_gen/fixture_assets.h"

namespace calyvex::config {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode so the comparison is byte exact.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetTable, every_key_of_the_embedded_table_is_found_at_its_own_slot) {
    AssetTable table;
    ASSERT_FALSE(table.entries().empty()) << "the embedded table always holds at least the main page";
    const AssetTableData& data = EMBEDDED_ASSETS;
    // One pair per five rows, rounded up: 12 rows would give 3 pairs.
    EXPECT_EQ(data.displacements.size(), (data.rows.size() + 4) / 5);
    for (std::size_t i = 0; i < table.entries().size(); ++i) {
        std::string_view key = table.entries()[i].key;
        // Rows are stored in slot order, so the row at position i must hash to slot i.
        EXPECT_EQ(asset_slot(key, data.seed, data.displacements, data.rows.size()), i) << key;
        EXPECT_TRUE(table.get(key).has_value()) << key;
    }
    EXPECT_TRUE(table.get("/index.html").has_value());
}

TEST(AssetTable, keys_not_in_the_table_are_absent) {
    AssetTable table(FIXTURE_ASSETS);
    // Case variants, missing or extra slashes, a trailing space, an unknown key and the empty
    // string. Each lands on some row and must fail the key comparison.
    for (std::string_view key :
         {"/missing.html", "/Index.html", "/INDEX.HTML", "index.html", "/index.html/", "", "/icon/open-folder.svg "}) {
        EXPECT_FALSE(table.get(key).has_value()) << key;
    }
    // An all-empty AssetTableData exercises the empty-index path of asset_slot.
    AssetTable empty(AssetTableData{});
    EXPECT_FALSE(empty.get("/index.html").has_value());
    EXPECT_TRUE(empty.entries().empty());
}

TEST(AssetTable, every_fixture_row_decompresses_to_exactly_its_file) {
    AssetTable table(FIXTURE_ASSETS);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(CALYVEX_ASSET_FIXTURE_DIR)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        // The key is the path relative to the fixture directory with forward slashes and a leading
        // slash: assets/main-fixture.js becomes /assets/main-fixture.js.
        std::string key = "/" + entry.path().lexically_relative(CALYVEX_ASSET_FIXTURE_DIR).generic_string();
        std::optional<std::vector<std::uint8_t>> bytes = table.get(key);
        ASSERT_TRUE(bytes.has_value()) << key;
        EXPECT_EQ(*bytes, file_bytes(entry.path())) << key;
    }
    // Equal counts mean the table holds no row beyond the files on disk.
    EXPECT_EQ(table.entries().size(), files);
}

TEST(AssetTable, a_row_whose_stream_does_not_decode_counts_as_absent) {
    // The fixture's spans are const, so the rows are copied into a vector whose first entry can
    // point at broken streams. The test needs at least two rows.
    std::vector<AssetEntry> rows(FIXTURE_ASSETS.rows.begin(), FIXTURE_ASSETS.rows.end());
    AssetTable intact(FIXTURE_ASSETS);
    std::vector<std::uint8_t> whole(rows[0].data.begin(), rows[0].data.end());
    std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
    // Half of a valid stream, so the decoder runs out of input before the stream ends.
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    std::vector<std::uint8_t> trailing = whole;
    // A valid stream plus one byte, which the decoder finishes but leaves input behind.
    trailing.push_back(0x42);
    for (std::vector<std::uint8_t>* stream : {&garbage, &cut, &trailing}) {
        rows[0].data = *stream;
        // Only the rows are replaced. The seed and displacements stay, so rows[0].key still lands
        // on slot 0.
        AssetTableData data = FIXTURE_ASSETS;
        data.rows = rows;
        AssetTable broken(data);
        EXPECT_FALSE(broken.get(rows[0].key).has_value()) << rows[0].key << " with " << stream->size() << " bytes";
        EXPECT_TRUE(broken.get(rows[1].key).has_value()) << "the other rows still decode";
    }
    // FIXTURE_ASSETS itself was not changed by the loop.
    EXPECT_TRUE(intact.get(rows[0].key).has_value());
}

TEST(AssetTable, script_hashes_name_the_sha256_of_each_script) {
    AssetTable table(FIXTURE_ASSETS);
    // The digest of assets/main-fixture.js, the fixture's one script.
    std::vector<std::string> expected = {"'sha256-PK7QWM3HtLhLoti0lQ+gi3/s2ULFT6WKFi1GBNiH/tg='"};
    EXPECT_EQ(table.script_hashes_for("/index.html"), expected);
    // 53 = 8 for the quote and sha256- prefix, plus 44 base64 characters for a 32-byte digest,
    // plus the closing quote.
    EXPECT_EQ(expected[0].size(), 53u);
    // Any hashes in the embedded table must have the same form.
    for (const std::string& hash : AssetTable().script_hashes_for("/index.html")) {
        EXPECT_EQ(hash.size(), 53u) << hash;
        EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
    }
}

}  // namespace
}  // namespace calyvex::config
