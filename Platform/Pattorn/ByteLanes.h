#pragma once

// Classifying many bytes at once by a set of byte values: the tables a set
// is looked up in, and the lookups, for ByteRuns and ByteWindows.

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#define PATTORN_WIDE_SHUFFLES 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pattorn {
namespace lanes {

using Byte = unsigned char;

// A set's tables: per low nibble, the set's bits for the high nibbles 0-7
// and 8-15; and bit b & 7 of byte b >> 3, twice over.
struct Tables
{
    alignas(16) Byte low[16] = {};
    alignas(16) Byte high[16] = {};
    Byte bitmap[64] = {};

    explicit Tables(const std::array<bool, 256>& set)
    {
        for (unsigned b = 0; b < 256; ++b) {
            if (set[b]) {
                Byte* table = b < 128 ? low : high;
                table[b & 0x0F] |= Byte(1u << ((b >> 4) & 7));
                bitmap[b >> 3] |= Byte(1u << (b & 7));
            }
        }
        for (unsigned i = 0; i < 32; ++i)
            bitmap[32 + i] = bitmap[i];
    }
    Tables() = default;
};

#ifdef PATTORN_WIDE_SHUFFLES
// The bits of a byte within its row, for the nibble tables.
__attribute__((target("avx2"))) inline __m256i nibbleBits()
{
    return _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(0x80), 1, 2, 4, 8, 16, 32, 64, char(0x80), 1, 2, 4, 8, 16, 32,
                            64, char(0x80), 1, 2, 4, 8, 16, 32, 64, char(0x80));
}

__attribute__((target("avx2"))) inline __m256i broadcast16(const Byte* table)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The in-set mask of 32 bytes: the low nibble picks a row of a table, the
// high nibble a bit of the row.
__attribute__((target("avx2"))) inline unsigned inSet32(__m256i x, __m256i low, __m256i high, __m256i bits)
{
    // A lane whose index has its top bit set looks up zero, so each table
    // answers only for its own half of the byte values.
    const __m256i row = _mm256_or_si256(_mm256_shuffle_epi8(low, x),
                                        _mm256_shuffle_epi8(high, _mm256_xor_si256(x, _mm256_set1_epi8(char(0x80)))));
    const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F)));
    return unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit)));
}

// The bits of a byte within its row, for the bitmap.
__attribute__((target("avx512f"))) inline __m512i bitmapBits()
{
    return _mm512_set1_epi64(std::int64_t(0x8040201008040201ull));
}

// The in-set mask of the 64 bytes "valid" picks: byte b's row is
// rows[b >> 3]; a word shift leaves the neighbouring byte's bits above the
// five that count, and the bitmap is stored twice so the permute, which
// reads six, finds the same row. The permute of the bits reads the low six
// bits of each byte: bit b & 7 of a row is byte (b & 7) of the bits,
// repeated every eight bytes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline std::uint64_t inSet64(__mmask64 valid, __m512i x,
                                                                                  __m512i rows, __m512i bits)
{
    const __m512i row = _mm512_maskz_permutexvar_epi8(valid, _mm512_srli_epi16(x, 3), rows);
    const __m512i bit = _mm512_maskz_permutexvar_epi8(valid, x, bits);
    return _mm512_test_epi8_mask(row, bit);
}
#endif

} // namespace lanes
} // namespace pattorn
