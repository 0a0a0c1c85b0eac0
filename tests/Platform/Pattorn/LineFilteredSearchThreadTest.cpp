#include "PattornFilesFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>

// The file search with its line filter against the engine alone, over
// files of every awkward kind, searched ahead on worker threads and in
// turn: every file, line, match and mark, and every problem, as the
// engine's own grep over each whole file gives them.

using pattorn::FileMatch;
using pattorn::RegEx;
namespace rc = boost::regex_constants;

namespace {

struct Found
{
    int position;
    int length;
    std::vector<int> marks;
    unsigned line;
    bool operator==(const Found& other) const
    {
        return position == other.position && length == other.length && marks == other.marks && line == other.line;
    }
};

// Per file: its matches, and whether the engine gave up on it.
struct FileResult
{
    std::vector<Found> found;
    bool gaveUp = false;
    bool operator==(const FileResult& other) const { return found == other.found && gaveUp == other.gaveUp; }
};
using Results = std::map<std::string, FileResult>;

std::string describe(const Results& results)
{
    std::ostringstream text;
    for (const auto& [file, result] : results) {
        text << "\n    " << file << (result.gaveUp ? " (given up)" : "") << ":";
        for (const Found& f : result.found)
            text << " @" << f.position << "+" << f.length << " line " << f.line << ";";
    }
    return text.str();
}

class LineFilteredSearch : public PattornFilesFixture
{
protected:
    // The engine's own grep over each whole file, as the search ran before
    // it had a line filter.
    Results Boost(const std::string& expression, bool icase, rc::match_flag_type flags)
    {
        const boost::regex regex(expression, icase ? boost::regex::perl | boost::regex::icase : boost::regex::perl);
        Results results;
        for (const auto& [name, text] : m_files) {
            FileResult result;
            const char* first = text.data();
            const char* counted = first;
            unsigned line = 1;
            try {
                boost::regex_grep(
                    [&](const boost::match_results<const char*>& m) {
                        line += unsigned(std::count(counted, m[0].first, '\n'));
                        counted = m[0].first;
                        Found f{int(m[0].first - first), int(m[0].length()), {}, line};
                        for (std::size_t i = 1; i < m.size(); ++i)
                            f.marks.push_back(m[i].matched ? int(m[i].first - first) : -1);
                        result.found.push_back(f);
                        return true;
                    },
                    first, first + text.size(), regex, flags);
            } catch (const std::runtime_error&) {
                result.gaveUp = true;
            }
            if (!result.found.empty() || result.gaveUp)
                results[name] = result;
        }
        return results;
    }

    // The file search over the folder, ahead on workers or in turn; the
    // files it finds are checked against its matches.
    Results Search(const std::string& expression, bool icase, rc::match_flag_type flags, bool ahead)
    {
        RegEx engine;
        engine.SetReadAhead(ahead);
        EXPECT_EQ(engine.SetExpression(expression, icase), 0) << expression;
        Results results;
        engine.GrepFiles(
            [&](const std::string& name, const FileMatch& match) {
                Found f{match.Position(0), int(match[0].size()), {}, match.Line()};
                for (unsigned i = 1; i < match.Marks(); ++i)
                    f.marks.push_back(match.Position(int(i)));
                results[name.substr(m_root.size() + 1)].found.push_back(f);
                return true;
            },
            m_root + "/*", false, flags);
        if (const auto* problems = engine.FilesContinueErrorsGrep()) {
            for (const auto& problem : *problems)
                results[problem.fileName.substr(m_root.size() + 1)].gaveUp = true;
        }
        std::vector<std::string> files;
        engine.FindFiles(
            [&](const std::string& name) {
                files.push_back(name.substr(m_root.size() + 1));
                return true;
            },
            m_root + "/*", false, flags);
        std::vector<std::string> withMatches;
        for (const auto& [name, result] : results) {
            if (!result.found.empty())
                withMatches.push_back(name);
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, withMatches) << expression;
        return results;
    }

    // False where the engine gave up on a whole file, which the line
    // filter may not: that case is not compared.
    bool ExpectAsBoost(const std::string& expression, bool icase, rc::match_flag_type flags, const std::string& replay,
                       bool comparesGivingUp = false)
    {
        const Results expected = Boost(expression, icase, flags);
        const bool gaveUp = std::any_of(expected.begin(), expected.end(), [](const auto& r) { return r.second.gaveUp; });
        if (gaveUp && !comparesGivingUp)
            return false;
        for (const bool ahead : {true, false}) {
            const Results found = Search(expression, icase, flags, ahead);
            EXPECT_TRUE(found == expected) << replay << (ahead ? ", ahead" : ", in turn") << "\n  expression "
                                           << expression << (icase ? " (icase)" : "") << " flags " << flags
                                           << "\n  found" << describe(found) << "\n  expected" << describe(expected);
        }
        return true;
    }

    void File(const std::string& name, const std::string& text)
    {
        // A new file, not one cut short: the file system writes that one
        // out on closing.
        std::remove((m_root + "/" + name).c_str());
        write(name, text);
        m_files[name] = text;
    }

    std::map<std::string, std::string> m_files;
};

// Lines ending in CR LF and LF, blank lines, NUL, Latin-1 and UTF-8 bytes,
// tabs, form feeds and vertical tabs, words at line starts and ends.
const char kLog[] =
    "2024-3-1 Kite-07 tag 00FF12AB9C accepted\r\n"
    "door opened\n"
    "\n"
    "tag 0123456789abcdefABCDEF0123 timeout\n"
    "refused: doorway door. ab abab abc\r\n"
    "x door [id_7] [00FF12AB9C] an@b.de\n"
    "Door D\n"
    "J\xF6rg M\xFCller denied; J\xC3\xB6rg TIMEOUT\n"
    "tag 12\0" "34567890 time\nout x=1\ty = 22\fz\v\n"
    "   \r\n"
    "axc a\nc tag";

void writeFiles(const std::function<void(const std::string&, const std::string&)>& file)
{
    file("log.txt", std::string(kLog, sizeof kLog - 1));
    // One line of 100 kB, matches far into it, no final line feed.
    std::string line;
    for (int i = 0; line.size() < 100 * 1024; ++i)
        line += i % 97 == 0 ? "door 0123456789 Timeout; " : i % 31 == 0 ? std::string("a\0b\xE4 ", 5) : "abc def ";
    file("long.txt", line + "refused");
    file("nofinal.txt", "door opened\r\ntag ABCDEF0123");
    file("empty.txt", "");
    file("ends.txt", "\n\r\n\r");
    std::mt19937 random(58);
    std::string bytes(20000, '\0');
    for (char& c : bytes)
        c = char(random() % 4 == 0 ? "\n\r \0ab"[random() % 6] : random() % 256);
    file("bytes.bin", bytes);
    // Lines that nearly match, far more than the line engine reads in one
    // call, around two that do.
    std::string lines;
    for (int i = 0; i < 6000; ++i)
        lines += i == 3000 ? "ab cd efg\n" : "ab cd ef\n";
    file("blocks.txt", lines + "xy zz abc");
    // German words in UTF-8, whose umlauts all begin with the byte C3, and
    // in Latin-1.
    file("umlauts.txt", "Tür geöffnet\nTür zu  lange\r\nÖffnung; Übertragung beendet\nPrüfungen, Prämie \n"
                        "T\xFCr zu\n\x80\x81\nPr\xC3\xA4\xC3\xBC Prüfung\n");
    // Matches that hold a rare word after blanks and digits that may take
    // line feeds: across lines, behind digits ending the line before, the
    // word twice, without what must follow it.
    file("crossing.txt", "99 1\n2024-3-1 12:30 Kite-07 tag 1\n2024-3-1 12:31 Kite-07 poll\n1-2-3\n\n 4:5\tKite-07\n\n"
                         "tag\n7-8-9 1:2 Kite-07Kite-07 tag\n12-1-1 1:1 Kit Kite-07 tag\n 1-1-1 1:1 Kite-07");
}

TEST_F(LineFilteredSearch, FindsWhatTheEngineFindsInEveryFile)
{
    writeFiles([this](const std::string& name, const std::string& text) { File(name, text); });
    const rc::match_flag_type dflt = rc::match_default;
    const rc::match_flag_type oneLine = rc::match_not_dot_newline;
    const struct
    {
        const char* expression;
        bool icase;
        rc::match_flag_type flags;
    } table[] = {
        // Classes in bracket lists, alone, repeated and negated.
        {"[[:xdigit:]]{10}", false, dflt},
        {"[[:digit:][:upper:]]{4,}", false, dflt},
        {"[[:alpha:]]+[[:space:]]*=", false, dflt},
        {"[^[:alnum:] ]+", false, dflt},
        {"[[:punct:]]{2}", false, dflt},
        {"[[:lower:]]+r", true, dflt},
        {"[]a-c[:digit:]-]{3}", false, dflt},
        // Escapes for classes and their negations, also in lists.
        {"\\d{10}", false, dflt},
        {"\\d+\\.?\\d*", false, dflt},
        {"\\w+\\s\\w+", false, dflt},
        {"\\s+$", false, dflt},
        {"\\S+\\s\\S{2}", false, dflt},
        {"\\D{3}\\d", false, dflt},
        {"\\W\\w{3}\\W", false, dflt},
        {"[\\d\\s]{3}", false, dflt},
        {"\\h+\\v", false, dflt},
        {"\\x41\\x{42}|\\t|\\Q[id\\E", false, dflt},
        {"[\\x00-\\x1f]", false, dflt},
        // Folding case: inside the expression, as an option, in ranges.
        {"(?i)TIMEOUT", false, dflt},
        {"Timeout", true, dflt},
        {"(?i:door)\\s(?-i:O)|tag (?i)[a-f]{2}", false, dflt},
        {"[0-Z]+", true, dflt},
        {"j\xF6rg|J\xC3\xB6RG", true, dflt},
        // Alternatives that start alike up to a byte above 127.
        {"Tür geöffnet|Tür zu\\s+lange", false, dflt},
        {"Tür\\s+geöffnet|Tür zu", false, dflt},
        {"Öffnung|Übertragung\\s+beendet", false, dflt},
        {"Prüfung|Prämie\\s*", false, dflt},
        {"Prüfung\\w*|Prämie", false, dflt},
        {"\\x80|\\x80\\s*", false, dflt},
        {"(?:Tür|T\xFCr)\\s+zu|Tür\\s+geöffnet", true, dflt},
        // The dot, which the flags narrow, also across a line end.
        {"time.ut", false, dflt},
        {"time.ut", false, oneLine},
        {"a.c", false, oneLine | rc::match_not_dot_null},
        {"door.*timeout", false, dflt},
        {"door.*?\\.", false, oneLine},
        {"(?s)c.t|(?-s)2.3", false, oneLine},
        // Alternations.
        {"timeout|refused|denied", false, dflt},
        {"TIMEOUT|Refused", true, dflt},
        {"(a|ab)(c|bcd)?", false, dflt},
        {"ab|abc|a ", false, dflt},
        {"oo|dx", false, dflt},
        {"\\bdoor\\b|\\d{2}", false, dflt},
        {"d\\b|(?i:d)\\b", false, dflt},
        // Counted and open repeats, lazy ones, repeated groups.
        {"[0-9A-F]{4}", false, dflt},
        {"\\[[0-9A-F]{10}\\]", false, dflt},
        {"[0-9]+?-", false, dflt},
        {"(ab)+c?", false, dflt},
        {"x{2,3}y?|y{1,}", false, dflt},
        {"(?:ab){2,}c", false, dflt},
        {"a{0}b", false, dflt},
        // One set repeated, greedily or not, across line ends or not.
        {"[^ ]{3,}", false, dflt},
        {"\\d{2,3}", false, dflt},
        {"[^a]+", false, dflt},
        {"\\w+?", false, dflt},
        {".{5,}", false, oneLine},
        // Places every match holds: "@" between letters, an ending.
        {"[a-z]+@[a-z]+\\.(com|de)", false, dflt},
        {"\\w+out\\b", false, dflt},
        {"^\\d+-\\d+-\\d+\\s+Kite", false, dflt},
        {"[a-z]+ [a-z]+ [a-z]{3}", false, dflt},
        // A rare word that a match may reach across lines to.
        {"^\\d+-\\d+-\\d+\\s+\\d+:\\d+\\s+Kite-07\\s+tag", false, dflt},
        {"\\s*Kite-07\\s+\\w+|[\\d\\s]+Prüf", false, dflt},
        {"(?:\\d|:)+\\s(?:Kit|Kite-07)(?:Kite-07)+.*", false, dflt},
        {"efg[\\s\\w]+zz", false, dflt},
        {"\\s*ab\\s+cd\\s+ef\\s*g", false, dflt},
        // Anchors of lines, of the text, of words; looking around.
        {"^tag", false, dflt},
        {"door$", false, dflt},
        {"accepted$|^$", false, dflt},
        {"\\A2024|\\`door", false, dflt},
        {"tag\\z|\\d\\'|d\\Z", false, dflt},
        {"(?-m)^door|r$", false, dflt},
        {"(?<=tag )[0-9A-F]+", false, dflt},
        {"\\d+(?=\\s)", false, dflt},
        {"\\w+(?!\\w|\\s)", false, dflt},
        {"\\<do|or\\>", false, dflt},
        // Matches that follow closely, the engine's own grep going on: what
        // lies before where it goes on reads as in the whole file.
        {"\\B\\w", false, dflt},
        {"\\B[\\w\\n]", false, dflt},
        // Left to the engine alone.
        {"(a)\\1", false, dflt},
        {"[^ ]+$", false, dflt},
        {"o*", false, dflt},
        {"(?x) d o o r", false, dflt},
    };
    for (const auto& row : table) {
        EXPECT_TRUE(ExpectAsBoost(row.expression, row.icase, row.flags, "table"))
            << row.expression << ": the engine gave up";
    }
}

TEST_F(LineFilteredSearch, GivesUpWhereTheEngineGivesUp)
{
    // How long the engine tries grows with the text it is given: it gives
    // up on the line of "x", not on the whole text, which has matches
    // before and after it.
    File("hard.txt", "door" + std::string(1000, ' ') + "\nx" + std::string(100, 'a') + "yz\ndoor\n");
    EXPECT_TRUE(ExpectAsBoost("x[a ]*[a ]*[a ]*y\\b|door", false, rc::match_default, "given up on a line"));
    // Where the engine gives up on the whole text, so does the search:
    // "(a|aa)+" splits a line of a's in exponentially many ways. The lines
    // before it hold no match, so the line engine is asked about it.
    File("split.txt", "bad\nbad\nbad\n" + std::string(25, 'a') + "\ndoor\n");
    EXPECT_TRUE(ExpectAsBoost("(a|aa)+b|door", false, rc::match_default, "given up", true));
}

// Random expressions of the kinds the field writes, over random texts of
// the bytes they name and of the awkward ones: wherever the line filter
// stands in for the engine, the same results.
TEST_F(LineFilteredSearch, RandomExpressionsFindWhatTheEngineFinds)
{
    // A fixed seed, so a run is repeatable; QUANDOR_SEED tries others.
    const char* given = std::getenv("QUANDOR_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : 20261213u;
    std::mt19937 random(seed);
    auto pick = [&](std::initializer_list<std::string> items) { return *(items.begin() + random() % items.size()); };
    std::function<std::string(int)> expression;
    const std::initializer_list<std::string> characters = {
        "a", "b", "A", " ", ".", "[ab]", "[a-b]", "[.-B]", "[-a_]", "\\.", "ab", "\\d", "\\w", "\\s", "\\S", "\\W",
        "[[:alpha:]]", "[^a]", "[[:space:]1]", "\\x{e1}", "\\r", "\xC3", "\xC3\xBC", "Prü", "\xE1\xC1", "\\x80", "K-7"};
    // Alternatives that start alike with bytes above 127, which the texts
    // then hold too.
    std::vector<std::string> starts;
    auto alike = [&](bool grouped) {
        const std::string start = pick({"\xC3", "Prü", "\x80", "a\xC3\xBC"});
        starts.push_back(start);
        auto rest = [&] {
            std::string out;
            for (unsigned n = random() % 3; n > 0; --n)
                out += pick(characters) + (random() % 3 == 0 ? pick({"*", "+", "?"}) : "");
            return out;
        };
        const std::string alternatives = start + rest() + "|" + start + rest() + "\\s*";
        return grouped ? "(?:" + alternatives + ")" : alternatives;
    };
    expression = [&](int depth) {
        std::string out;
        const int items = 1 + int(random() % 3);
        for (int i = 0; i < items; ++i) {
            const unsigned kind = random() % 14;
            if (kind < 6 || depth > 2)
                out += pick(characters);
            else if (kind < 8)
                out += pick({"^", "$", "\\b", "\\B", "\\`", "\\'", "\\A", "\\z", "\\Z", "(?=a)", "(?<!b)", "(?!\\s)"});
            else if (kind < 10)
                out += pick({"(?i)", "(?-i)", "(?s)", "(?-s)", "(?m)", "(?-m)"});
            else if (kind < 12)
                out += std::string(random() % 2 ? "(" : random() % 2 ? "(?:" : "(?i:") + expression(depth + 1)
                       + (random() % 3 == 0 ? "|" + expression(depth + 1) : std::string()) + ")";
            else
                out += alike(true);
            if (random() % 3 == 0)
                out += pick({"*", "+", "?", "{1,2}", "*?", "+?", "{2}", "{2,}", "?+"});
        }
        return out;
    };
    auto text = [&] {
        std::string out;
        const int length = int(random() % 300);
        for (int c = 0; c < length; ++c) {
            out += !starts.empty() && random() % 8 == 0
                       ? starts[random() % starts.size()]
                       : pick({"a", "b", "A", "B", "_", " ", ".", "\n", "\r\n", "\r", std::string(1, '\0'), "\xE1", "\xC1",
                               "1", "\t", "\xC3", "\xBC", "\x80", "\xC3\xBC", "Prü", "K-7"});
        }
        return out;
    };
    const rc::match_flag_type choices[] = {rc::match_default, rc::match_not_dot_newline,
                                           rc::match_not_dot_newline | rc::match_not_dot_null};
    constexpr int kCases = 600;
    int compared = 0;
    for (int i = 0; i < kCases && !HasFailure(); ++i) {
        starts.clear();
        const unsigned start = random() % 3;
        const std::string e = (start == 0 ? "" : start == 1 ? "a|" : alike(false)) + expression(0);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            File(name, text());
        try {
            boost::regex check(e, boost::regex::perl);
        } catch (const boost::regex_error&) {
            continue;
        }
        const bool icase = random() % 4 == 0;
        compared += ExpectAsBoost(e, icase, choices[random() % 3],
                                  "seed " + std::to_string(seed) + ", case " + std::to_string(i))
                        ? 1
                        : 0;
    }
    EXPECT_GT(compared, kCases / 2);
}

} // namespace
