/*
 * Checks, repairs, trims and cuts UTF-8 byte strings. sequence_length tests one sequence against
 * the well-formed byte ranges and drives both is_valid_utf8 and utf8_lossy. next_code_point
 * decodes from the lead byte without checking, so the trim and prefix functions rely on valid
 * input. Those functions return views into the caller's text, which must outlive them.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace calyvex::platform {
namespace {

// The UTF-8 encoding of U+FFFD, appended once for each ill-formed subpart.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `at`, or 0 with `bad_length` set to the length of the maximal
// ill-formed subpart (at least 1), following the Unicode recommendation for replacement.
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& bad_length) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    bad_length = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t need = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // Leads C0 and C1 are left out because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        // After E0, a second byte below A0 would be an overlong three-byte form.
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;  // surrogates are not characters
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) {
            // After F0, the floor of 0x90 rules out overlong four-byte forms; after F4, the
            // ceiling of 0x8F keeps the value at or below U+10FFFF.
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        // Bytes 80..C1 and F5..FF never lead a sequence; bad_length stays 1, so each such byte
        // gets its own replacement.
        return 0;
    }
    std::size_t i = at + 1;
    for (std::size_t k = 0; k < need; ++k, ++i) {
        if (i >= bytes.size()) {
            bad_length = i - at;
            return 0;
        }
        const std::uint8_t b = byte(i);
        // Only the first continuation byte has a narrowed range; later ones take the full 80..BF.
        const std::uint8_t lo = k == 0 ? low : 0x80;
        const std::uint8_t hi = k == 0 ? high : 0xBF;
        if (b < lo || b > hi) {
            // The bad subpart is the lead plus the continuation bytes accepted so far. For
            // "\xE2\x82x", 0x82 passes and 'x' fails at i=2, so bad_length=2: one replacement, and
            // 'x' is kept.
            bad_length = i - at;
            return 0;
        }
    }
    return need + 1;
}

// Decodes one code point of valid UTF-8 at `at`; advances `at`.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(text[i])); };
    const char32_t lead = b(at);
    // The length comes from the lead byte alone, and continuation bytes are not checked. Clamping
    // at the end keeps a truncated tail from reading past the text.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > text.size()) {
        length = text.size() - at;
    }
    // Masks off the lead byte's length marker bits; each continuation byte then adds 6 bits.
    char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < length; ++i) {
        cp = (cp << 6) | (b(at + i) & 0x3F);
    }
    at += length;
    return cp;
}

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Continuation bytes have the form 10xxxxxx.
bool is_continuation(char c) {
    return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t bad = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequence_length(bytes, at, bad);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t bad = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequence_length(bytes, at, bad);
        if (length == 0) {
            out += REPLACEMENT;
            // bad is at least 1, so the loop always moves forward.
            at += bad;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // Steps back over continuation bytes to the lead of the last code point, never below
        // begin. For a text ending in E2 80 A8, start lands on E2.
        while (start > begin && is_continuation(text[start])) {
            --start;
        }
        std::size_t probe = start;
        if (!is_white_space(next_code_point(text, probe))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    std::size_t end = max_bytes;
    // text[end] is in range because text.size() > max_bytes. For "a\xC3\xA9\xE2\x82\xAC" with 5,
    // bytes 5 and 4 are continuations, so end=3 and the result is "a\xC3\xA9".
    while (end > 0 && is_continuation(text[end])) {
        --end;
    }
    return text.substr(0, end);
}

std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_chars) {
    std::size_t at = 0;
    for (std::size_t count = 0; count < max_chars && at < text.size(); ++count) {
        next_code_point(text, at);
    }
    return text.substr(0, at);
}

}  // namespace calyvex::platform
