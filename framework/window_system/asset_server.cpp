/*
 * Maps a request path of the program's own origin to an entry of the embedded asset table and
 * picks its content type. resolve_asset drops one trailing slash, percent-decodes the path and
 * drops one leading slash. It then tries four keys in order, ending at the main page.
 * asset_content_type tries a byte signature, then the .svg rule, then the request suffix, then the
 * served key's suffix. serve_asset_request turns the outcome into a response, making any failure a
 * 404.
 */
#include "framework/window_system/asset_server.h"

#include <array>
#include <cstring>
#include <optional>

#include "platform/utf8.h"

namespace calyvex::framework {
namespace {

// Either letter case counts; -1 tells percent_decode to leave the escape as literal text.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Signature {
    std::string_view magic;
    std::size_t offset;
    const char* type;
};

// Formats that the interface may ship; the signature wins over a misleading name.
constexpr std::array<Signature, 8> SIGNATURES{{
    {std::string_view("\x89PNG\r\n\x1a\n", 8), 0, "image/png"},
    {"\xff\xd8\xff", 0, "image/jpeg"},
    {"GIF87a", 0, "image/gif"},
    {"GIF89a", 0, "image/gif"},
    {"WEBP", 8, "image/webp"},
    {"wOF2", 0, "font/woff2"},
    {"wOFF", 0, "font/woff"},
    {std::string_view("\0\0\1\0", 4), 0, "image/x-icon"},
}};

// Entries are tried in table order; one whose magic would not fit at its offset is skipped, so
// empty data matches nothing.
std::optional<std::string> type_by_signature(std::span<const std::uint8_t> bytes) {
    for (const Signature& s : SIGNATURES) {
        if (bytes.size() < s.offset + s.magic.size())
            continue;
        if (std::memcmp(bytes.data() + s.offset, s.magic.data(), s.magic.size()) != 0)
            continue;
        // Only the offset-8 entry carries this extra check on the four leading bytes; the size
        // check above guarantees they exist.
        if (s.offset == 8 && std::memcmp(bytes.data(), "RIFF", 4) != 0)
            continue;
        return s.type;
    }
    return std::nullopt;
}

// The suffix after the last "." of the path's last segment, or empty.
std::string_view suffix_of(std::string_view path) {
    // With no slash the whole path is the segment; for "v1.2/readme" the segment is "readme", so a
    // dot in a directory is never read as a suffix.
    std::string_view segment = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    std::size_t dot = segment.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : segment.substr(dot + 1);
}

// Matching is exact and case-sensitive, so "PNG" yields no type.
std::optional<std::string> type_by_suffix(std::string_view suffix) {
    struct Known {
        std::string_view suffix;
        const char* type;
    };
    static constexpr std::array<Known, 12> KNOWN{{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"json", "application/json"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ico", "image/x-icon"},
        {"txt", "text/plain"},
        {"map", "application/json"},
    }};
    for (const Known& k : KNOWN)
        if (k.suffix == suffix)
            return k.type;
    return std::nullopt;
}

// Table keys start with a slash; resolve_asset has already removed one from the decoded path.
std::string key_of(std::string_view path) {
    return "/" + std::string(path);
}

}  // namespace

std::string percent_decode(std::string_view path) {
    std::string bytes;
    bytes.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Both digits must lie inside the text and be hex; otherwise the percent is copied as is,
        // e.g. "a%20b%2" gives "a b%2".
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
            i += 2;
        } else {
            bytes += path[i];
        }
    }
    // Validation runs over the decoded bytes as a whole, so "%C3%A9" survives as one character
    // while a lone "%FF" is replaced.
    return platform::utf8_lossy(bytes);
}

std::string asset_content_type(std::span<const std::uint8_t> bytes, std::string_view request_path,
                               std::string_view served_key) {
    if (auto type = type_by_signature(bytes))
        return *type;
    // A missing icon falls back to the main page; keeping the image type lets the image fail quietly.
    if (request_path.ends_with(".svg"))
        return "image/svg+xml";
    if (auto type = type_by_suffix(suffix_of(request_path)))
        return *type;
    // Reached for requests without a known suffix, e.g. "splashscreen" served from
    // "/splashscreen.html" is typed text/html.
    if (auto type = type_by_suffix(suffix_of(served_key)))
        return *type;
    return "application/octet-stream";
}

Result<ServedAsset> resolve_asset(const config::AssetTable& table, std::string_view request_path) {
    std::string_view raw = request_path;
    // Only one trailing slash is removed, and before decoding, so "/docs/" becomes "docs" and
    // later matches "/docs/index.html".
    if (raw.ends_with('/'))
        raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    // Example: "splashscreen" misses "/splashscreen" and hits "/splashscreen.html";
    // "../index.html" is looked up literally and only reaches the main page through the last
    // candidate.
    for (const std::string& key :
         {key_of(path), key_of(path + ".html"), key_of(path + "/index.html"), key_of("index.html")}) {
        if (std::optional<std::vector<std::uint8_t>> bytes = table.get(key)) {
            ServedAsset served;
            // The decoded request path, not the served key, is used for typing, so a missing
            // "icon/missing.svg" served as the main page stays image/svg+xml.
            served.content_type = asset_content_type(*bytes, path, key);
            served.key = key;
            served.bytes = std::move(*bytes);
            return served;
        }
    }
    return fail("asset not found: " + path);
}

AssetResponse serve_asset_request(const config::AssetTable& table, std::string_view request_path) {
    AssetResponse response;
    Result<ServedAsset> served = resolve_asset(table, request_path);
    // Any failure becomes a 404 whose plain-text body is the error text byte for byte; success
    // keeps the response's default status.
    if (!served) {
        response.status = 404;
        response.content_type = "text/plain";
        response.body.assign(served.error().begin(), served.error().end());
        return response;
    }
    response.content_type = std::move(served->content_type);
    response.body = std::move(served->bytes);
    return response;
}

}  // namespace calyvex::framework
