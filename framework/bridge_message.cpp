/*
 * Turns the text a page posts into a BridgeRequest and builds the reply text the page reads back.
 * A request names its command in "cmd" and carries either base64 "bytes", which are decoded here
 * into raw bytes, or a JSON "args" value.
 */
#include "framework/bridge_message.h"

#include <array>

namespace calyvex::framework {
namespace {

// Maps each byte to its base64 digit value, with -1 for every byte outside the 64-character
// alphabet. '=' is one of those bytes, so padding is accepted only where decode_base64 strips it
// from the end.
constexpr std::array<int, 256> base64_values() {
    std::array<int, 256> values{};
    for (int& v : values)
        v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = i;
    return values;
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(const std::string& text) {
    static constexpr std::array<int, 256> VALUES = base64_values();
    if (text.size() % 4 != 0)
        return fail("base64 text of a wrong length");
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t pending = 0;
    int pending_bits = 0;
    // Each character adds six bits, and a byte is emitted whenever eight are pending. For "/w==",
    // '/' gives 63 and 'w' gives 48, which makes twelve bits worth 4080; shifting right by four
    // gives 255, and the four leftover bits are dropped.
    for (std::size_t at = 0; at < text.size() - padding; ++at) {
        int value = VALUES[static_cast<unsigned char>(text[at])];
        if (value < 0)
            return fail("not base64 text");
        pending = (pending << 6) | static_cast<std::uint32_t>(value);
        pending_bits += 6;
        if (pending_bits >= 8) {
            pending_bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(pending >> pending_bits));
        }
    }
    return bytes;
}

Result<BridgeRequest> read_bridge_request(const std::string& text) {
    // Parses without exceptions: a syntax error yields a discarded value instead of throwing.
    Json message = Json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return fail("the message is not a JSON object");
    auto name = message.find("cmd");
    if (name == message.end() || !name->is_string())
        return fail("the message names no command");
    BridgeRequest request{name->get<std::string>(), Json::object()};
    // "bytes" wins over "args" when both are present; with neither, the body stays an empty
    // object.
    if (auto bytes = message.find("bytes"); bytes != message.end()) {
        if (!bytes->is_string())
            return fail("the bytes body is not base64 text");
        Result<std::vector<std::uint8_t>> decoded = decode_base64(bytes->get<std::string>());
        if (!decoded)
            return fail("the bytes body is not base64 text");
        request.body = std::move(*decoded);
    } else if (auto args = message.find("args"); args != message.end()) {
        request.body = *args;
    }
    return request;
}

std::string bridge_reply_text(bool ok, const Json& value) {
    Json reply = Json::object();
    reply["ok"] = ok;
    reply[ok ? "value" : "error"] = value;
    // The replace handler substitutes invalid UTF-8 instead of throwing, so a reply can always be
    // built.
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace calyvex::framework
