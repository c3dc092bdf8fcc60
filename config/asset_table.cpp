/*
 * Reads files out of generated asset data. get finds a key's row in one probe through asset_slot,
 * confirms that the stored key matches, and decompresses the row's Brotli stream into a new
 * buffer. script_hashes_for joins the table-wide hashes with those of one page. The table holds
 * only a pointer to its AssetTableData.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <memory>

namespace calyvex::config {
namespace {

// Output grows by this much per decoder call; a 150 KiB file needs three calls.
constexpr std::size_t DECODE_CHUNK = 64 * 1024;

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
    // The unique_ptr destroys the decoder on every return, the failure exits included.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    for (;;) {
        std::size_t written = out.size();
        out.resize(written + DECODE_CHUNK);
        std::size_t available_out = DECODE_CHUNK;
        std::uint8_t* next_out = out.data() + written;
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Shrinks back to what the decoder wrote, so between calls `out` holds only decoded bytes.
        out.resize(written + DECODE_CHUNK - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the row is not the stream it claims to be.
            if (available_in != 0)
                return std::nullopt;
            return out;
        }
        // The output chunk filled up, so the loop gives the decoder another chunk.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            continue;
        return std::nullopt;  // an error, or a stream cut short
    }
}

}  // namespace

AssetTable::AssetTable() : data_(&EMBEDDED_ASSETS) {}

AssetTable::AssetTable(const AssetTableData& data) : data_(&data) {}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    std::size_t slot = asset_slot(key, data_->seed, data_->displacements, data_->rows.size());
    // Catches the past-the-end position that asset_slot returns for an empty index.
    if (slot >= data_->rows.size())
        return std::nullopt;
    const AssetEntry& row = data_->rows[slot];
    // Any string hashes to some row, so a key that is not in the table is rejected only here.
    if (row.key != key)
        return std::nullopt;
    return brotli_decode(row.data);
}

std::span<const AssetEntry> AssetTable::entries() const {
    return data_->rows;
}

std::vector<std::string> AssetTable::script_hashes_for(std::string_view page_key) const {
    std::vector<std::string> hashes(data_->script_hashes.begin(), data_->script_hashes.end());
    // Every page entry with a matching key is appended, in table order.
    for (const PageScriptHashes& page : data_->page_script_hashes)
        if (page.page_key == page_key)
            hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
    return hashes;
}

}  // namespace calyvex::config
