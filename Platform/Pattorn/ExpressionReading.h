#pragma once

#include "ByteRuns.h"
#include "PattornExport.h"

#include <boost/regex.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pattorn {

// An expression in the engine's perl syntax, read as the engine reads it,
// so that a linear-time engine and a byte-by-byte search may stand in for
// it where it has no match (see LinePrefilter).
//
// The reading keeps only the structure: alternatives, groups, repeats and
// assertions. What each character of the expression matches (a literal, a
// bracket list with its classes and ranges, an escape such as \d or \s, the
// dot) is never translated: each is compiled on its own by the engine with
// the expression's own traits and options (and the case folding or dot the
// expression has set at that point), and every byte value is tried on it.
// The sets so found are the engine's own, in every locale and case mode.
//
// The structure is read only where it is plain: everything outside a
// small, well-understood part of the syntax is refused, and the engine then
// searches alone. Refused are back references, recursion, conditionals,
// verbs, named groups, extended mode, \G, \K, \R, \X, \C, counts beyond
// 1000, braces that are no count, bracket lists holding collating elements,
// equivalence classes or a class as a range's end, and a repeat of a group
// that itself repeats or chooses (the engine may give up on such a text,
// and giving up is a result the search reports).
class PATTORN_EXPORT ExpressionReading
{
public:
    using ByteSet = ByteRuns::ByteSet;
    using Flags = boost::regex_constants::match_flag_type;
    // Whether a compiled piece of the expression matches the whole of a
    // text under a search's flags.
    using Piece = std::function<bool(const std::string& text, Flags flags)>;
    // Compiles a piece with the expression's traits and options; throws
    // where the engine refuses it.
    using Compile = std::function<Piece(const std::string& piece)>;

    static constexpr std::size_t kOpen = SIZE_MAX;

    // One item of a sequence, repeated from "least" to "most" times: a
    // character of a set (its piece), an assertion (which matches no byte;
    // a look-around keeps what it reads), or a group of alternatives.
    struct Item
    {
        enum class Kind { Character, Assertion, Group };
        Kind kind = Kind::Character;
        std::size_t piece = 0;
        std::vector<std::vector<Item>> alternatives;
        std::size_t least = 1;
        std::size_t most = 1;
    };
    using Sequence = std::vector<Item>;

    // Null where the expression lies outside the part read.
    static std::unique_ptr<ExpressionReading> Read(const std::string& expression, const Compile& compile);

    const std::vector<Sequence>& Alternatives() const { return m_alternatives; }
    // The bytes of each piece under a search's flags (the dot's depend on them).
    std::vector<ByteSet> Pieces(Flags flags) const;
    // Per piece, whether a look-ahead reads it: it may read past a match.
    const std::vector<bool>& LookedAhead() const { return m_lookedAhead; }
    // Whether an assertion reads the text's end (\z, \', \Z, or $ under (?-m)).
    bool ReadsTextEnd() const { return m_readsTextEnd; }
    // Whether an assertion reads the text's start or looks back past the
    // byte before a match (\A, \`, ^ under (?-m), a look-behind).
    bool LooksBack() const { return m_looksBack; }

private:
    class Parser;
    std::vector<Sequence> m_alternatives;
    std::vector<Piece> m_pieces;
    std::vector<bool> m_lookedAhead;
    bool m_readsTextEnd = false;
    bool m_looksBack = false;
};

} // namespace pattorn
