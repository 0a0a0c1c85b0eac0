#include "ExpressionReading.h"

#include <cctype>
#include <cstring>
#include <map>

namespace pattorn {

namespace {

// Thrown where the expression leaves the part read.
struct Refused
{
};

[[noreturn]] void refuse()
{
    throw Refused{};
}

// The largest count read: the line engine takes no larger.
constexpr std::size_t kMostCount = 1000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// ASCII punctuation and the space, which an escape takes as themselves.
bool isEscapedSelf(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 && (u == ' ' || std::ispunct(u));
}

// Escapes of one character of a class, or of one control character.
bool isClassEscape(char c)
{
    return c != 0 && std::strchr("dDwWsShHvVlLuU", c) != nullptr;
}

bool isControlEscape(char c)
{
    return c != 0 && std::strchr("aefnrt", c) != nullptr;
}

bool isRepeat(char c)
{
    return c == '*' || c == '+' || c == '?' || c == '{';
}

} // namespace

class ExpressionReading::Parser
{
public:
    Parser(const std::string& s, const Compile& compile, ExpressionReading& out) : m_s(s), m_compile(compile), m_out(out)
    {
    }

    void Read()
    {
        m_out.m_alternatives = alternatives(State{}, false);
    }

private:
    // What the options set so far in a group mean for what follows.
    struct State
    {
        // Case folding: as compiled, on, or off.
        int icase = 0;
        // The dot: as the search's flags say, always a line end, never one.
        int dot = 0;
        // "^" and "$" at a line's start and end, or only the text's.
        bool lines = true;
    };

    bool more() const { return m_i < m_s.size(); }
    char at(std::size_t i) const { return i < m_s.size() ? m_s[i] : '\0'; }

    // Alternatives up to the end, or up to the ')' that closes the group
    // (left for the caller). An option set in one alternative holds in the
    // later ones too, up to the group's end, as the engine reads it.
    std::vector<Sequence> alternatives(State state, bool inGroup)
    {
        std::vector<Sequence> result(1);
        while (more()) {
            const char c = m_s[m_i];
            if (c == ')') {
                if (!inGroup)
                    refuse();
                return result;
            }
            if (c == '|') {
                ++m_i;
                result.emplace_back();
                continue;
            }
            item(state, result.back());
        }
        if (inGroup)
            refuse();
        return result;
    }

    void item(State& state, Sequence& sequence)
    {
        Item it;
        bool repeatable = true;
        const char c = m_s[m_i];
        switch (c) {
        case '(':
            if (!group(state, it, repeatable)) {
                // An option setting or a comment: the engine would repeat
                // what came before it, or an empty group.
                if (more() && isRepeat(m_s[m_i]))
                    refuse();
                return;
            }
            break;
        case '[': it.piece = piece(state, list()); break;
        case '.':
            ++m_i;
            it.piece = piece(state, state.dot == 1 ? "(?s)." : state.dot == 2 ? "(?-s)." : ".");
            break;
        case '^':
        case '$':
            ++m_i;
            it.kind = Item::Kind::Assertion;
            repeatable = false;
            if (!state.lines)
                (c == '$' ? m_out.m_readsTextEnd : m_out.m_looksBack) = true;
            break;
        case '\\':
            if (quoted(state, sequence))
                return;
            escape(state, it, repeatable);
            break;
        case '*':
        case '+':
        case '?':
        case '{':
            // Nothing to repeat, or a brace the engine may take as itself.
            refuse();
        default:
            ++m_i;
            it.piece = piece(state, std::string(1, c));
            break;
        }
        repeat(it, repeatable);
        sequence.push_back(std::move(it));
    }

    // A group at '('; false for an option setting "(?i)" or a comment,
    // which add no item.
    bool group(State& state, Item& it, bool& repeatable)
    {
        ++m_i;
        State inner = state;
        bool lookAhead = false;
        bool lookBehind = false;
        if (at(m_i) == '*')
            refuse();
        if (at(m_i) == '?') {
            ++m_i;
            const char c = at(m_i);
            if (c == '#') {
                const std::size_t close = m_s.find(')', m_i);
                if (close == std::string::npos)
                    refuse();
                m_i = close + 1;
                return false;
            }
            // Atomic groups and branch resets find some of the plain
            // group's matches, or renumber its marks: the same lines.
            if (c == ':' || c == '>' || c == '|') {
                ++m_i;
            } else if (c == '=' || c == '!') {
                ++m_i;
                lookAhead = true;
            } else if (c == '<' && (at(m_i + 1) == '=' || at(m_i + 1) == '!')) {
                m_i += 2;
                lookBehind = true;
                m_out.m_looksBack = true;
            } else {
                State set = state;
                options(set);
                if (at(m_i) == ')') {
                    ++m_i;
                    state = set;
                    return false;
                }
                if (at(m_i) != ':')
                    refuse();
                ++m_i;
                inner = set;
            }
        }
        if (lookAhead)
            ++m_aheadDepth;
        it.alternatives = alternatives(inner, true);
        if (lookAhead)
            --m_aheadDepth;
        ++m_i; // ')'
        if (lookAhead || lookBehind) {
            it.kind = Item::Kind::Assertion;
            repeatable = false;
        } else {
            it.kind = Item::Kind::Group;
        }
        return true;
    }

    // The letters of "(?imsx-imsx" as the engine reads them.
    void options(State& state)
    {
        const std::size_t first = m_i;
        bool on = true;
        for (; more(); ++m_i) {
            const char c = m_s[m_i];
            if (c == '-' && on) {
                on = false;
                continue;
            }
            if (c == 'i')
                state.icase = on ? 1 : 2;
            else if (c == 's')
                state.dot = on ? 1 : 2;
            else if (c == 'm')
                state.lines = on;
            else if (c == 'x' && !on)
                continue;
            else
                break;
        }
        if (m_i == first)
            refuse();
    }

    // "\Q...\E": each byte a literal. False at any other escape.
    bool quoted(const State& state, Sequence& sequence)
    {
        if (at(m_i + 1) != 'Q')
            return false;
        const std::size_t first = m_i + 2;
        const std::size_t end = m_s.find("\\E", first);
        // Without "\E" the engine quotes up to the end.
        const std::size_t last = end == std::string::npos ? m_s.size() : end;
        for (std::size_t j = first; j < last; ++j) {
            const char c = m_s[j];
            Item it;
            it.piece = piece(state, std::isalnum(static_cast<unsigned char>(c)) || !isEscapedSelf(c)
                                        ? std::string(1, c)
                                        : std::string{'\\', c});
            sequence.push_back(std::move(it));
        }
        m_i = end == std::string::npos ? m_s.size() : end + 2;
        // A repeat after the quote repeats its last byte, or what came
        // before an empty quote.
        if (more() && isRepeat(m_s[m_i])) {
            if (first == last)
                refuse();
            repeat(sequence.back(), true);
        }
        return true;
    }

    void escape(State& state, Item& it, bool& repeatable)
    {
        const char c = at(m_i + 1);
        if (isClassEscape(c) || isControlEscape(c) || (isEscapedSelf(c) && !std::strchr("<>`'", c))) {
            it.piece = piece(state, m_s.substr(m_i, 2));
            m_i += 2;
            return;
        }
        if (c == 'x') {
            const std::size_t first = m_i;
            m_i += 2;
            skipHex();
            it.piece = piece(state, m_s.substr(first, m_i - first));
            return;
        }
        it.kind = Item::Kind::Assertion;
        repeatable = false;
        m_i += 2;
        switch (c) {
        case 'b':
        case 'B':
        case '<':
        case '>': return;
        case 'A':
        case '`': m_out.m_looksBack = true; return;
        case 'z':
        case 'Z':
        case '\'': m_out.m_readsTextEnd = true; return;
        default: refuse();
        }
    }

    // The digits of "\x41" (at most two) or "\x{41}" at m_i.
    void skipHex()
    {
        if (at(m_i) == '{') {
            const std::size_t close = m_s.find('}', m_i);
            if (close == std::string::npos || close == m_i + 1)
                refuse();
            for (std::size_t j = m_i + 1; j < close; ++j) {
                if (!isHexDigit(m_s[j]))
                    refuse();
            }
            m_i = close + 1;
            return;
        }
        if (!isHexDigit(at(m_i)))
            refuse();
        ++m_i;
        if (isHexDigit(at(m_i)))
            ++m_i;
    }

    // The bracket list at '[', whole. Its end is found as the engine finds
    // it only for the forms taken here; its content is the engine's to read.
    std::string list()
    {
        const std::size_t open = m_i;
        std::size_t j = open + 1;
        if (at(j) == '^')
            ++j;
        // A ']' first in the list stands for itself.
        const std::size_t first = j;
        for (;;) {
            if (j >= m_s.size())
                refuse();
            const char c = m_s[j];
            if (c == ']' && j != first)
                break;
            if (c == '[') {
                // Only a class "[:name:]", and not as a range's end, where
                // the engine takes "[" for itself.
                if (at(j + 1) != ':' || (j > first && m_s[j - 1] == '-'))
                    refuse();
                std::size_t k = j + 2;
                while (std::isalpha(static_cast<unsigned char>(at(k))))
                    ++k;
                if (k == j + 2 || at(k) != ':' || at(k + 1) != ']')
                    refuse();
                j = k + 2;
                continue;
            }
            if (c == '\\') {
                const char d = at(j + 1);
                if (d == 'x') {
                    const std::size_t keep = m_i;
                    m_i = j + 2;
                    skipHex();
                    j = m_i;
                    m_i = keep;
                    continue;
                }
                // In a list "\b" is a backspace.
                if (!isClassEscape(d) && !isControlEscape(d) && d != 'b' && !isEscapedSelf(d))
                    refuse();
                j += 2;
                continue;
            }
            ++j;
        }
        m_i = j + 1;
        return m_s.substr(open, m_i - open);
    }

    // A repeat after an item, if any.
    void repeat(Item& it, bool repeatable)
    {
        if (!more())
            return;
        std::size_t least = 0;
        std::size_t most = kOpen;
        switch (m_s[m_i]) {
        case '*': ++m_i; break;
        case '+':
            least = 1;
            ++m_i;
            break;
        case '?':
            most = 1;
            ++m_i;
            break;
        case '{': count(least, most); break;
        default: return;
        }
        if (!repeatable || (it.kind == Item::Kind::Group && varies(it.alternatives)))
            refuse();
        it.least = least;
        it.most = most;
        // Lazy and possessive repeats find some of the plain repeat's
        // matches: the same lines hold them.
        if (at(m_i) == '?')
            ++m_i;
        if (at(m_i) == '+')
            ++m_i;
        if (more() && isRepeat(m_s[m_i]))
            refuse();
    }

    // "{n}", "{n,}" or "{n,m}" at m_i; anything else the engine takes
    // for bytes, and it is refused.
    void count(std::size_t& least, std::size_t& most)
    {
        std::size_t j = m_i + 1;
        least = number(j);
        most = least;
        if (at(j) == ',') {
            ++j;
            most = isDigit(at(j)) ? number(j) : kOpen;
        }
        if (at(j) != '}' || least > most)
            refuse();
        m_i = j + 1;
    }

    std::size_t number(std::size_t& j) const
    {
        std::size_t value = 0;
        const std::size_t first = j;
        for (; isDigit(at(j)); ++j) {
            value = value * 10 + std::size_t(at(j) - '0');
            if (value > kMostCount)
                refuse();
        }
        if (j == first)
            refuse();
        return value;
    }

    // Whether a match of the alternatives may take more than one form.
    static bool varies(const std::vector<Sequence>& alternatives)
    {
        if (alternatives.size() > 1)
            return true;
        for (const Item& it : alternatives.front()) {
            if (it.least != it.most || (it.kind == Item::Kind::Group && varies(it.alternatives)))
                return true;
        }
        return false;
    }

    // The index of a piece, compiled on first sight, with the case folding
    // the expression has set at this point.
    std::size_t piece(const State& state, const std::string& text)
    {
        const std::string full = (state.icase == 1 ? "(?i)" : state.icase == 2 ? "(?-i)" : "") + text;
        auto found = m_indices.find(full);
        std::size_t index = 0;
        if (found != m_indices.end()) {
            index = found->second;
        } else {
            Piece compiled = m_compile(full);
            // One byte a match: a piece that matches nothing is no character.
            if (compiled(std::string(), boost::regex_constants::match_default))
                refuse();
            index = m_out.m_pieces.size();
            m_out.m_pieces.push_back(std::move(compiled));
            m_out.m_lookedAhead.push_back(false);
            m_indices.emplace(full, index);
        }
        if (m_aheadDepth > 0)
            m_out.m_lookedAhead[index] = true;
        return index;
    }

    const std::string& m_s;
    const Compile& m_compile;
    ExpressionReading& m_out;
    std::size_t m_i = 0;
    int m_aheadDepth = 0;
    std::map<std::string, std::size_t> m_indices;
};

std::unique_ptr<ExpressionReading> ExpressionReading::Read(const std::string& expression, const Compile& compile)
{
    auto reading = std::unique_ptr<ExpressionReading>(new ExpressionReading);
    try {
        Parser(expression, compile, *reading).Read();
    } catch (const Refused&) {
        return nullptr;
    } catch (const std::exception&) {
        // The engine refused a piece.
        return nullptr;
    }
    return reading;
}

std::vector<ExpressionReading::ByteSet> ExpressionReading::Pieces(Flags flags) const
{
    std::vector<ByteSet> sets(m_pieces.size());
    std::string byte(1, '\0');
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        for (unsigned b = 0; b < 256; ++b) {
            byte[0] = char(b);
            sets[i][b] = m_pieces[i](byte, flags);
        }
    }
    return sets;
}

} // namespace pattorn
