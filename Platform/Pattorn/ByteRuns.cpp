#include "ByteRuns.h"

#include "ByteLanes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace pattorn {

namespace {

using lanes::Byte;

// A scan's own copy of the shifts (see ByteRuns), so they stay in
// registers: the scan stores nothing that could alias them.
struct Shifts
{
    // Shift k in byte k.
    const std::uint64_t packed;
    const std::uint64_t inBlock;
};

// The most steps a width takes: five doublings and a top-up reach 64.
constexpr unsigned kMostSteps = 6;

// One block's step of a scan, given the in-set and line-feed masks of the
// 64 bytes from "p" (bits past the text clear) and "carry", the length of
// the run of in-set bytes that reaches p: true when the first window
// "found" is found or the text ends within the block (then null); the end
// of the window's line when it lies within the block, else null. Most
// blocks hold no window, so they take a single branch on one test.
template <unsigned Steps>
inline __attribute__((always_inline)) bool blockStep(std::uint64_t in, std::uint64_t feeds, const Byte* p,
                                                     const Byte* end, const Shifts& shifts, std::size_t width,
                                                     std::size_t& carry, std::size_t& lineFeeds, const Byte*& found,
                                                     const Byte*& lineEnd)
{
    // Bit s of "starts": bits s to s + width - 1 of "in" all set. Only
    // the steps the width needs, each waiting for the one before, and
    // unrolled: a loop's own test and branch cost each block twice what
    // its shifts do.
    std::uint64_t starts = in & shifts.inBlock;
#pragma GCC unroll 8
    for (unsigned step = 0; step < Steps; ++step)
        starts &= starts >> ((shifts.packed >> (8 * step)) & 63);
    const std::uint64_t out = ~in;
    const std::size_t lead = out ? std::size_t(__builtin_ctzll(out)) : 64;
    const bool across = carry + lead >= width;
    if (across | (starts != 0)) {
        found = across ? p - carry : p + __builtin_ctzll(starts);
        // A run before p holds no line feed.
        std::uint64_t after = feeds;
        if (found > p) {
            const std::uint64_t before = (std::uint64_t(1) << (found - p)) - 1;
            lineFeeds += std::size_t(__builtin_popcountll(feeds & before));
            after &= ~before;
        }
        lineEnd = after ? p + __builtin_ctzll(after) + 1 : nullptr;
        return true;
    }
    lineFeeds += std::size_t(__builtin_popcountll(feeds));
    carry = out ? std::size_t(__builtin_clzll(out)) : carry + 64;
    found = nullptr;
    return end - p <= 64;
}

#ifdef PATTORN_WIDE_SHUFFLES
template <unsigned Steps>
__attribute__((target("avx2,popcnt"))) const Byte* nextAvx2(const Byte* p, const Byte* end, const Byte* lowTable,
                                                           const Byte* highTable, const ByteRuns::ByteSet& bytes,
                                                           const Shifts shifts, std::size_t width,
                                                           std::size_t& lineFeeds, const Byte*& lineEnd)
{
    const __m256i low = lanes::broadcast16(lowTable);
    const __m256i high = lanes::broadcast16(highTable);
    const __m256i bits = lanes::nibbleBits();
    const __m256i feed = _mm256_set1_epi8('\n');
    std::size_t carry = 0;
    std::size_t feedsBefore = 0;
    const Byte* found = nullptr;
    for (;; p += 64) {
        std::uint64_t in = 0;
        std::uint64_t feeds = 0;
        if (end - p >= 64) {
            const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
            in = std::uint64_t(lanes::inSet32(first, low, high, bits))
                 | std::uint64_t(lanes::inSet32(second, low, high, bits)) << 32;
            feeds = std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(first, feed))))
                    | std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, feed)))) << 32;
        } else {
            // The last bytes, fewer than 64.
            for (std::size_t i = 0; p + i < end; ++i) {
                in |= std::uint64_t(bytes[p[i]]) << i;
                feeds |= std::uint64_t(p[i] == '\n') << i;
            }
        }
        if (blockStep<Steps>(in, feeds, p, end, shifts, width, carry, feedsBefore, found, lineEnd)) {
            lineFeeds += feedsBefore;
            return found;
        }
    }
}

// With 64-byte lanes and byte permutes the whole set is one 32-byte bitmap
// looked up at once; the last bytes are a masked load of the same kind.
template <unsigned Steps>
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2,popcnt"))) const Byte* nextAvx512(
    const Byte* p, const Byte* end, const Byte* bitmap, const Shifts shifts, std::size_t width,
    std::size_t& lineFeeds, const Byte*& lineEnd)
{
    const __m512i rows = _mm512_loadu_si512(bitmap);
    const __m512i bits = lanes::bitmapBits();
    const __m512i feed = _mm512_set1_epi8('\n');
    std::size_t carry = 0;
    std::size_t feedsBefore = 0;
    const Byte* found = nullptr;
    for (;; p += 64) {
        const __mmask64 valid = end - p >= 64 ? ~__mmask64(0) : _bzhi_u64(~std::uint64_t(0), unsigned(end - p));
        const __m512i x = _mm512_maskz_loadu_epi8(valid, p);
        const std::uint64_t in = lanes::inSet64(valid, x, rows, bits);
        const std::uint64_t feeds = _mm512_mask_cmpeq_epi8_mask(valid, x, feed);
        if (blockStep<Steps>(in, feeds, p, end, shifts, width, carry, feedsBefore, found, lineEnd)) {
            lineFeeds += feedsBefore;
            return found;
        }
    }
}

// Each way's scan for each count of steps.
using Avx2Scan = decltype(&nextAvx2<0>);
using Avx512Scan = decltype(&nextAvx512<0>);
template <unsigned... Steps>
constexpr std::array<Avx2Scan, sizeof...(Steps)> avx2Scans(std::integer_sequence<unsigned, Steps...>)
{
    return {&nextAvx2<Steps>...};
}
template <unsigned... Steps>
constexpr std::array<Avx512Scan, sizeof...(Steps)> avx512Scans(std::integer_sequence<unsigned, Steps...>)
{
    return {&nextAvx512<Steps>...};
}
constexpr auto kAvx2Scans = avx2Scans(std::make_integer_sequence<unsigned, kMostSteps + 1>());
constexpr auto kAvx512Scans = avx512Scans(std::make_integer_sequence<unsigned, kMostSteps + 1>());
#endif

} // namespace

ByteRuns::ByteRuns(const ByteSet& bytes, std::size_t width) : ByteRuns(bytes, width, Fastest()) {}

ByteRuns::ByteRuns(const ByteSet& bytes, std::size_t width, Way way)
    : m_bytes(bytes), m_width(std::max<std::size_t>(width, 1)), m_shifts(0), m_steps(0),
      m_way(Offers(way) ? way : Way::Bytes)
{
    m_bytes['\n'] = false;
    m_tables = std::make_shared<const lanes::Tables>(m_bytes);
    // Each shift doubles the run a bit stands for; the last tops it up to
    // the width. A window wider than a block never starts within one.
    if (m_width <= 64) {
        std::size_t covered = 1;
        for (; 2 * covered <= m_width; covered *= 2)
            m_shifts |= std::uint64_t(covered) << (8 * m_steps++);
        if (covered < m_width)
            m_shifts |= std::uint64_t(m_width - covered) << (8 * m_steps++);
    }
}

ByteRuns::Way ByteRuns::Fastest()
{
    return Offers(Way::Avx512) ? Way::Avx512 : Offers(Way::Avx2) ? Way::Avx2 : Way::Bytes;
}

bool ByteRuns::Offers(Way way)
{
    switch (way) {
    case Way::Bytes: return true;
#ifdef PATTORN_WIDE_SHUFFLES
    case Way::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case Way::Avx512:
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")
               && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#endif
    default: return false;
    }
}

const char* ByteRuns::Next(const char* from, const char* last, std::size_t& lineFeeds, const char*& lineEnd) const
{
    lineEnd = nullptr;
#ifdef PATTORN_WIDE_SHUFFLES
    const auto* p = reinterpret_cast<const Byte*>(from);
    const auto* end = reinterpret_cast<const Byte*>(last);
    const Shifts shifts{m_shifts, m_width <= 64 ? ~std::uint64_t(0) : 0};
    const Byte* window = nullptr;
    const Byte* seen = nullptr;
    if (m_way == Way::Avx512 && p < end)
        window = kAvx512Scans[m_steps](p, end, m_tables->bitmap, shifts, m_width, lineFeeds, seen);
    else if (m_way == Way::Avx2 && p < end)
        window = kAvx2Scans[m_steps](p, end, m_tables->low, m_tables->high, m_bytes, shifts, m_width, lineFeeds, seen);
    if (m_way != Way::Bytes && p < end) {
        lineEnd = reinterpret_cast<const char*>(seen);
        return reinterpret_cast<const char*>(window);
    }
#endif
    const char* found = nextByBytes(from, last);
    lineFeeds += LineFeeds(from, found ? found : last);
    return found;
}

const char* ByteRuns::nextByBytes(const char* from, const char* last) const
{
    // The window [from, from + width) is tested from its end: a byte
    // outside the set rules out every window holding it, so the next
    // window starts after it. Bytes already found in the set are not
    // tested again.
    const auto* p = reinterpret_cast<const Byte*>(from);
    const auto* end = reinterpret_cast<const Byte*>(last);
    const Byte* tested = p;
    while (std::size_t(end - p) >= m_width) {
        const Byte* k = p + m_width;
        while (k > tested && m_bytes[k[-1]])
            --k;
        if (k == tested)
            return reinterpret_cast<const char*>(p);
        tested = p + m_width;
        p = k;
    }
    return nullptr;
}

std::size_t ByteRuns::LineFeeds(const char* first, const char* last)
{
    std::size_t count = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: between two matches a few lines apart, one
    // memchr call per line costs more than the bytes.
    const __m128i feed = _mm_set1_epi8('\n');
    while (last - first >= 16) {
        // A count per byte lane, summed before it can pass 255.
        const std::size_t steps = std::min<std::size_t>(255, std::size_t(last - first) / 16);
        __m128i lanes = _mm_setzero_si128();
        for (std::size_t i = 0; i < steps; ++i, first += 16)
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)), feed));
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += std::size_t(_mm_extract_epi16(sums, 0)) + std::size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    return count + std::size_t(std::count(first, last, '\n'));
}

} // namespace pattorn
