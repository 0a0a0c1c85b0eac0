#pragma once

#include "ByteRuns.h"
#include "ByteWindows.h"
#include "ExpressionReading.h"
#include "PattornExport.h"

#include <boost/regex.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace re2 {
class RE2;
}

namespace pattorn {

// Finds, for one expression and one search's flags, where in a text a match
// of the backtracking engine may start, so that the engine, whose results
// count, runs only there: most of a searched tree holds no match, and the
// engine tries the whole expression at every byte of it.
//
// A linear-time engine is given the expression as read (see
// ExpressionReading): its structure, each character as the set of bytes the
// backtracking engine itself takes for it, and no assertions (dropping one
// only lets it find more). It finds every place where the backtracking
// engine may match, and the leftmost such place first.
//
// Where no match can hold a line feed or read past its line's end, a match
// lies within one line: the engine then looks only from where the line
// engine says a match may start to the end of that line (Next). Where every
// match holds a few rare places side by side (a factor: "@" between
// letters, "ung" after a letter), the line engine is asked only about the
// lines that hold one. Otherwise the text that holds no run of bytes a
// match could consist of as long as the shortest match is skipped (see
// ByteRuns), and the line engine reads on from a run through a block of
// lines in one call, so its calls do not grow with the runs. Where a match
// may run across lines, the line engine looks for where one starts from
// the first factor's line on (the expression whole where its repeats stop
// soon, else each alternative up to its first open repeat), and the engine
// from there to the text's end (NextStart). Where every such match holds
// a rare window that no byte before it in a match may fill, the line
// engine reads only from the run of bytes before each window, anchored,
// to where a match begun there is decided.
//
// Alternatives of a fixed width with no choice in them (bytes, bracket
// lists, classes and dots, each with an optional exact count: "[0-9A-F]{10}",
// "time.ut", "timeout|refused") match where each place of a window holds a
// byte of its own set, the first alternative that does at the leftmost
// place: their matches are decided byte by byte, so they are found here
// (see NextMatch) and no engine runs on them. The sets are taken only where
// the backtracking engine agrees with the reading on every byte value at
// every place (see Create). So are those of one set repeated greedily
// ("\\d+", "[^,]{40,}"): the runs of the set.
class PATTORN_EXPORT LinePrefilter
{
public:
    using ByteSet = ByteRuns::ByteSet;
    using Flags = boost::regex_constants::match_flag_type;
    // Whether the backtracking engine matches the whole of a text, under
    // the search's flags.
    using Matches = std::function<bool(const std::string& text)>;
    // The length of the backtracking engine's match at a text's start,
    // under the search's flags; SIZE_MAX for none.
    using Leading = std::function<std::size_t(const std::string& text)>;

    // Null where the line engine cannot take the expression as read, or a
    // match may be empty (and so need not lie where a byte of it does).
    static std::unique_ptr<LinePrefilter> Create(const ExpressionReading& reading, Flags flags,
                                                 const Matches& matches, const Leading& leading = {});
    ~LinePrefilter();

    // Whether every match lies within one line: it holds no line feed and
    // reads nothing past its line's end.
    bool Confined() const { return m_confined; }

    // What one search has seen: while most runs are matches, asking the
    // line engine about each one's line would only add a call; it is asked
    // once more than one run in four held none. Where there are no runs to
    // find, it is not asked while matches follow closely. It also keeps the
    // end of the line it last found: a long line may hold many matches.
    class Tally
    {
    public:
        // The last line given held no match after all.
        void Missed()
        {
            ++m_missed;
            m_close = false;
        }
        // Whether the last match started close to where it was looked for.
        void Followed(bool close) { m_close = close; }

    private:
        friend class LinePrefilter;
        bool askLineEngine() const { return 4 * m_missed > m_candidates; }
        std::size_t m_candidates = 0;
        std::size_t m_missed = 0;
        // The lines the factor found (or the rare window's places), those
        // of them that held no match, and the bytes it covered; off once
        // most lines hold it.
        std::size_t m_factorLines = 0;
        std::size_t m_factorMisses = 0;
        std::size_t m_factorBytes = 0;
        bool m_factorOff = false;
        bool m_close = false;
        const char* m_lineEnd = nullptr;
        std::size_t m_lineFeeds = 0;
    };

    // Confined: where in [from, last) the first match may start (no match
    // starts before it), and the end of its line (after its line feed, or
    // "last"); false when no match may start there at all. Adds the line
    // feeds in [from, start) to "lineFeeds". A search keeps one tally for
    // all its calls and tells it when the line held no match.
    bool Next(const char* from, const char* last, const char*& start, const char*& lineEnd, Tally& tally,
              std::size_t& lineFeeds) const;
    // Not confined: where in [from, last) the first match may start; null
    // when no match may start there at all. A search keeps one tally for
    // all its calls.
    const char* NextStart(const char* from, const char* last, Tally& tally) const;

    // Whether the matches are decided byte by byte (see NextMatch).
    bool Exact() const { return !m_alternatives.empty() || m_repeat; }
    // For an exact expression: the start of the first match in [from,
    // last) and its width; null when there is none. Adds the line feeds in
    // [from, start), or in [from, last) when there is none, to "lineFeeds".
    const char* NextMatch(const char* from, const char* last, std::size_t& width, std::size_t& lineFeeds) const;
    // Whether an exact match may hold a line feed.
    bool MatchesHoldLineFeeds() const { return m_matchesHoldLineFeeds; }

private:
    struct Alternative
    {
        std::vector<ByteSet> places;
        // The first place of each of its items, where the engine is tried.
        std::vector<std::size_t> items;
    };

    LinePrefilter(std::unique_ptr<re2::RE2> engine, bool confined, const ByteSet& bytes, std::size_t shortest);
    // This thread's copy of an engine.
    static const re2::RE2& copyOf(const re2::RE2& engine, std::uint64_t id);
    const re2::RE2& engine() const { return copyOf(*m_engine, m_id); }
    // NextStart through the rare window; false where it is of no use here.
    bool nextStartByRare(const char*& from, const char* last, Tally& tally, const char*& start) const;
    bool matchFrom(const char* from, const char* last, const char*& start) const;
    // Next through the factor; false where the factor is of no use here.
    bool nextByFactor(const char*& from, const char* last, const char*& start, const char*& lineEnd, Tally& tally,
                      std::size_t& lineFeeds, bool& found) const;
    // The end of the line of "at", which follows "lineFeeds" line feeds.
    static const char* lineEndOf(const char* at, const char* last, std::size_t lineFeeds, Tally& tally);
    // Takes the alternatives, where each is exact and the engine agrees;
    // the runs then find a window of them.
    void takeExact(std::vector<Alternative> alternatives, const Matches& matches);
    // The width of the exact match at "start", 0 for none.
    std::size_t matchAt(const char* start, const char* last) const;
    // Takes one set repeated from "least" to "most" times, where the
    // engine repeats it greedily and agrees on every byte value.
    bool takeRepeat(const ByteSet& set, std::size_t least, std::size_t most, const Matches& matches,
                    const Leading& leading);
    // NextMatch for the repeated set.
    const char* nextRun(const char* from, const char* last, std::size_t& width, std::size_t& lineFeeds) const;

    // Threads that search side by side each take a copy: one engine's
    // state cache is shared under a lock that every search takes, and
    // with a search per match they queue on it.
    std::unique_ptr<re2::RE2> m_engine;
    const std::uint64_t m_id;
    bool m_confined;
    // Runs of match bytes as long as the shortest match; for an exact
    // expression, of the bytes of its anchor's places, as long as it.
    ByteRuns m_runs;
    // Off where most bytes may be in a match: the runs would then be most
    // lines, each costing a call of the line engine.
    bool m_skipRuns;
    // A few places side by side that every match holds, rare in text ("@"
    // between letters, "ung" after a letter): only their lines are given
    // to the line engine. Null where there is none.
    std::unique_ptr<ByteWindows> m_factor;
    // Where a match may run across lines: a rare window every match holds,
    // the bytes a match may hold before it, and the line engine given
    // those bytes repeated and then the expression up to the window's
    // characters, tried at the start of the run before a window. Null
    // where there is none.
    std::unique_ptr<ByteWindows> m_rare;
    ByteSet m_rareBefore{};
    std::unique_ptr<re2::RE2> m_rareEngine;
    const std::uint64_t m_rareId;
    // An exact expression's alternatives. A single one is found through
    // its anchor: the window of places, "m_anchor" into it and
    // "m_anchorWidth" long, whose runs are rarest; several through windows
    // whose bytes at a few places are the alternatives' there.
    std::vector<Alternative> m_alternatives;
    std::unique_ptr<ByteWindows> m_windows;
    std::size_t m_anchor = 0;
    std::size_t m_anchorWidth = 0;
    std::size_t m_narrowest = 0;
    // Every window of a run is a match: one alternative, its places all
    // one set, the anchor all of it.
    bool m_oneSet = false;
    bool m_matchesHoldLineFeeds = false;
    // An expression of one set repeated greedily ("\\d+", "[^,]{40,}"):
    // its matches are the runs of the set at least "m_least" long, cut
    // into pieces of at most "m_most".
    bool m_repeat = false;
    ByteSet m_repeatSet{};
    std::size_t m_least = 0;
    std::size_t m_most = 0;
};

} // namespace pattorn
