/*
 * Wraps Brotli and OpenSSL for the asset generator. One function compresses a file into a single
 * stream; the other hashes a script into a quoted content-security source expression.
 */
#include "config/asset_gen/encode.h"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace calyvex::config::asset_gen {

std::expected<std::vector<std::uint8_t>, std::string> brotli_encode(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
    if (out.empty())
        out.resize(bytes.size() + 1024);  // the bound is 0 when the size would overflow
    // BrotliEncoderCompress reads size as the buffer's capacity and overwrites it with the count
    // actually written, which the resize below keeps.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               bytes.data(), &size, out.data()))
        return std::unexpected("Brotli compression failed");
    out.resize(size);
    return out;
}

std::string script_hash(std::span<const std::uint8_t> bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    // The 32 digest bytes encode to 4 * 11 = 44 Base64 characters, plus one for the terminating
    // NUL that EVP_EncodeBlock writes, so length is 44.
    unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(length)) + "'";
}

}  // namespace calyvex::config::asset_gen
