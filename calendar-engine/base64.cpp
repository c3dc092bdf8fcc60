/*
 * Converts between bytes and standard base64 text. Decoding looks up each character in a 256-entry
 * table built at compile time from the alphabet and shifts six bits per character into a group.
 * Each four characters give three bytes, and a trailing partial group of two or three characters
 * is flushed at the end. Encoding packs three bytes into 24 bits, writes four alphabet characters,
 * and pads a last one or two bytes with '='.
 */
#include "calendar-engine/base64.h"

#include <array>
#include <cstdint>

namespace calyvex::calendar_engine {
namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet maps to -1, so the decoder detects invalid characters by sign.
// '=' also maps to -1, but it is handled before the lookup.
constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto TABLE = make_table();

bool is_skipped(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    std::string out;
    // A lower estimate of the output size: four characters decode to three bytes.
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int filled = 0;
    int padding = 0;
    for (const char c : text) {
        if (is_skipped(c)) {
            continue;
        }
        // Padding is only counted here. A data character after any '=' is refused below, which
        // rejects "Zm=9".
        if (c == '=') {
            ++padding;
            continue;
        }
        const std::int8_t digit = TABLE[static_cast<unsigned char>(c)];
        if (digit < 0 || padding > 0) {
            return std::nullopt;
        }
        // Example: "Zm9v" gives the digits 25, 38, 61 and 47. Four shifts fill 24 bits, which are
        // emitted high byte first as 'f', 'o' and 'o'.
        group = (group << 6) | static_cast<std::uint32_t>(digit);
        if (++filled == 4) {
            out.push_back(static_cast<char>(group >> 16));
            out.push_back(static_cast<char>(group >> 8));
            out.push_back(static_cast<char>(group));
            group = 0;
            filled = 0;
        }
    }
    // A single leftover character holds only 6 bits, not a byte. When padding is present, the
    // leftover characters and the '=' signs must make exactly four, so "Zg==" passes and "Zg==="
    // fails; two or three leftovers without padding are accepted.
    if (filled == 1 || padding > 2 || (padding > 0 && filled + padding != 4)) {
        return std::nullopt;
    }
    // Two leftovers hold 12 bits, and shifting right by 4 keeps the top 8 as one byte. Three hold
    // 18 bits, giving two bytes by shifts of 10 and 2. The char cast drops the higher bits.
    if (filled == 2) {
        out.push_back(static_cast<char>(group >> 4));
    } else if (filled == 3) {
        out.push_back(static_cast<char>(group >> 10));
        out.push_back(static_cast<char>(group >> 2));
    }
    return out;
}

std::string encode_base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                    static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(ALPHABET[group >> 18]);
        out.push_back(ALPHABET[(group >> 12) & 63]);
        out.push_back(ALPHABET[(group >> 6) & 63]);
        out.push_back(ALPHABET[group & 63]);
    }
    // rest is 0, 1 or 2. One byte yields two data characters and two '='; two bytes yield three
    // characters and one '='. Example: "f" (0x66) makes group 0x660000, written as 'Z', 'g', '=',
    // '='.
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out.push_back(ALPHABET[group >> 18]);
        out.push_back(ALPHABET[(group >> 12) & 63]);
        out.push_back(rest == 2 ? ALPHABET[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace calyvex::calendar_engine
