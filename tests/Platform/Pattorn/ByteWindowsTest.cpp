#include "ByteWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using pattorn::ByteRuns;
using pattorn::ByteWindows;

namespace {

// Random checks, windows up to 20 bytes, texts across the 64 places
// classified at once, with line feeds (which a check may take) and bytes
// past ASCII: from every start, the window is the first one and the line
// feeds before it are all counted, each way the processor offers.
TEST(ByteWindows, FindsTheFirstWindowAndCountsTheLineFeedsBeforeIt)
{
    std::mt19937 random(58);
    const ByteRuns::Way ways[] = {ByteRuns::Way::Bytes, ByteRuns::Way::Avx2, ByteRuns::Way::Avx512};
    const std::string pool = std::string("\n\x80\xff") + "aAf0Z9-" + char(0x7f) + char(0xc3) + '\0';
    for (int round = 0; round < 900 && !::testing::Test::HasFailure(); ++round) {
        const ByteRuns::Way way = ways[round % 3];
        if (!ByteRuns::Offers(way))
            continue;
        std::vector<ByteWindows::Check> checks(1 + random() % ByteWindows::kMostChecks);
        for (ByteWindows::Check& check : checks) {
            check.offset = random() % 20;
            for (const char c : pool)
                check.bytes[static_cast<unsigned char>(c)] = random() % 3 == 0;
        }
        std::string text(random() % 400, ' ');
        for (char& c : text)
            c = pool[random() % pool.size()];
        const ByteWindows windows(checks, way);
        std::size_t span = 0;
        for (const auto& check : checks)
            span = std::max(span, check.offset + 1);
        for (std::size_t from = 0; from <= text.size(); ++from) {
            std::size_t expected = text.size() + 1;
            for (std::size_t p = from; expected > text.size() && p + span <= text.size(); ++p) {
                if (std::all_of(checks.begin(), checks.end(), [&](const ByteWindows::Check& check) {
                        return check.bytes[static_cast<unsigned char>(text[p + check.offset])];
                    }))
                    expected = p;
            }
            std::size_t feeds = 5;
            const char* found = windows.Next(text.data() + from, text.data() + text.size(), feeds);
            const std::size_t at = found ? std::size_t(found - text.data()) : text.size() + 1;
            ASSERT_EQ(at, expected) << "round " << round << ", way " << int(way) << ", from " << from;
            const auto counted
                = std::count(text.begin() + long(from), text.begin() + long(std::min(at, text.size())), '\n');
            ASSERT_EQ(feeds, 5 + std::size_t(counted)) << "round " << round << ", from " << from;
        }
    }
}

} // namespace
