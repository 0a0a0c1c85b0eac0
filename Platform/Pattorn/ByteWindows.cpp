/*
 * Finds the first place p in a text where, for every check, the byte at p plus that check's offset
 * lies in the check's byte set, and counts the line feeds before p. The constructor stores the
 * offsets and builds one lookup table per check. Next first runs a vector scan specialised for the
 * number of checks over whole 64-place blocks whose windows fit in the text. nextByBytes then
 * continues from the place that scan stopped at and handles the tail.
 */
#include "ByteWindows.h"

#include "ByteLanes.h"

#include <algorithm>
#include <utility>

namespace pattorn {

namespace {

using lanes::Byte;

#ifdef PATTORN_WIDE_SHUFFLES
// A block's first window from its masks of windows and line feeds, the
// line feeds before it counted; null, all of them counted, for none.
__attribute__((target("popcnt"))) inline const Byte* firstWindow(std::uint64_t windows, std::uint64_t feeds,
                                                                const Byte* p, std::size_t& lineFeeds)
{
    // No window in this block: all of its line feeds lie before any later window.
    if (!windows) {
        lineFeeds += std::size_t(__builtin_popcountll(feeds));
        return nullptr;
    }
    const unsigned at = unsigned(__builtin_ctzll(windows));
    // With at = 5 the mask keeps bits 0 to 4, the feeds before the window.
    lineFeeds += std::size_t(__builtin_popcountll(feeds & ((std::uint64_t(1) << at) - 1)));
    return p + at;
}

// The scans of whole blocks of 64 places, each window's bytes within the
// text: from "p", which is left at the first place not scanned; null when
// none of the blocks holds a window. The checks are unrolled, their
// tables kept in registers.
template <unsigned Checks>
__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt"))) const Byte* windowsAvx512(
    const Byte*& p, const Byte* end, const std::size_t* offsets, const lanes::Tables* tables, std::size_t span,
    std::size_t& lineFeeds)
{
    // Each check's bitmap is loaded once, outside the block loop.
    __m512i rows[Checks];
    for (unsigned k = 0; k < Checks; ++k)
        rows[k] = _mm512_loadu_si512(tables[k].bitmap);
    const __m512i bits = lanes::bitmapBits();
    const __m512i feed = _mm512_set1_epi8('\n');
    const __mmask64 all = ~__mmask64(0);
    // The last place of a block, p + 63, needs bytes up to p + 63 + span - 1, so a block runs only
    // when every load stays inside the text. For example, span 3 needs 66 bytes left.
    for (; std::size_t(end - p) >= 63 + span; p += 64) {
        // Starts with every place possible. Each check clears the places where its byte, read
        // offsets[k] further on, is outside its set.
        std::uint64_t windows = ~std::uint64_t(0);
#pragma GCC unroll 4
        for (unsigned k = 0; k < Checks; ++k)
            windows &= lanes::inSet64(all, _mm512_loadu_si512(p + offsets[k]), rows[k], bits);
        // Feeds are taken at the places themselves, because a window is counted from its first
        // byte.
        const std::uint64_t feeds = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), feed);
        if (const Byte* found = firstWindow(windows, feeds, p, lineFeeds))
            return found;
    }
    // p now points at the first unscanned place, and Next resumes the byte-wise scan there.
    return nullptr;
}

__attribute__((target("avx2"))) inline __m256i load(const Byte* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

template <unsigned Checks>
__attribute__((target("avx2,popcnt"))) const Byte* windowsAvx2(const Byte*& p, const Byte* end,
                                                               const std::size_t* offsets,
                                                               const lanes::Tables* tables, std::size_t span,
                                                               std::size_t& lineFeeds)
{
    // Broadcast to both 128-bit halves, because the byte shuffle looks up only within each half.
    __m256i low[Checks];
    __m256i high[Checks];
    for (unsigned k = 0; k < Checks; ++k) {
        low[k] = lanes::broadcast16(tables[k].low);
        high[k] = lanes::broadcast16(tables[k].high);
    }
    const __m256i bits = lanes::nibbleBits();
    const __m256i feed = _mm256_set1_epi8('\n');
    for (; std::size_t(end - p) >= 63 + span; p += 64) {
        std::uint64_t windows = ~std::uint64_t(0);
#pragma GCC unroll 4
        for (unsigned k = 0; k < Checks; ++k) {
            const Byte* q = p + offsets[k];
            // Two 32-byte halves are joined into one 64-bit mask, so bit i is place p + i, the
            // same as in the 64-byte scan.
            windows &= std::uint64_t(lanes::inSet32(load(q), low[k], high[k], bits))
                       | std::uint64_t(lanes::inSet32(load(q + 32), low[k], high[k], bits)) << 32;
        }
        const std::uint64_t feeds = std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load(p), feed))))
                                    | std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load(p + 32), feed))))
                                          << 32;
        if (const Byte* found = firstWindow(windows, feeds, p, lineFeeds))
            return found;
    }
    return nullptr;
}

// Each way's scan for each count of checks.
using Scan = decltype(&windowsAvx2<1>);
// Entry n is the scan for n + 1 checks, which Next selects with m_checks.size() - 1.
template <unsigned... Counts>
constexpr std::array<Scan, sizeof...(Counts)> avx2Scans(std::integer_sequence<unsigned, Counts...>)
{
    return {&windowsAvx2<Counts + 1>...};
}
template <unsigned... Counts>
constexpr std::array<Scan, sizeof...(Counts)> avx512Scans(std::integer_sequence<unsigned, Counts...>)
{
    return {&windowsAvx512<Counts + 1>...};
}
constexpr auto kAvx2Scans = avx2Scans(std::make_integer_sequence<unsigned, ByteWindows::kMostChecks>());
constexpr auto kAvx512Scans = avx512Scans(std::make_integer_sequence<unsigned, ByteWindows::kMostChecks>());
#endif

} // namespace

// A way the processor lacks falls back to the byte-wise scan.
ByteWindows::ByteWindows(const std::vector<Check>& checks, Way way)
    : m_checks(checks), m_way(ByteRuns::Offers(way) ? way : Way::Bytes)
{
    // Keeps between 1 and kMostChecks checks. With no checks, one check at offset 0 with an empty
    // set is added, and it matches nowhere.
    m_checks.resize(std::clamp<std::size_t>(m_checks.size(), 1, kMostChecks), Check{0, {}});
    auto tables = std::make_shared<std::array<lanes::Tables, kMostChecks>>();
    for (std::size_t k = 0; k < m_checks.size(); ++k) {
        m_offsets[k] = m_checks[k].offset;
        (*tables)[k] = lanes::Tables(m_checks[k].bytes);
        // m_span grows to the largest offset + 1, the bytes a window needs from its place.
        m_span = std::max(m_span, m_checks[k].offset + 1);
    }
    m_tables = std::move(tables);
}

const char* ByteWindows::Next(const char* from, const char* last, std::size_t& lineFeeds) const
{
#ifdef PATTORN_WIDE_SHUFFLES
    const auto* p = reinterpret_cast<const Byte*>(from);
    const auto* end = reinterpret_cast<const Byte*>(last);
    const Byte* found = nullptr;
    if (m_way == Way::Avx512)
        found = kAvx512Scans[m_checks.size() - 1](p, end, m_offsets.data(), m_tables->data(), m_span, lineFeeds);
    else if (m_way == Way::Avx2)
        found = kAvx2Scans[m_checks.size() - 1](p, end, m_offsets.data(), m_tables->data(), m_span, lineFeeds);
    if (found)
        return reinterpret_cast<const char*>(found);
    // Blocks the vector scan covered without a window are not tested again, and their feeds are
    // already counted.
    from = reinterpret_cast<const char*>(p);
#endif
    return nextByBytes(from, last, lineFeeds);
}

const char* ByteWindows::nextByBytes(const char* from, const char* last, std::size_t& lineFeeds) const
{
    const auto* p = reinterpret_cast<const Byte*>(from);
    const auto* end = reinterpret_cast<const Byte*>(last);
    std::size_t feeds = 0;
    for (; std::size_t(end - p) >= m_span; ++p) {
        bool holds = true;
        for (const Check& check : m_checks)
            holds = holds && check.bytes[p[check.offset]];
        if (holds) {
            lineFeeds += feeds;
            return reinterpret_cast<const char*>(p);
        }
        // Counted after the test, so a window found at p does not count its own first byte.
        feeds += *p == '\n' ? 1 : 0;
    }
    // Places too close to the end for a window still have their feeds counted, so the total covers
    // all of [from, last).
    lineFeeds += feeds + ByteRuns::LineFeeds(reinterpret_cast<const char*>(p), last);
    return nullptr;
}

} // namespace pattorn
