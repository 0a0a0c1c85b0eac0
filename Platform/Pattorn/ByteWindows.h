#pragma once

#include "ByteRuns.h"
#include "PattornExport.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace pattorn {

namespace lanes {
struct Tables;
}

// Finds windows of a text whose bytes at a few given offsets each lie in
// that offset's own set: where alternatives of words start ("timeout|
// refused|denied": t, r or d, then i or e, then m, f or n), which a run
// of their bytes in any order (see ByteRuns) would also take for most
// other words. It counts the line feeds it passes on the way, and
// classifies 64 places at a time where the processor offers wide shuffles.
class PATTORN_EXPORT ByteWindows
{
public:
    using ByteSet = ByteRuns::ByteSet;
    using Way = ByteRuns::Way;
    static constexpr std::size_t kMostChecks = 4;

    // One offset into the window and its set.
    struct Check
    {
        std::size_t offset;
        ByteSet bytes;
    };

    // At least one check, at most kMostChecks; classifying the given way
    // where the processor offers it.
    explicit ByteWindows(const std::vector<Check>& checks, Way way = ByteRuns::Fastest());

    // The first p in [from, last) whose window lies within the text and
    // whose checks all hold; null when there is none. Adds the line feeds
    // in [from, p), or in [from, last) when there is none, to "lineFeeds".
    const char* Next(const char* from, const char* last, std::size_t& lineFeeds) const;

private:
    // Next a byte at a time.
    const char* nextByBytes(const char* from, const char* last, std::size_t& lineFeeds) const;

    std::vector<Check> m_checks;
    // The window's length: one past the largest offset.
    std::size_t m_span = 0;
    std::array<std::size_t, kMostChecks> m_offsets{};
    // Each check's lookup tables (see ByteLanes.h).
    std::shared_ptr<const std::array<lanes::Tables, kMostChecks>> m_tables;
    Way m_way;
};

} // namespace pattorn
