#include "LinePrefilter.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <vector>

namespace pattorn {

namespace rc = boost::regex_constants;

namespace {

using ByteSet = ByteRuns::ByteSet;

std::atomic<std::uint64_t> s_lastId{0};

bool isPunctuation(unsigned char c)
{
    return c < 0x80 && std::ispunct(c);
}

bool isCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Copies a bracket list of literals and ranges starting at s[i] == '[';
// false for anything the two engines might read apart.
bool copyList(const std::string& s, std::size_t& i, bool icase, std::string& out)
{
    std::size_t j = i + 1;
    // A negated list matches a line end; a leading ']' is read apart.
    if (j >= s.size() || s[j] == '^' || s[j] == ']')
        return false;
    for (; j < s.size() && s[j] != ']'; ++j) {
        // Escapes, classes, equivalents and collating elements; a line end
        // (or any control character) would let a match run past its line.
        const unsigned char c = static_cast<unsigned char>(s[j]);
        if (c == '\\' || c == '[' || c < 0x20 || c == 0x7f)
            return false;
    }
    if (j >= s.size())
        return false;
    // Folding case, the engine lowers a range's ends and compares lowered
    // bytes with them: "[9-A]" then holds "[" to "`" as well, which the
    // line engine does not. Ends both capitals, or neither, read alike.
    for (std::size_t k = i + 1; icase && k < j; ++k) {
        if (k + 2 < j && s[k + 1] == '-') {
            if (isCapital(s[k]) != isCapital(s[k + 2]))
                return false;
            k += 2;
        }
    }
    out.append(s, i, j - i + 1);
    i = j + 1;
    return true;
}

// Copies a counted repeat "{n}", "{n,}" or "{n,m}" starting at s[i] == '{'.
bool copyCount(const std::string& s, std::size_t& i, std::string& out)
{
    std::size_t j = i + 1;
    const std::size_t digits = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
        ++j;
    if (j == digits)
        return false;
    if (j < s.size() && s[j] == ',') {
        ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            ++j;
    }
    if (j >= s.size() || s[j] != '}')
        return false;
    out.append(s, i, j - i + 1);
    i = j + 1;
    return true;
}

// Adds the bytes of the bracket list at s[open] == '[' of a translated
// expression: every byte named and every byte within a range. A '-'
// between two bytes makes a range; right after a range it may also stand
// for itself. Returns the index after the list.
std::size_t addList(const std::string& s, std::size_t open, ByteSet& bytes)
{
    auto at = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t first = open + 1;
    const std::size_t close = s.find(']', first);
    std::size_t rangeEnd = 0;
    for (std::size_t j = first; j < close; ++j) {
        if (s[j] == '-' && j > first && j + 1 < close) {
            for (unsigned b = at(j - 1); b <= at(j + 1); ++b)
                bytes[b] = true;
            if (j - 1 == rangeEnd)
                bytes['-'] = true;
            rangeEnd = j + 1;
        } else {
            bytes[at(j)] = true;
        }
    }
    return close + 1;
}

// Folding case, a letter's set holds both its forms.
void foldAscii(ByteSet& bytes)
{
    for (unsigned b = 'a'; b <= 'z'; ++b) {
        const unsigned upper = b - 'a' + 'A';
        bytes[b] = bytes[upper] = bytes[b] || bytes[upper];
    }
}

// Reads a translated expression (alternatives of items, each a byte, an
// escaped byte, a dot, a bracket list or a group, with an optional repeat)
// for the bytes a match may hold and its shortest length.
class MatchBytesReader
{
public:
    MatchBytesReader(const std::string& s, ByteSet& bytes) : m_s(s), m_bytes(bytes) {}

    std::size_t Alternatives()
    {
        std::size_t shortest = Sequence();
        while (more() && m_s[m_i] == '|') {
            ++m_i;
            shortest = std::min(shortest, Sequence());
        }
        return shortest;
    }

private:
    // Long enough that a match never holds it; sums cannot overflow.
    static constexpr std::size_t kTooLong = std::size_t(1) << 40;

    bool more() const { return m_i < m_s.size(); }
    unsigned char at(std::size_t i) const { return static_cast<unsigned char>(m_s[i]); }

    std::size_t Sequence()
    {
        std::size_t length = 0;
        while (more() && m_s[m_i] != '|' && m_s[m_i] != ')') {
            const std::size_t item = Item();
            length = std::min(kTooLong, length + std::min(kTooLong, item * Repeats()));
        }
        return length;
    }

    std::size_t Item()
    {
        const unsigned char c = at(m_i);
        if (c == '(') {
            m_i += m_s.compare(m_i, 3, "(?:") == 0 ? 3 : 1;
            const std::size_t length = Alternatives();
            ++m_i; // ')'
            return length;
        }
        if (c == '[') {
            m_i = addList(m_s, m_i, m_bytes);
            return 1;
        }
        if (c == '.') {
            std::fill(m_bytes.begin(), m_bytes.end(), true);
            m_bytes['\n'] = false;
        } else if (c == '\\') {
            m_bytes[at(++m_i)] = true;
        } else {
            m_bytes[c] = true;
        }
        ++m_i;
        return 1;
    }

    // The fewest repeats of the item before.
    std::size_t Repeats()
    {
        std::size_t least = 1;
        if (!more())
            return least;
        switch (m_s[m_i]) {
        case '*':
        case '?': least = 0; ++m_i; break;
        case '+': ++m_i; break;
        case '{': {
            const std::size_t digits = m_s.find_first_not_of("0123456789", m_i + 1) - m_i - 1;
            least = digits > 12 ? kTooLong : std::size_t(std::stoull(m_s.substr(m_i + 1, digits)));
            m_i = m_s.find('}', m_i) + 1;
            break;
        }
        default: return least;
        }
        if (more() && m_s[m_i] == '?')
            ++m_i;
        return least;
    }

    const std::string& m_s;
    ByteSet& m_bytes;
    std::size_t m_i = 0;
};

// The bytes a match of a translated expression may hold, and the fewest
// bytes a match holds.
ByteSet matchBytes(const std::string& translated, bool icase, std::size_t& shortest)
{
    ByteSet bytes{};
    MatchBytesReader reader(translated, bytes);
    shortest = reader.Alternatives();
    if (icase)
        foldAscii(bytes);
    return bytes;
}

// Whether the engine reads each place as the sets do: a match built of
// each set's first byte matches, and so does each text that puts another
// byte of a place's set there, and no other. A repeated item is tried at
// its first place: the engine repeats one set.
bool engineAgrees(const std::vector<ByteSet>& places, const std::vector<std::size_t>& items,
                  const LinePrefilter::Matches& matches)
{
    std::string text;
    for (const ByteSet& place : places) {
        const auto member = std::find(place.begin(), place.end(), true);
        if (member == place.end())
            return false;
        text += char(member - place.begin());
    }
    try {
        if (!matches(text))
            return false;
        for (const std::size_t i : items) {
            const char kept = text[i];
            for (unsigned b = 0; b < 256; ++b) {
                text[i] = char(b);
                if (matches(text) != places[i][b])
                    return false;
            }
            text[i] = kept;
        }
    } catch (...) {
        return false;
    }
    return true;
}

// The most places an exact expression may have: each is tried on the
// engine once for every byte value when the expression is set.
constexpr std::size_t kMostPlaces = 64;

// Each place's bytes of a translated expression of a fixed width with no
// choice in it, and the first place of each of its items; empty for any
// other.
std::vector<ByteSet> readPlaces(const std::string& translated, bool icase, std::vector<std::size_t>& items)
{
    std::vector<ByteSet> places;
    for (std::size_t i = 0; i < translated.size();) {
        ByteSet bytes{};
        const char c = translated[i];
        if (c == '[') {
            i = addList(translated, i, bytes);
        } else if (c == '\\') {
            bytes[static_cast<unsigned char>(translated[i + 1])] = true;
            i += 2;
        } else if (std::strchr("().|*+?{", c)) {
            // A dot's bytes depend on the search's flags; the rest choose.
            return {};
        } else {
            bytes[static_cast<unsigned char>(c)] = true;
            ++i;
        }
        if (icase)
            foldAscii(bytes);
        std::size_t count = 1;
        if (i < translated.size() && translated[i] == '{') {
            const std::size_t close = translated.find('}', i);
            const std::string digits = translated.substr(i + 1, close - i - 1);
            // "{n,}" and "{n,m}" choose how many; "{n}?" is left as read.
            if (digits.empty() || digits.size() > 2 || digits.find(',') != std::string::npos)
                return {};
            count = std::size_t(std::stoul(digits));
            i = close + 1;
            if (i < translated.size() && translated[i] == '?')
                return {};
        }
        if (count == 0 || places.size() + count > kMostPlaces)
            return {};
        items.push_back(places.size());
        places.insert(places.end(), count, bytes);
    }
    return places;
}

} // namespace

std::string LinePrefilter::Translate(const std::string& s, bool icase, bool& hasDot)
{
    hasDot = false;
    std::string out;
    // Per open group, whether it holds a repeat or alternatives: a repeat
    // of such a group may split a text in exponentially many ways, where
    // the backtracking engine gives up on a short line the line engine
    // rules out, and giving up is a result the search reports.
    std::vector<bool> groups;
    bool lastClosedVaries = false;
    bool lastWasGroup = false;
    // Whether the last item may take a repeat: a repeated assertion, or a
    // repeat of a repeat, is refused rather than read alike.
    bool repeatable = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Control characters, line ends among them, are refused: a match
        // holding a line end is not confined to one line.
        if (c < 0x20 || c == 0x7f)
            return {};
        switch (c) {
        case '\\': {
            if (i + 1 >= s.size())
                return {};
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (d == 'b' || d == 'B' || d == '<' || d == '>') {
                // A word boundary is left to the confirming engine.
                repeatable = false;
            } else if (d == '`' || d == '\'') {
                // The start and end of the whole text: the confirming
                // engine, given a line, would take the line's for them.
                return {};
            } else if (isPunctuation(d)) {
                out += '\\';
                out += char(d);
                repeatable = true;
            } else {
                return {};
            }
            i += 2;
            break;
        }
        case '(':
            if (i + 1 < s.size() && s[i + 1] == '?') {
                if (i + 2 >= s.size() || s[i + 2] != ':')
                    return {};
                out += "(?:";
                i += 3;
            } else {
                out += '(';
                ++i;
            }
            groups.push_back(false);
            repeatable = false;
            break;
        case ')':
            if (groups.empty())
                return {};
            lastClosedVaries = groups.back();
            groups.pop_back();
            if (lastClosedVaries && !groups.empty())
                groups.back() = true;
            out += ')';
            ++i;
            repeatable = true;
            lastWasGroup = true;
            continue;
        case '|':
            out += '|';
            ++i;
            if (!groups.empty())
                groups.back() = true;
            repeatable = false;
            break;
        case '^':
        case '$':
            // Line anchors are left to the confirming engine, which also
            // takes a carriage return for a line end.
            ++i;
            repeatable = false;
            break;
        case '.':
            hasDot = true;
            out += '.';
            ++i;
            repeatable = true;
            break;
        case '[':
            if (!copyList(s, i, icase, out))
                return {};
            repeatable = true;
            break;
        case '*':
        case '+':
        case '?':
        case '{':
            if (!repeatable || (lastWasGroup && lastClosedVaries))
                return {};
            if (!groups.empty())
                groups.back() = true;
            if (c == '{') {
                if (!copyCount(s, i, out))
                    return {};
            } else {
                out += char(c);
                ++i;
            }
            // Lazy repeats find the same lines; possessive ones are not read alike.
            if (i < s.size() && s[i] == '?') {
                out += '?';
                ++i;
            } else if (i < s.size() && s[i] == '+') {
                return {};
            }
            repeatable = false;
            break;
        case ']':
        case '}':
            return {};
        default:
            out += char(c);
            ++i;
            repeatable = true;
            break;
        }
        lastWasGroup = false;
    }
    if (!groups.empty())
        return {};
    return out;
}

std::unique_ptr<LinePrefilter> LinePrefilter::Create(const std::string& expression, bool icase, bool asciiFolding,
                                                     const Matches& matches)
{
    if (icase) {
        if (!asciiFolding)
            return nullptr;
        for (const char c : expression) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return nullptr;
        }
    }
    bool hasDot = false;
    const std::string translated = Translate(expression, icase, hasDot);
    if (translated.empty())
        return nullptr;
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_case_sensitive(!icase);
    options.set_log_errors(false);
    auto engine = std::make_unique<RE2>(translated, options);
    // A match of nothing is not confined to a line either.
    if (!engine->ok() || RE2::FullMatch("", *engine))
        return nullptr;
    std::size_t shortest = 0;
    const ByteSet bytes = matchBytes(translated, icase, shortest);
    // Only where nothing was left out of the translation (an assertion
    // reads the bytes around a match).
    std::vector<ByteSet> places;
    if (matches && translated == expression) {
        std::vector<std::size_t> items;
        places = readPlaces(translated, icase, items);
        if (!places.empty() && !engineAgrees(places, items, matches))
            places.clear();
    }
    return std::unique_ptr<LinePrefilter>(
        new LinePrefilter(std::move(engine), hasDot, bytes, shortest, std::move(places)));
}

LinePrefilter::LinePrefilter(std::unique_ptr<re2::RE2> engine, bool hasDot, const ByteSet& bytes,
                             std::size_t shortest, std::vector<ByteSet> places)
    : m_engine(std::move(engine)), m_id(++s_lastId), m_hasDot(hasDot), m_runs(bytes, shortest),
      m_skipRuns(std::count(bytes.begin(), bytes.end(), true) <= 128), m_places(std::move(places)),
      m_oneSet(std::all_of(m_places.begin(), m_places.end(), [&](const ByteSet& place) { return place == bytes; }))
{
}

const re2::RE2& LinePrefilter::engine() const
{
    // A few expressions per thread: a thread searches with one at a time.
    struct Copy
    {
        std::uint64_t id;
        std::unique_ptr<re2::RE2> engine;
    };
    thread_local std::vector<Copy> copies;
    for (const Copy& copy : copies) {
        if (copy.id == m_id)
            return *copy.engine;
    }
    if (copies.size() == 4)
        copies.erase(copies.begin());
    copies.push_back({m_id, std::make_unique<re2::RE2>(m_engine->pattern(), m_engine->options())});
    return *copies.back().engine;
}

LinePrefilter::~LinePrefilter() = default;

bool LinePrefilter::Covers(rc::match_flag_type flags) const
{
    const rc::match_flag_type narrowing = rc::match_not_dot_newline | rc::match_not_dot_null;
    if ((flags & ~narrowing) != rc::match_default)
        return false;
    return !m_hasDot || (flags & rc::match_not_dot_newline);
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

bool LinePrefilter::Next(const char* from, const char* last, const char*& start, const char*& lineEnd,
                         Tally& tally, std::size_t& lineFeeds) const
{
    if (!m_skipRuns) {
        if (!matchFrom(from, last, start))
            return false;
        lineFeeds += ByteRuns::LineFeeds(from, start);
        const void* after = std::memchr(start, '\n', std::size_t(last - start));
        lineEnd = after ? static_cast<const char*>(after) + 1 : last;
        return true;
    }
    // A match lies within one run and within one line, so the line engine
    // looks only from the run to the end of its line.
    while (const char* run = m_runs.Next(from, last, lineFeeds, lineEnd)) {
        if (!lineEnd) {
            const void* after = std::memchr(run, '\n', std::size_t(last - run));
            lineEnd = after ? static_cast<const char*>(after) + 1 : last;
        }
        ++tally.m_candidates;
        if (!tally.askLineEngine()) {
            start = run;
            return true;
        }
        if (matchFrom(run, lineEnd, start))
            return true;
        tally.Missed();
        lineFeeds += lineEnd[-1] == '\n' ? 1 : 0;
        from = lineEnd;
    }
    return false;
}

const char* LinePrefilter::NextMatch(const char* from, const char* last, std::size_t& lineFeeds) const
{
    const std::size_t width = m_places.size();
    const char* lineEnd = nullptr;
    // A match lies within a run of bytes of its places' sets, which holds
    // no line feed. The run's windows are tried in turn.
    while (const char* run = m_runs.Next(from, last, lineFeeds, lineEnd)) {
        if (m_oneSet)
            return run;
        for (const char* at = run;; ++at) {
            std::size_t place = 0;
            while (place < width && m_places[place][static_cast<unsigned char>(at[place])])
                ++place;
            if (place == width)
                return at;
            // The next window adds the byte after this one.
            from = at + width;
            if (from == last || !m_runs.Holds(*from))
                break;
        }
    }
    return nullptr;
}

} // namespace pattorn
