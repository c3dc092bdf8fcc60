#pragma once

// The 64-bit FNV-1a hash that ids and file names are made from.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace calyvex::platform {

// 64-bit FNV-1a, fed piece by piece: bytes fed in several pieces hash as their concatenation. Item ids, checkpoint
// names and hashes, message boundaries and the personal-folders store's ids are made of its values, so they stay
// the same from one version to the next only as long as this does.
class Fnv1a64 {
  public:
    static constexpr std::uint64_t OFFSET_BASIS = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t PRIME = 0x100000001b3ull;

    constexpr Fnv1a64() = default;
    // Goes on from the value of an earlier hash, as if its bytes came first.
    constexpr explicit Fnv1a64(std::uint64_t value) : value_(value) {}

    constexpr Fnv1a64& add(std::string_view bytes) {
        for (const char c : bytes) {
            value_ = (value_ ^ static_cast<unsigned char>(c)) * PRIME;
        }
        return *this;
    }

    constexpr std::uint64_t value() const { return value_; }

    // The value as 16 lowercase hex digits.
    std::string hex() const {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value_));
        return digits;
    }

  private:
    std::uint64_t value_ = OFFSET_BASIS;
};

}  // namespace calyvex::platform
