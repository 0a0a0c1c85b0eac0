#include "LinePrefilter.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace pattorn {

namespace {

using ByteSet = ByteRuns::ByteSet;
using Item = ExpressionReading::Item;
using Sequence = ExpressionReading::Sequence;

std::atomic<std::uint64_t> s_lastId{0};

// Long enough that a match never holds it; sums cannot overflow.
constexpr std::size_t kTooLong = std::size_t(1) << 40;
// The most places an exact alternative may have, and the most
// alternatives: each place is tried on the engine once for every byte
// value when the search starts, and each window on every alternative.
constexpr std::size_t kMostPlaces = 64;
constexpr std::size_t kMostAlternatives = 16;
// The bytes past a run's line the line engine reads in one call, to the
// end of the line there: enough that the call costs little beside them.
constexpr std::size_t kBlock = 16 * 1024;
// A factor rarer than this many bits (see rarity) is looked for.
constexpr double kLeastFactorBits = 8;
// Once most lines the factor finds hold no match and they lie closer than
// this on average, the runs and blocks take over: a line each costs the
// line engine a call, which costs about as much as its scan of this many
// bytes.
constexpr std::size_t kFactorSpacing = 256;
// The rare window's places tried before it may be switched off: each may
// have the line engine read a long run after it ("Kite" repeated, then
// letters and blanks to the end of a file).
constexpr std::size_t kRareTrials = 8;
// Closer than this on average, most of them holding no match, the rare
// window's places are switched off: an anchored call costs less than a
// factor's line, but more than the line engine's scan of this many bytes.
constexpr std::size_t kRareSpacing = 64;
// Runs of more kinds of bytes than this are most of a text.
constexpr std::size_t kMostRunBytes = 128;
// Windows that random bytes fill one time in this many bits are rare, and
// in this many rare enough.
constexpr double kLeastWindowBits = 12;
constexpr double kEnoughWindowBits = 20;

std::size_t members(const ByteSet& set)
{
    return std::size_t(std::count(set.begin(), set.end(), true));
}

void addTo(ByteSet& to, const ByteSet& set)
{
    for (unsigned b = 0; b < 256; ++b)
        to[b] = to[b] || set[b];
}

// A set of bytes in the line engine's syntax (bytes as Latin-1), one byte
// as itself.
void writeSet(const ByteSet& set, std::string& out)
{
    char hex[16];
    if (members(set) == 1) {
        std::snprintf(hex, sizeof hex, "\\x{%02x}", unsigned(std::find(set.begin(), set.end(), true) - set.begin()));
        out += hex;
        return;
    }
    // A letter in both cases as a choice: the line engine reads the list
    // "[Aa]" as a letter folding case, and then takes "a|[Aa]" for "a"
    // (seen with RE2 of 2022-06-01).
    for (unsigned c = 'A'; c <= 'Z'; ++c) {
        if (members(set) == 2 && set[c] && set[c + 'a' - 'A']) {
            std::snprintf(hex, sizeof hex, "(?:%c|%c)", char(c), char(c + 'a' - 'A'));
            out += hex;
            return;
        }
    }
    // No byte: a class of characters past the bytes, which never match.
    if (members(set) == 0) {
        out += "[^\\x{00}-\\x{ff}]";
        return;
    }
    out += '[';
    for (unsigned b = 0; b < 256;) {
        if (!set[b]) {
            ++b;
            continue;
        }
        unsigned e = b;
        while (e + 1 < 256 && set[e + 1])
            ++e;
        std::snprintf(hex, sizeof hex, "\\x{%02x}", b);
        out += hex;
        if (e > b) {
            std::snprintf(hex, sizeof hex, "-\\x{%02x}", e);
            out += hex;
        }
        b = e + 1;
    }
    out += ']';
}

void writeRepeat(const Item& item, std::string& out)
{
    if (item.least == 1 && item.most == 1)
        return;
    if (item.most == ExpressionReading::kOpen)
        out += item.least == 0 ? "*" : item.least == 1 ? "+" : "{" + std::to_string(item.least) + ",}";
    else if (item.least == 0 && item.most == 1)
        out += '?';
    else if (item.least == item.most)
        out += "{" + std::to_string(item.least) + "}";
    else
        out += "{" + std::to_string(item.least) + "," + std::to_string(item.most) + "}";
}

// Whether an item may repeat without bound, or holds one that may.
bool opens(const Item& item)
{
    if (item.most == ExpressionReading::kOpen)
        return true;
    for (const Sequence& sequence : item.alternatives) {
        if (std::any_of(sequence.begin(), sequence.end(), opens))
            return true;
    }
    return false;
}

// The expression as the line engine is given it: each character its set,
// no assertions. With "starts", only where a match may start, for a search
// whose matches may run across lines: each alternative up to its first
// item that may repeat without bound (a character keeps its fewest
// repeats). Every match starts with a match of it, and the line engine
// need not read on to where a match ends: a repeated dot that takes line
// ends would have it read to the text's end for every match.
void write(const std::vector<Sequence>& alternatives, const std::vector<ByteSet>& sets, std::string& out,
           bool starts = false)
{
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
        if (k > 0)
            out += '|';
        for (const Item& item : alternatives[k]) {
            if (item.kind == Item::Kind::Assertion)
                continue;
            const bool last = starts && opens(item);
            if (last && (item.kind != Item::Kind::Character || item.least == 0))
                break;
            out += "(?:";
            if (item.kind == Item::Kind::Group)
                write(item.alternatives, sets, out);
            else
                writeSet(sets[item.piece], out);
            out += ')';
            if (last) {
                Item fewest = item;
                fewest.most = item.least;
                writeRepeat(fewest, out);
                break;
            }
            writeRepeat(item, out);
        }
    }
}

RE2::Options lineEngineOptions()
{
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_never_capture(true);
    options.set_log_errors(false);
    return options;
}

// Whether the line engine may read a set as a literal byte above 127: a set
// of one byte, or of a letter in both cases (it folds case by Unicode,
// where the bytes C3 and E3 are a letter's two cases).
bool literalAbove127(const std::vector<ByteSet>& sets)
{
    for (const ByteSet& set : sets) {
        if (members(set) > 2)
            continue;
        for (unsigned b = 128; b < 256; ++b) {
            if (set[b])
                return true;
        }
    }
    return false;
}

// The line engine skips ahead to where the literal its expression starts
// with appears; a literal it takes out of several alternatives that start
// with it (RE2 of 2022-06-01, in Latin-1) it looks for as UTF-8, so where
// that holds a byte above 127 it skips every match ("Tür zu|Tür offen", or
// "Öffnung|Übertragung": the byte C3 begins every umlaut). An expression
// that starts with an empty group starts with no literal: the engine then
// tries every place. Whether it does is tried once, on the engine itself;
// where it does not, such expressions are left to the engine alone.
bool guardsLeadingLiterals()
{
    static const bool guards = [] {
        const RE2 engine("(?:)(?:\\x{e4}|\\x{e4}x)", lineEngineOptions());
        const std::string text = "z\xE4";
        re2::StringPiece found;
        return engine.ok() && engine.Match(text, 0, text.size(), RE2::UNANCHORED, &found, 1)
               && found.data() == text.data() + 1;
    }();
    return guards;
}

// The line engine for "text" (see write); null where it cannot be trusted
// with it.
std::unique_ptr<RE2> compiled(std::string text, const std::vector<ByteSet>& sets)
{
    if (literalAbove127(sets)) {
        if (!guardsLeadingLiterals())
            return nullptr;
        text = "(?:)(?:" + text + ")";
    }
    auto engine = std::make_unique<RE2>(text, lineEngineOptions());
    if (!engine->ok())
        return nullptr;
    return engine;
}

// The whole expression for the line engine (see write); null where the
// line engine cannot be trusted with it.
std::unique_ptr<RE2> lineEngine(const std::vector<Sequence>& alternatives, const std::vector<ByteSet>& sets,
                                bool starts)
{
    std::string text;
    write(alternatives, sets, text, starts);
    return compiled(text, sets);
}

// Whether an item may repeat without bound over most bytes (a dot, a
// negated list): a match of it reads on far, to the text's end for a dot
// that takes line ends.
bool repeatsWide(const std::vector<Sequence>& alternatives, const std::vector<ByteSet>& sets)
{
    for (const Sequence& sequence : alternatives) {
        for (const Item& item : sequence) {
            if (item.kind == Item::Kind::Group && repeatsWide(item.alternatives, sets))
                return true;
            if (item.kind == Item::Kind::Character && item.most == ExpressionReading::kOpen
                && members(sets[item.piece]) > kMostRunBytes)
                return true;
        }
    }
    return false;
}

// The bytes a match may hold (look-arounds read theirs outside it), and
// the fewest bytes it holds.
std::size_t matchBytes(const std::vector<Sequence>& alternatives, const std::vector<ByteSet>& sets, ByteSet& bytes)
{
    std::size_t shortest = kTooLong;
    for (const Sequence& sequence : alternatives) {
        std::size_t length = 0;
        for (const Item& item : sequence) {
            std::size_t one = 0;
            if (item.kind == Item::Kind::Group) {
                one = matchBytes(item.alternatives, sets, bytes);
            } else if (item.kind == Item::Kind::Character) {
                addTo(bytes, sets[item.piece]);
                one = 1;
            }
            length = std::min(kTooLong, length + std::min(kTooLong, one * item.least));
        }
        shortest = std::min(shortest, length);
    }
    return shortest;
}

// Whether the engine matches a text exactly where some alternative of its
// width holds each of its bytes at their places.
bool anyHolds(const std::vector<std::vector<ByteSet>>& alternatives, const std::string& text)
{
    for (const auto& places : alternatives) {
        if (places.size() != text.size())
            continue;
        std::size_t place = 0;
        while (place < places.size() && places[place][static_cast<unsigned char>(text[place])])
            ++place;
        if (place == places.size())
            return true;
    }
    return false;
}

// How rare a byte is in text: the share of it in logs and prose, roughly
// (letters and blanks common, capitals, digits and signs less so, the
// rest rare), so that "@" counts as rare and "e" not, as they are.
double share(unsigned b)
{
    if (b == ' ')
        return 0.12;
    if (std::strchr("etaoinsrhl", int(b)) && b != 0)
        return 0.05;
    if (b >= 'a' && b <= 'z')
        return 0.015;
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
        return 0.006;
    if (b > ' ' && b < 127)
        return 0.003;
    return 0.0005;
}

// The bits of a place: how rarely a byte of text lies in its set.
double rarity(const ByteSet& set)
{
    double sum = 0;
    for (unsigned b = 0; b < 256; ++b)
        sum += set[b] ? share(b) : 0;
    return -std::log2(std::min(1.0, std::max(sum, 1e-6)));
}

// The places a sequence holds side by side in every match, in pieces: a
// character repeated a fixed number of times continues a piece; one
// repeated more or less ends it after its fewest places and begins the
// next with them; a choice or a character that may be missing ends it.
// Assertions hold no byte and end nothing.
// "lineStart": only up to the first item that may hold a line feed, so
// that a match starts on the line of its factor. False once stopped there.
bool piecesOf(const Sequence& sequence, const std::vector<ByteSet>& sets, bool lineStart,
              std::vector<std::vector<ByteSet>>& pieces)
{
    for (const Item& item : sequence) {
        if (item.kind == Item::Kind::Assertion)
            continue;
        if (item.kind == Item::Kind::Group && item.alternatives.size() == 1 && item.least == 1 && item.most == 1) {
            if (!piecesOf(item.alternatives.front(), sets, lineStart, pieces))
                return false;
            continue;
        }
        if (lineStart && (item.kind != Item::Kind::Character || sets[item.piece]['\n']))
            return false;
        if (item.kind != Item::Kind::Character || item.least == 0) {
            pieces.emplace_back();
            continue;
        }
        const std::size_t fewest = std::min(item.least, ByteWindows::kMostChecks);
        if (item.least == item.most && item.least <= kMostPlaces) {
            pieces.back().insert(pieces.back().end(), item.least, sets[item.piece]);
            continue;
        }
        pieces.back().insert(pieces.back().end(), fewest, sets[item.piece]);
        pieces.emplace_back(fewest, sets[item.piece]);
    }
    return true;
}

// A window of places side by side that every match holds: the rarest of
// each alternative's, at most kMostChecks places, its sets joined place by
// place over the alternatives. Empty where none is rare enough to look for.
std::vector<ByteWindows::Check> factorOf(const std::vector<Sequence>& alternatives, const std::vector<ByteSet>& sets,
                                         bool lineStart)
{
    // Per alternative, per width, its rarest window.
    std::vector<std::array<std::vector<ByteSet>, ByteWindows::kMostChecks + 1>> best(alternatives.size());
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
        std::vector<std::vector<ByteSet>> pieces(1);
        piecesOf(alternatives[k], sets, lineStart, pieces);
        std::array<double, ByteWindows::kMostChecks + 1> bits{};
        for (const auto& piece : pieces) {
            for (std::size_t first = 0; first < piece.size(); ++first) {
                double sum = 0;
                for (std::size_t width = 1; width <= ByteWindows::kMostChecks && first + width <= piece.size(); ++width) {
                    sum += rarity(piece[first + width - 1]);
                    if (sum > bits[width]) {
                        bits[width] = sum;
                        best[k][width].assign(piece.begin() + std::ptrdiff_t(first),
                                              piece.begin() + std::ptrdiff_t(first + width));
                    }
                }
            }
        }
    }
    std::vector<ByteWindows::Check> chosen;
    double chosenBits = kLeastFactorBits;
    for (std::size_t width = 1; width <= ByteWindows::kMostChecks; ++width) {
        std::vector<ByteWindows::Check> checks(width);
        for (std::size_t place = 0; place < width; ++place)
            checks[place].offset = place;
        bool whole = true;
        for (const auto& perWidth : best) {
            whole = whole && perWidth[width].size() == width;
            for (std::size_t place = 0; whole && place < width; ++place)
                addTo(checks[place].bytes, perWidth[width][place]);
        }
        double bits = 0;
        for (const auto& check : checks)
            bits += rarity(check.bytes);
        if (whole && bits > chosenBits) {
            chosenBits = bits;
            chosen = checks;
        }
    }
    return chosen;
}

// For a match that may run across lines: a window of places side by side
// that every match holds, rare in text ("Kite-07" after a date and blanks
// that may take a line feed), where no byte of some place may lie in a
// match before it. A match then starts within the run of bytes that may
// precede the window, right before one: the run cannot reach back across
// another window, so the first window's run bounds where the first match
// may start. "before": those bytes; "through": each alternative up to the
// end of its window's characters, which a match starts with.
struct RareWindow
{
    std::vector<ByteWindows::Check> checks;
    ByteSet before{};
    std::vector<Sequence> through;
};

bool disjoint(const ByteSet& a, const ByteSet& b)
{
    for (unsigned v = 0; v < 256; ++v) {
        if (a[v] && b[v])
            return false;
    }
    return true;
}

bool fixedCharacter(const Item& item)
{
    return item.kind == Item::Kind::Character && item.least == item.most && item.least >= 1;
}

RareWindow rareWindowOf(const std::vector<Sequence>& alternatives, const std::vector<ByteSet>& sets)
{
    constexpr std::size_t kWidths = ByteWindows::kMostChecks + 1;
    struct Best
    {
        std::array<double, kWidths> bits{};
        std::array<std::vector<ByteSet>, kWidths> places;
        std::array<ByteSet, kWidths> before{};
        std::array<std::size_t, kWidths> end{};
    };
    std::vector<Best> best(alternatives.size());
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
        const Sequence& sequence = alternatives[k];
        ByteSet running{};
        for (std::size_t i = 0; i < sequence.size();) {
            if (!fixedCharacter(sequence[i])) {
                if (sequence[i].kind == Item::Kind::Group)
                    matchBytes(sequence[i].alternatives, sets, running);
                else if (sequence[i].kind == Item::Kind::Character)
                    addTo(running, sets[sequence[i].piece]);
                ++i;
                continue;
            }
            // A run of characters of fixed count (assertions hold no byte),
            // each place with the bytes a match may hold before it.
            std::vector<ByteSet> places;
            std::vector<ByteSet> before;
            std::size_t end = i;
            for (; end < sequence.size() && places.size() < kMostPlaces
                   && (fixedCharacter(sequence[end]) || sequence[end].kind == Item::Kind::Assertion);
                 ++end) {
                for (std::size_t n = 0; n < sequence[end].least && sequence[end].kind == Item::Kind::Character; ++n) {
                    places.push_back(sets[sequence[end].piece]);
                    before.push_back(running);
                    addTo(running, places.back());
                }
            }
            for (std::size_t first = 0; first < places.size(); ++first) {
                double sum = 0;
                bool apart = false;
                for (std::size_t width = 1; width < kWidths && first + width <= places.size(); ++width) {
                    const ByteSet& place = places[first + width - 1];
                    sum += rarity(place);
                    apart = apart || disjoint(place, before[first]);
                    if (apart && sum > best[k].bits[width]) {
                        best[k].bits[width] = sum;
                        best[k].places[width].assign(places.begin() + std::ptrdiff_t(first),
                                                     places.begin() + std::ptrdiff_t(first + width));
                        best[k].before[width] = before[first];
                        best[k].end[width] = end;
                    }
                }
            }
            i = end;
        }
        // What follows the window is tried too, up to a repeat over most
        // bytes, which would have the engine read far on: a window whose
        // line holds no match ("Kite-07" with no "tag" after it) is then
        // passed over.
        for (std::size_t width = 1; width < kWidths; ++width) {
            std::size_t& end = best[k].end[width];
            for (; end < sequence.size(); ++end) {
                const Item& item = sequence[end];
                if (opens(item) && (item.kind != Item::Kind::Character || members(sets[item.piece]) > kMostRunBytes))
                    break;
            }
        }
    }
    RareWindow chosen;
    double chosenBits = kLeastFactorBits;
    for (std::size_t width = 1; width < kWidths; ++width) {
        RareWindow window;
        window.checks.resize(width);
        for (std::size_t place = 0; place < width; ++place)
            window.checks[place].offset = place;
        bool whole = true;
        for (std::size_t k = 0; whole && k < alternatives.size(); ++k) {
            whole = best[k].places[width].size() == width;
            for (std::size_t place = 0; whole && place < width; ++place)
                addTo(window.checks[place].bytes, best[k].places[width][place]);
            if (whole) {
                addTo(window.before, best[k].before[width]);
                window.through.emplace_back(alternatives[k].begin(),
                                            alternatives[k].begin() + std::ptrdiff_t(best[k].end[width]));
            }
        }
        // Some place of the joined window holds no byte that may precede it.
        const bool apart = whole && std::any_of(window.checks.begin(), window.checks.end(), [&](const auto& check) {
                               return disjoint(check.bytes, window.before);
                           });
        double bits = 0;
        for (const auto& check : window.checks)
            bits += rarity(check.bytes);
        if (apart && members(window.before) <= kMostRunBytes && bits > chosenBits) {
            chosenBits = bits;
            chosen = std::move(window);
        }
    }
    return chosen;
}

} // namespace

std::unique_ptr<LinePrefilter> LinePrefilter::Create(const ExpressionReading& reading, Flags flags,
                                                     const Matches& matches, const Leading& leading)
{
    const std::vector<ByteSet> sets = reading.Pieces(flags);
    auto engine = lineEngine(reading.Alternatives(), sets, false);
    // A match of nothing is not where any byte of it is.
    if (!engine || RE2::FullMatch("", *engine))
        return nullptr;
    ByteSet bytes{};
    const std::size_t shortest = matchBytes(reading.Alternatives(), sets, bytes);
    bool readsLineFeed = bytes['\n'] || reading.ReadsTextEnd();
    for (std::size_t i = 0; i < sets.size(); ++i)
        readsLineFeed = readsLineFeed || (reading.LookedAhead()[i] && sets[i]['\n']);
    // A match that may run across lines is looked for whole where its
    // repeats stop soon (blanks, digits): the engine's own search from a
    // place where only its start was found tries every line after it
    // ("^\d+-\d+\s+Kite" from every digit).
    if (readsLineFeed && repeatsWide(reading.Alternatives(), sets)) {
        engine = lineEngine(reading.Alternatives(), sets, true);
        if (!engine)
            return nullptr;
    }
    auto prefilter =
        std::unique_ptr<LinePrefilter>(new LinePrefilter(std::move(engine), !readsLineFeed, bytes, shortest));
    const std::vector<ByteWindows::Check> factor = factorOf(reading.Alternatives(), sets, readsLineFeed);
    if (!factor.empty())
        prefilter->m_factor = std::make_unique<ByteWindows>(factor);
    if (readsLineFeed) {
        RareWindow rare = rareWindowOf(reading.Alternatives(), sets);
        std::string lead;
        if (std::any_of(rare.before.begin(), rare.before.end(), [](bool b) { return b; })) {
            writeSet(rare.before, lead);
            lead = "(?:" + lead + ")*";
        }
        std::string through;
        write(rare.through, sets, through);
        if (!rare.checks.empty() && (prefilter->m_rareEngine = compiled(lead + "(?:" + through + ")", sets))) {
            prefilter->m_rare = std::make_unique<ByteWindows>(rare.checks);
            prefilter->m_rareBefore = rare.before;
        }
    }

    const std::vector<Sequence>& alternatives = reading.Alternatives();
    if (matches && leading && alternatives.size() == 1 && alternatives.front().size() == 1) {
        const Item& item = alternatives.front().front();
        if (item.kind == Item::Kind::Character && item.least > 0 && item.least < item.most
            && item.least <= kMostPlaces
            && prefilter->takeRepeat(sets[item.piece], item.least, item.most, matches, leading))
            return prefilter;
    }

    // Alternatives of characters, each with an exact count, and nothing else.
    std::vector<Alternative> exact;
    for (const Sequence& sequence : reading.Alternatives()) {
        Alternative alternative;
        for (const Item& item : sequence) {
            if (item.kind != Item::Kind::Character || item.least != item.most || item.least == 0
                || alternative.places.size() + item.least > kMostPlaces)
                return prefilter;
            alternative.items.push_back(alternative.places.size());
            alternative.places.insert(alternative.places.end(), item.least, sets[item.piece]);
        }
        exact.push_back(std::move(alternative));
    }
    if (matches && exact.size() <= kMostAlternatives)
        prefilter->takeExact(std::move(exact), matches);
    return prefilter;
}

LinePrefilter::LinePrefilter(std::unique_ptr<re2::RE2> engine, bool confined, const ByteSet& bytes,
                             std::size_t shortest)
    : m_engine(std::move(engine)), m_id(++s_lastId), m_confined(confined), m_runs(bytes, shortest),
      m_skipRuns(confined && members(bytes) <= kMostRunBytes), m_rareId(++s_lastId)
{
}

LinePrefilter::~LinePrefilter() = default;

void LinePrefilter::takeExact(std::vector<Alternative> alternatives, const Matches& matches)
{
    bool holdLineFeeds = false;
    std::size_t narrowest = kTooLong;
    for (const Alternative& alternative : alternatives) {
        narrowest = std::min(narrowest, alternative.places.size());
        for (const ByteSet& place : alternative.places)
            holdLineFeeds = holdLineFeeds || place['\n'];
    }
    // A single alternative is found through the window of places whose
    // runs are rarest: the most bits a window of random bytes must match,
    // counting places that may hold a line feed, which ends every run, not
    // at all. Several are found through the places, common to all, whose
    // sets of bytes, the union of the alternatives' at each place, are
    // smallest.
    std::size_t anchor = 0;
    std::size_t anchorWidth = 0;
    ByteSet anchorBytes{};
    std::vector<ByteWindows::Check> checks;
    if (alternatives.size() == 1) {
        const std::vector<ByteSet>& places = alternatives.front().places;
        double best = 0;
        for (std::size_t first = 0; first < places.size(); ++first) {
            ByteSet window{};
            for (std::size_t end = first; end < places.size() && !places[end]['\n']; ++end) {
                addTo(window, places[end]);
                const std::size_t count = members(window);
                if (count > kMostRunBytes)
                    break;
                const double bits = double(end + 1 - first) * std::log2(256.0 / double(count));
                if (bits > best) {
                    best = bits;
                    anchor = first;
                    anchorWidth = end + 1 - first;
                    anchorBytes = window;
                }
            }
        }
        if (anchorWidth == 0)
            return;
    } else {
        for (std::size_t place = 0; place < narrowest; ++place) {
            ByteWindows::Check check{place, {}};
            for (const Alternative& alternative : alternatives)
                addTo(check.bytes, alternative.places[place]);
            checks.push_back(check);
        }
        std::stable_sort(checks.begin(), checks.end(), [](const auto& a, const auto& b) {
            return members(a.bytes) < members(b.bytes);
        });
        // The smallest sets, until random bytes fill a window rarely
        // enough: each set more is one more lookup of every byte.
        double bits = 0;
        std::size_t taken = 0;
        while (taken < std::min(checks.size(), ByteWindows::kMostChecks) && bits < kEnoughWindowBits)
            bits += std::log2(256.0 / double(std::max<std::size_t>(1, members(checks[taken++].bytes))));
        checks.resize(taken);
        if (bits < kLeastWindowBits)
            return;
    }

    // Whether the engine reads each place as the sets do: each
    // alternative built of each place's first byte matches, and so does
    // each text that puts another byte at an item's place exactly where
    // some alternative holds it. A repeated item is tried at its first
    // place: the engine repeats one set.
    std::vector<std::vector<ByteSet>> places;
    for (const Alternative& alternative : alternatives)
        places.push_back(alternative.places);
    try {
        for (const Alternative& alternative : alternatives) {
            std::string text;
            for (const ByteSet& place : alternative.places) {
                const auto member = std::find(place.begin(), place.end(), true);
                if (member == place.end())
                    return;
                text += char(member - place.begin());
            }
            if (!matches(text))
                return;
            for (const std::size_t i : alternative.items) {
                const char kept = text[i];
                for (unsigned b = 0; b < 256; ++b) {
                    text[i] = char(b);
                    if (matches(text) != anyHolds(places, text))
                        return;
                }
                text[i] = kept;
            }
        }
    } catch (...) {
        return;
    }

    m_alternatives = std::move(alternatives);
    m_anchor = anchor;
    m_anchorWidth = anchorWidth;
    m_narrowest = narrowest;
    if (checks.empty())
        m_runs = ByteRuns(anchorBytes, anchorWidth);
    else
        m_windows = std::make_unique<ByteWindows>(checks);
    m_matchesHoldLineFeeds = holdLineFeeds;
    const std::vector<ByteSet>& first = m_alternatives.front().places;
    m_oneSet = m_alternatives.size() == 1 && anchorWidth == first.size()
               && std::all_of(first.begin(), first.end(), [&](const ByteSet& place) { return place == first.front(); });
}

bool LinePrefilter::takeRepeat(const ByteSet& set, std::size_t least, std::size_t most, const Matches& matches,
                               const Leading& leading)
{
    const auto member = std::find(set.begin(), set.end(), true);
    if (member == set.end())
        return false;
    try {
        // Greedy: a run longer than the fewest is taken whole, or as far
        // as the most.
        const std::size_t longer = std::min(least + 3, most == ExpressionReading::kOpen ? least + 3 : most + 1);
        const std::string run(longer, char(member - set.begin()));
        if (leading(run) != std::min(longer, most))
            return false;
        std::string text(least, run[0]);
        for (unsigned b = 0; b < 256; ++b) {
            text[0] = char(b);
            if (matches(text) != set[b])
                return false;
        }
    } catch (...) {
        return false;
    }
    m_repeat = true;
    m_repeatSet = set;
    m_least = least;
    m_most = most;
    m_matchesHoldLineFeeds = set['\n'];
    return true;
}

const char* LinePrefilter::nextRun(const char* from, const char* last, std::size_t& width,
                                   std::size_t& lineFeeds) const
{
    const ByteSet& set = m_repeatSet;
    for (const char* at = from;;) {
        const char* run = at;
        while (run < last && !set[static_cast<unsigned char>(*run)])
            ++run;
        lineFeeds += ByteRuns::LineFeeds(at, run);
        if (run == last)
            return nullptr;
        const char* end = run + 1;
        while (end < last && set[static_cast<unsigned char>(*end)])
            ++end;
        if (std::size_t(end - run) >= m_least) {
            width = std::min(std::size_t(end - run), m_most);
            return run;
        }
        if (m_matchesHoldLineFeeds)
            lineFeeds += ByteRuns::LineFeeds(run, end);
        at = end;
    }
}

const re2::RE2& LinePrefilter::copyOf(const re2::RE2& engine, std::uint64_t id)
{
    // A few expressions per thread: a thread searches with one at a time.
    struct Copy
    {
        std::uint64_t id;
        std::unique_ptr<re2::RE2> engine;
    };
    thread_local std::vector<Copy> copies;
    for (const Copy& copy : copies) {
        if (copy.id == id)
            return *copy.engine;
    }
    if (copies.size() == 4)
        copies.erase(copies.begin());
    copies.push_back({id, std::make_unique<re2::RE2>(engine.pattern(), engine.options())});
    return *copies.back().engine;
}

bool LinePrefilter::matchFrom(const char* from, const char* last, const char*& start) const
{
    const re2::StringPiece text(from, std::size_t(last - from));
    re2::StringPiece found;
    if (!engine().Match(text, 0, text.size(), RE2::UNANCHORED, &found, 1))
        return false;
    start = found.data();
    return true;
}

bool LinePrefilter::nextByFactor(const char*& from, const char* last, const char*& start, const char*& lineEnd,
                                 Tally& tally, std::size_t& lineFeeds, bool& found) const
{
    // A match holds the factor, on the match's line, at or after "from".
    while (!tally.m_factorOff) {
        std::size_t feeds = 0;
        const char* window = m_factor->Next(from, last, feeds);
        if (!window) {
            lineFeeds += feeds;
            found = false;
            return true;
        }
        const void* feed = memrchr(from, '\n', std::size_t(window - from));
        const char* lineStart = feed ? static_cast<const char*>(feed) + 1 : from;
        lineFeeds += feeds;
        const void* after = std::memchr(window, '\n', std::size_t(last - window));
        const char* end = after ? static_cast<const char*>(after) + 1 : last;
        ++tally.m_factorLines;
        tally.m_factorBytes += std::size_t(end - from);
        if (matchFrom(lineStart, end, start)) {
            lineEnd = end;
            found = true;
            return true;
        }
        ++tally.m_factorMisses;
        lineFeeds += after ? 1 : 0;
        from = end;
        tally.m_factorOff = tally.m_factorLines >= 32 && 2 * tally.m_factorMisses > tally.m_factorLines
                            && tally.m_factorBytes < kFactorSpacing * tally.m_factorLines;
    }
    return false;
}

bool LinePrefilter::Next(const char* from, const char* last, const char*& start, const char*& lineEnd,
                         Tally& tally, std::size_t& lineFeeds) const
{
    if (m_factor && !tally.m_factorOff) {
        if (tally.m_close) {
            start = from;
            lineEnd = lineEndOf(from, last, lineFeeds, tally);
            return true;
        }
        bool found = false;
        if (nextByFactor(from, last, start, lineEnd, tally, lineFeeds, found))
            return found;
    }
    if (!m_skipRuns) {
        if (tally.m_close)
            start = from;
        else if (!matchFrom(from, last, start))
            return false;
        lineFeeds += ByteRuns::LineFeeds(from, start);
        lineEnd = lineEndOf(start, last, lineFeeds, tally);
        return true;
    }
    // A match lies within one run and within one line. The line engine
    // looks from the run through the lines that follow it, a block of them
    // at a time, in one call: where nearly every word is a run (an address
    // of letters, a word's ending), a call for each run's line cost more
    // than the engine's scan itself. Past a block without a match the runs
    // skip the text that holds none.
    while (const char* run = m_runs.Next(from, last, lineFeeds, lineEnd)) {
        if (!lineEnd)
            lineEnd = lineEndOf(run, last, lineFeeds, tally);
        ++tally.m_candidates;
        if (!tally.askLineEngine()) {
            start = run;
            return true;
        }
        const char* blockEnd = lineEnd;
        if (std::size_t(last - lineEnd) > kBlock) {
            const void* feed = std::memchr(lineEnd + kBlock, '\n', std::size_t(last - lineEnd - kBlock));
            blockEnd = feed ? static_cast<const char*>(feed) + 1 : last;
        } else {
            blockEnd = last;
        }
        if (matchFrom(run, blockEnd, start)) {
            if (start >= lineEnd) {
                lineFeeds += ByteRuns::LineFeeds(run, start);
                lineEnd = lineEndOf(start, last, lineFeeds, tally);
            }
            return true;
        }
        tally.Missed();
        lineFeeds += ByteRuns::LineFeeds(run, blockEnd);
        from = blockEnd;
    }
    return false;
}

const char* LinePrefilter::lineEndOf(const char* at, const char* last, std::size_t lineFeeds, Tally& tally)
{
    // No line feed since the line last found, which reaches past "at".
    if (at < tally.m_lineEnd && lineFeeds == tally.m_lineFeeds)
        return tally.m_lineEnd;
    const void* after = std::memchr(at, '\n', std::size_t(last - at));
    tally.m_lineEnd = after ? static_cast<const char*>(after) + 1 : last;
    tally.m_lineFeeds = lineFeeds;
    return tally.m_lineEnd;
}

bool LinePrefilter::nextStartByRare(const char*& from, const char* last, Tally& tally, const char*& start) const
{
    // No match starts before "from" (see m_rare). Once most windows hold
    // none and they lie close together, a call for each costs more than
    // the line engine's own search.
    for (const char* scan = from; !tally.m_factorOff;) {
        std::size_t feeds = 0;
        const char* window = m_rare->Next(scan, last, feeds);
        start = window;
        if (!window)
            return true;
        while (start > from && m_rareBefore[static_cast<unsigned char>(start[-1])])
            --start;
        // Earliest: the engine stops where a match begun there is decided,
        // not at the end of one. (Cut at a block past the window, it could
        // not tell a text it read to the cut from one it stopped early in,
        // and had the engine search on from every window of a long file.)
        // Windows close together, each followed by a long run the
        // expression takes, have it read that run for each: they are the
        // windows that switch it off.
        const re2::StringPiece text(start, std::size_t(last - start));
        ++tally.m_factorLines;
        tally.m_factorBytes += std::size_t(window + 1 - scan);
        if (copyOf(*m_rareEngine, m_rareId).Match(text, 0, text.size(), RE2::ANCHOR_START, nullptr, 0))
            return true;
        ++tally.m_factorMisses;
        tally.m_factorOff = tally.m_factorLines >= kRareTrials && 2 * tally.m_factorMisses > tally.m_factorLines
                            && tally.m_factorBytes < kRareSpacing * tally.m_factorLines;
        from = window + 1;
        scan = from;
    }
    return false;
}

const char* LinePrefilter::NextStart(const char* from, const char* last, Tally& tally) const
{
    const char* start = nullptr;
    if (m_rare && nextStartByRare(from, last, tally, start))
        return start;
    // A match starts on the line of its factor: the line engine looks from
    // the first factor's line on, and finds a start there mostly.
    if (m_factor) {
        std::size_t feeds = 0;
        const char* window = m_factor->Next(from, last, feeds);
        if (!window)
            return nullptr;
        const void* feed = memrchr(from, '\n', std::size_t(window - from));
        from = feed ? static_cast<const char*>(feed) + 1 : from;
    }
    return matchFrom(from, last, start) ? start : nullptr;
}

std::size_t LinePrefilter::matchAt(const char* start, const char* last) const
{
    for (const Alternative& alternative : m_alternatives) {
        const std::size_t width = alternative.places.size();
        if (std::size_t(last - start) < width)
            continue;
        std::size_t place = 0;
        while (place < width && alternative.places[place][static_cast<unsigned char>(start[place])])
            ++place;
        if (place == width)
            return width;
    }
    return 0;
}

const char* LinePrefilter::NextMatch(const char* from, const char* last, std::size_t& width,
                                     std::size_t& lineFeeds) const
{
    if (m_repeat)
        return nextRun(from, last, width, lineFeeds);
    // Every window of a run is a match: a tag number's search finds one
    // on every fifth line.
    if (m_oneSet) {
        const char* lineEnd = nullptr;
        width = m_anchorWidth;
        return m_runs.Next(from, last, lineFeeds, lineEnd);
    }
    if (std::size_t(last - from) < m_narrowest) {
        lineFeeds += ByteRuns::LineFeeds(from, last);
        return nullptr;
    }
    if (m_windows) {
        std::size_t feeds = 0;
        for (const char* scan = from; const char* start = m_windows->Next(scan, last, feeds); scan = start + 1) {
            width = matchAt(start, last);
            if (width != 0) {
                lineFeeds += feeds;
                return start;
            }
            feeds += *start == '\n' ? 1 : 0;
        }
        lineFeeds += feeds;
        return nullptr;
    }
    // The anchor lies m_anchor bytes into a match, so the runs are looked
    // for that far on; the line feeds are counted to the runs' windows and
    // back to each match's start.
    const char* scan = from + m_anchor;
    std::size_t feeds = m_anchor ? ByteRuns::LineFeeds(from, scan) : 0;
    const char* lineEnd = nullptr;
    while (const char* run = m_runs.Next(scan, last, feeds, lineEnd)) {
        // The windows of the run in turn; a run holds no line feed.
        for (const char* window = run;; ++window) {
            const char* start = window - m_anchor;
            width = matchAt(start, last);
            if (width != 0) {
                lineFeeds += feeds - (m_anchor ? ByteRuns::LineFeeds(start, window) : 0);
                return start;
            }
            scan = window + m_anchorWidth;
            if (scan == last || !m_runs.Holds(*scan))
                break;
        }
    }
    lineFeeds += feeds;
    return nullptr;
}

} // namespace pattorn
