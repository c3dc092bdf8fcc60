#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace calyvex::calendar_engine {

// A small set of bytes that finds its members sixteen bytes a step: the line reader looks for line ends, and for the
// first bytes of the lines it stops at, in every line of a file, and most lines are short, so a library search per
// line costs more than the search itself.
class ByteSet {
  public:
    static constexpr std::size_t BLOCK = 16;

    ByteSet() = default;
    explicit ByteSet(std::string_view bytes) {
        for (const char byte : bytes) {
            auto& member = members_[static_cast<unsigned char>(byte)];
            if (member) {
                continue;
            }
            member = true;
#if defined(__SSE2__)
            if (count_ < MAX_SPLATS) {
                splats_[count_] = _mm_set1_epi8(byte);
            }
#endif
            ++count_;
        }
    }

    bool contains(char byte) const {
        return members_[static_cast<unsigned char>(byte)];
    }

    // Bit i is set when block[i] is a member, for the BLOCK bytes from `block`.
    unsigned members_in_block(const char* block) const {
#if defined(__SSE2__)
        if (count_ <= MAX_SPLATS) {
            const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
            __m128i found = _mm_setzero_si128();
            for (std::size_t i = 0; i < count_; ++i) {
                found = _mm_or_si128(found, _mm_cmpeq_epi8(data, splats_[i]));
            }
            return static_cast<unsigned>(_mm_movemask_epi8(found));
        }
#endif
        unsigned mask = 0;
        for (std::size_t i = 0; i < BLOCK; ++i) {
            mask |= static_cast<unsigned>(contains(block[i])) << i;
        }
        return mask;
    }

  private:
    bool members_[256] = {};
    std::size_t count_ = 0;
#if defined(__SSE2__)
    static constexpr std::size_t MAX_SPLATS = 16;
    __m128i splats_[MAX_SPLATS] = {};
#endif
};

}  // namespace calyvex::calendar_engine
