#include "LinePrefilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using pattorn::ExpressionReading;
using pattorn::LinePrefilter;
namespace rc = boost::regex_constants;

namespace {

// How a search stands in for the engine: "exact N" (matches decided byte
// by byte, N alternatives), "line" (the engine runs on the lines the line
// engine finds), "text" (from where it finds a match may start to the
// text's end), or "" (the engine alone).
std::string way(const std::string& expression, bool icase = false, rc::match_flag_type flags = rc::match_default)
{
    const auto options = icase ? boost::regex::perl | boost::regex::icase : boost::regex::perl;
    const boost::regex whole(expression, options);
    const auto reading = ExpressionReading::Read(expression, [&](const std::string& piece) {
        auto compiled = std::make_shared<boost::regex>(piece, options);
        return [compiled](const std::string& text, rc::match_flag_type f) { return boost::regex_match(text, *compiled, f); };
    });
    if (!reading)
        return "";
    const auto prefilter = LinePrefilter::Create(*reading, flags, [&](const std::string& text) {
        return boost::regex_match(text, whole, flags);
    });
    if (!prefilter)
        return "";
    if (prefilter->Exact()) {
        std::size_t alternatives = 1;
        for (const char c : expression)
            alternatives += c == '|' ? 1 : 0;
        return "exact " + std::to_string(alternatives);
    }
    return prefilter->Confined() ? "line" : "text";
}

TEST(LinePrefilter, StandsInForTheEngineWhereItReadsTheExpressionAlike)
{
    const struct
    {
        const char* expression;
        bool icase;
        rc::match_flag_type flags;
        const char* way;
    } table[] = {
        // A fixed width and no choice, each place a set: bytes, lists,
        // classes, folded letters, a dot anywhere but in the anchor.
        {"[0-9A-F]{10}", false, rc::match_default, "exact 1"},
        {"[[:xdigit:]]{10}", false, rc::match_default, "exact 1"},
        {"\\d{10}", false, rc::match_default, "exact 1"},
        {"(?i)TIMEOUT", false, rc::match_default, "exact 1"},
        {"Timeout", true, rc::match_default, "exact 1"},
        {"time.ut", false, rc::match_default, "exact 1"},
        {"\\[[0-9A-F]{10}\\]", false, rc::match_default, "exact 1"},
        {"\\Qa.b\\E", false, rc::match_default, "exact 1"},
        {"timeout|refused|denied", false, rc::match_default, "exact 3"},
        // Some window of places holds no line feed and is rare, or, for
        // alternatives, some places common to all hold few bytes.
        {"ab|a\\sb", false, rc::match_default, "exact 2"},
        {"\\s{3}", false, rc::match_default, "text"},
        {"...", false, rc::match_not_dot_newline, "line"},
        {"\\w|\\d", false, rc::match_default, "line"},
        // Choices, assertions, marks: confined to a line, or not.
        {"tag \\d+", false, rc::match_default, "line"},
        {"^tag (ab)+?$", false, rc::match_default, "line"},
        {"\\bdoor\\b\\.", false, rc::match_default, "line"},
        {"(?:xy){2,}z", false, rc::match_default, "line"},
        {"(?<=tag\\s)\\d+", false, rc::match_default, "line"},
        {"error.*timeout", false, rc::match_not_dot_newline, "line"},
        {"error.*timeout", false, rc::match_default, "text"},
        {"(?-s)a.*b", false, rc::match_default, "line"},
        {"(?s)a.*b", false, rc::match_not_dot_newline, "text"},
        {"\\s+$", false, rc::match_default, "text"},
        {"[^a]b", false, rc::match_default, "exact 1"},
        {"[^a]b+", false, rc::match_default, "text"},
        {"\\d+(?=\\s)", false, rc::match_default, "text"},
        {"tag\\'", false, rc::match_default, "text"},
        {"(?-m)tag$", false, rc::match_default, "text"},
        {"\\Atag", false, rc::match_default, "line"},
        // Left to the engine: back references, recursion, extended mode,
        // \G, named groups, bracket forms taken apart otherwise, braces
        // that are no count, counts too large, repeated groups that repeat
        // or choose, repeated options, and matches of nothing.
        {"(a)\\1", false, rc::match_default, ""},
        {"(a)(?1)", false, rc::match_default, ""},
        {"(?x)a b", false, rc::match_default, ""},
        {"\\Ga", false, rc::match_default, ""},
        {"(?<n>a)b", false, rc::match_default, ""},
        {"[[.a.]]b", false, rc::match_default, ""},
        {"[[=a=]]b", false, rc::match_default, ""},
        {"[!-[]x", false, rc::match_default, ""},
        {"a{,3}", false, rc::match_default, ""},
        {"a{x}", false, rc::match_default, ""},
        {"a{1001}", false, rc::match_default, ""},
        {"(a|aa)+b", false, rc::match_default, ""},
        {"(a*)*b", false, rc::match_default, ""},
        {"(?i)*a", false, rc::match_default, ""},
        {"a*", false, rc::match_default, ""},
        {"^$", false, rc::match_default, ""},
        {"\\b", false, rc::match_default, ""},
    };
    for (const auto& row : table)
        EXPECT_EQ(way(row.expression, row.icase, row.flags), row.way) << row.expression << " flags " << row.flags;
}

// Each character's bytes are the engine's own: found by trying every byte
// on the engine, in the case mode set at that point.
TEST(LinePrefilter, ReadsEachCharacterAsTheEngineMatchesIt)
{
    const auto reading = ExpressionReading::Read("a(?i)b[[:digit:]x]\\s.", [](const std::string& piece) {
        auto compiled = std::make_shared<boost::regex>(piece, boost::regex::perl);
        return [compiled](const std::string& text, rc::match_flag_type f) { return boost::regex_match(text, *compiled, f); };
    });
    ASSERT_NE(reading, nullptr);
    auto bytes = [](const LinePrefilter::ByteSet& set) {
        std::string out;
        for (unsigned b = 0; b < 256; ++b)
            out += set[b] ? std::string(1, char(b)) : std::string();
        return out;
    };
    const auto sets = reading->Pieces(rc::match_not_dot_newline | rc::match_not_dot_null);
    ASSERT_EQ(sets.size(), 5u);
    EXPECT_EQ(bytes(sets[0]), "a");
    EXPECT_EQ(bytes(sets[1]), "Bb");
    EXPECT_EQ(bytes(sets[2]), "0123456789Xx");
    EXPECT_EQ(bytes(sets[3]), "\t\n\v\f\r ");
    EXPECT_EQ(bytes(sets[4]).size(), 256u - 4u) << "no NUL, line feed, carriage return or form feed";
}

// Where a match is decided byte by byte only where the engine agrees on
// every byte value at each place; an engine that takes one byte more
// leaves the expression to it.
TEST(LinePrefilter, DecidesMatchesByteByByteOnlyWhereTheEngineAgrees)
{
    const boost::regex hex("[0-9A-F]{10}");
    const auto reading = ExpressionReading::Read("[0-9A-F]{10}", [](const std::string& piece) {
        auto compiled = std::make_shared<boost::regex>(piece, boost::regex::perl);
        return [compiled](const std::string& text, rc::match_flag_type f) { return boost::regex_match(text, *compiled, f); };
    });
    ASSERT_NE(reading, nullptr);
    auto agrees = [&](const std::string& text) { return boost::regex_match(text, hex); };
    auto alsoTakesG = [&](const std::string& text) {
        return agrees(text) || (text.size() == 10 && text[0] == 'G' && agrees("0" + text.substr(1)));
    };
    EXPECT_TRUE(LinePrefilter::Create(*reading, rc::match_default, agrees)->Exact());
    EXPECT_FALSE(LinePrefilter::Create(*reading, rc::match_default, alsoTakesG)->Exact());
    EXPECT_FALSE(LinePrefilter::Create(*reading, rc::match_default, {})->Exact());
}

} // namespace
