/*
 * Builds FileIdentity from a stat result and computes ContentDigest by mixing 64-bit words,
 * keeping a partial word between calls so any cut of the same bytes gives one value.
 */
#include "calendar-engine/file_identity.h"

#include <cstdio>
#include <cstring>

namespace calyvex::calendar_engine {
namespace {

constexpr std::uint64_t PRIME = 0x100000001b3ull;

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

// The word is xored in and multiplied, then high bits are folded into the low ones.
std::uint64_t mix(std::uint64_t value, std::uint64_t word) {
    value = (value ^ word) * PRIME;
    return value ^ (value >> 29);
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

void ContentDigest::add(const char* bytes, std::size_t size) {
    length_ += size;
    // Only when an earlier call left a partial word: fill it lowest byte first and mix it at
    // eight; e.g. 3 bytes then 6 mix one word and keep 1.
    while (size > 0 && tail_bytes_ > 0 && tail_bytes_ < 8) {
        tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(*bytes)) << (8 * tail_bytes_);
        ++bytes;
        --size;
        if (++tail_bytes_ == 8) {
            value_ = mix(value_, tail_);
            tail_ = 0;
            tail_bytes_ = 0;
        }
    }
    for (; size >= 8; bytes += 8, size -= 8) {
        std::uint64_t word = 0;
        // memcpy reads machine byte order, which matches the tail's packing on a little-endian
        // machine.
        std::memcpy(&word, bytes, 8);
        value_ = mix(value_, word);
    }
    for (; size > 0; ++bytes, --size) {
        tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(*bytes)) << (8 * tail_bytes_);
        ++tail_bytes_;
    }
}

std::uint64_t ContentDigest::value() const {
    // The length goes in last, so a trailing zero byte, which leaves the tail unchanged, still
    // changes the value.
    return mix(mix(value_, tail_), length_);
}

std::string digest_hex(std::uint64_t value) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

}  // namespace calyvex::calendar_engine
