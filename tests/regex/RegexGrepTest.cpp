/*
 * Typed tests, run once for each interface type in RegexInterfaces, that drive Grep, Merge, Split
 * and Format through the fixture's helpers and compare results with boost's regex_grep,
 * regex_replace and regex_split on the same inputs. Each helper sets the expression, then the
 * subject or format, then runs. Handlers are subscribed under the address of a local int and
 * removed by that key afterwards. Other tests check what handlers may do while a run is in
 * progress: stop it, decline a replacement, change settings, start a nested run, or throw.
 */
#include "RegexInterfaces.h"
#include "TestEnvironment.h"

#include <boost/regex.hpp>

#include <fstream>
#include <stdexcept>
#include <utility>

// Grep, merge, split and format, against the documented examples and
// against the engine's own functions on the same inputs.

namespace {

using Parts = std::vector<std::pair<std::string, int>>;

// One OnGrepping report: the match vector turned into text and position pairs by PartsOf, plus the
// line number and line offset the handler received.
struct GrepReport
{
    // The order the tests expect: whole match, each subexpression, then prefix and suffix. An
    // unmatched group or an empty suffix shows as {"", -1}.
    Parts parts;
    unsigned line;
    unsigned lineStart;
};

} // namespace

template <class I>
class RegexGrep : public ::testing::Test
{
protected:
    using R = typename I::Regex;
    using Matches = std::vector<typename I::Match>;

    // Runs Grep and collects every report; "stopAt" (counted from 1) is the
    // report whose handler says stop.
    std::vector<GrepReport> grep(R& re, const std::string& expression, const std::string& subject,
                                 unsigned& count, size_t stopAt = 0)
    {
        std::vector<GrepReport> reports;
        // Only its address is used, as the subscription key that RemoveAllEventHandlers takes
        // back.
        int receiver = 0;
        re.OnGrepping.Subscribe(&receiver, [&](R*, const Matches& m, unsigned line, unsigned start, bool& go) {
            reports.push_back({PartsOf<I>(m), line, start});
            // Compared after the push, so stopAt 1 stops at the first report. stopAt 0 never
            // matches, because the size is at least 1 by then.
            if (reports.size() == stopAt)
                go = false;
        });
        re.SetExpression(I::Text(expression));
        re.SetStringToMatch(I::Text(subject));
        count = re.Grep();
        // The handler captures the local vector, so it must be removed before that vector goes out
        // of scope; a later run on re would otherwise write to a dead object.
        re.RemoveAllEventHandlers(&receiver);
        return reports;
    }

    static std::string merge(R& re, const std::string& expression, const std::string& format,
                             const std::string& subject)
    {
        re.SetExpression(I::Text(expression));
        re.SetFormatString(I::Text(format));
        re.SetStringToMatch(I::Text(subject));
        return I::Merge(re);
    }

    static std::vector<std::string> split(R& re, const std::string& expression, const std::string& subject)
    {
        re.SetExpression(I::Text(expression));
        re.SetStringToMatch(I::Text(subject));
        return I::Split(re);
    }
};
// InterfaceNames gives each instantiation a readable suffix in the test names.
TYPED_TEST_SUITE(RegexGrep, RegexInterfaces, InterfaceNames);

using Pieces = std::vector<std::string>;

TYPED_TEST(RegexGrep, GrepReportsEveryMatchAndStopsWhenAsked)
{
    typename TypeParam::Regex re;
    unsigned count = 0;
    const auto all = this->grep(re, "a", "banana", count);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(all.size(), 3u);
    // Whole match, prefix (since the previous match), suffix.
    EXPECT_EQ(all[0].parts, (Parts{{"a", 1}, {"b", 0}, {"nana", 2}}));
    // The prefix starts where the previous match ended (offset 2), not at the start of the
    // subject.
    EXPECT_EQ(all[1].parts, (Parts{{"a", 3}, {"n", 2}, {"na", 4}}));
    // Nothing follows the last "a", so the suffix is empty and reported at position -1.
    EXPECT_EQ(all[2].parts, (Parts{{"a", 5}, {"n", 4}, {"", -1}}));

    // Stopping at the first report also makes Grep return 1: the count covers only matches that
    // were reported.
    const auto first = this->grep(re, "a", "banana", count, 1);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(count, 1u);

    // An unbalanced "(" fails to compile; Grep must return 0 rather than throw.
    this->grep(re, "(", "banana", count);
    EXPECT_EQ(count, 0u) << "an expression that does not compile greps nothing";
}

TYPED_TEST(RegexGrep, GrepGivesLinesAndSubexpressions)
{
    typename TypeParam::Regex re;
    unsigned count = 0;
    const auto reports = this->grep(re, "(x)(y)?", "x\nab x\n\nxy", count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(reports[0].line, 1u);
    EXPECT_EQ(reports[0].lineStart, 0u);
    EXPECT_EQ(reports[1].line, 2u);
    EXPECT_EQ(reports[1].lineStart, 2u);
    EXPECT_EQ(reports[2].line, 4u);
    EXPECT_EQ(reports[2].lineStart, 8u);
    // Second match, at offset 5. Group 2 did not take part, so it is {"", -1}. The prefix "\nab "
    // runs from offset 1, where the first match ended, and the suffix from 6 to the end.
    EXPECT_EQ(reports[1].parts, (Parts{{"x", 5}, {"x", 5}, {"", -1}, {"\nab ", 1}, {"\n\nxy", 6}}));
    EXPECT_EQ(reports[2].parts, (Parts{{"xy", 8}, {"x", 8}, {"y", 9}, {"\n\n", 6}, {"", -1}}));
}

TYPED_TEST(RegexGrep, GrepCountsWhatTheEngineFinds)
{
    // The same matches as the engine's own grep, empty matches included.
    const char* const cases[][2] = {
        {"a", "banana"}, {"x*", "abc"}, {"a*", "baa"}, {"\\b", "one two"}, {"^", "a\nb\nc"},
        {"(?=a)", "aaa"}, {"[0-9]+", "12 345 6"},
    };
    for (const auto& c : cases) {
        typename TypeParam::Regex re;
        unsigned count = 0;
        const auto reports = this->grep(re, c[0], c[1], count);
        std::vector<int> positions;
        const std::string subject = c[1];
        // The predicate returns true, so boost visits every match. Its return value is the count,
        // and the positions it collects are checked one by one against the reports.
        const unsigned expected = boost::regex_grep(
            [&](const boost::smatch& m) {
                positions.push_back(int(m.position(size_t(0))));
                return true;
            },
            subject, boost::regex(c[0]));
        EXPECT_EQ(count, expected) << c[0] << " on " << c[1];
        ASSERT_EQ(reports.size(), positions.size()) << c[0];
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(reports[i].parts[0].second, positions[i]) << c[0] << " match " << i;
    }
}

TYPED_TEST(RegexGrep, MergeCopiesReplacesAndStops)
{
    typename TypeParam::Regex re;
    re.SetMergeCopy(true);
    EXPECT_EQ(this->merge(re, "a", "o", "banana"), "bonono");
    re.SetMergeCopy(false);
    EXPECT_EQ(this->merge(re, "a", "o", "banana"), "ooo");
    re.SetMergeCopy(true);
    re.SetMergeOnlyFirst(true);
    EXPECT_EQ(this->merge(re, "a", "o", "banana"), "bonana");
    re.SetMergeOnlyFirst(false);

    // A receiver that declines the second match ends the merge there.
    int receiver = 0;
    int seen = 0;
    re.OnMerging.Subscribe(&receiver, [&](typename TypeParam::Regex*, const std::vector<typename TypeParam::Match>&,
                                          unsigned, unsigned, bool& replace) { replace = ++seen != 2; });
    EXPECT_EQ(this->merge(re, "a", "o", "banana"), "bonana");
    EXPECT_EQ(seen, 2);
    re.RemoveAllEventHandlers(&receiver);

    // Empty matches are replaced once each, never in a loop.
    EXPECT_EQ(this->merge(re, "x*", "-", "abc"), "-a-b-c-");
    EXPECT_EQ(this->merge(re, "(", "-", "abc"), "") << "nothing when the expression does not compile";
    // An empty subject yields an empty result even though the expression compiles.
    EXPECT_EQ(this->merge(re, "a", "o", ""), "");
}

TYPED_TEST(RegexGrep, MergeEqualsTheEnginesReplace)
{
    const char* const cases[][3] = {
        {"a", "o", "banana"},
        {"([a-z]+)@([a-z]+)", "$2 at $1", "mail anna@home and bert@work now"},
        {"(\\d+)-(\\d+)", "(?1[$1]:none)\\2", "1-2 and 30-40"},
        {"\\s+", " ", "a  b\t\tc\n\nd"},
        {"^(\\w)", "\\u$1", "first\nsecond line"},
        {"\\bcat\\b", "dog", "cat concat cat."},
        {"é", "e", "caf\xE9 \xE9t\xE9"},
    };
    for (const auto& c : cases) {
        typename TypeParam::Regex re;
        const boost::regex engine(c[0]);
        re.SetMergeCopy(true);
        // format_all accepts perl, sed and conditional syntax in one format string, which matches
        // the cases above that mix $n, \n and (?1...).
        EXPECT_EQ(this->merge(re, c[0], c[1], c[2]), boost::regex_replace(std::string(c[2]), engine, c[1], boost::format_all))
            << c[0] << " -> " << c[1];
        re.SetMergeCopy(false);
        EXPECT_EQ(this->merge(re, c[0], c[1], c[2]),
                  boost::regex_replace(std::string(c[2]), engine, c[1], boost::format_all | boost::format_no_copy))
            << c[0] << " -> " << c[1] << " without copy";
    }
}

TYPED_TEST(RegexGrep, FormatTypesChooseTheSyntax)
{
    using R = typename TypeParam::Regex;
    R re;
    re.SetMergeCopy(true);
    re.SetFormatType(R::format_perl);
    EXPECT_EQ(this->merge(re, "(b)", "[$1$&]", "abc"), "a[bb]c");
    re.SetFormatType(R::format_sed);
    EXPECT_EQ(this->merge(re, "(b)", "[\\1&]", "abc"), "a[bb]c");
    re.SetFormatType(R::format_all);
    EXPECT_EQ(this->merge(re, "(b)|(c)", "(?1B:C)", "abc"), "aBC");
    re.SetFormatType(typename R::FormatTypes(7));
    EXPECT_EQ(this->merge(re, "(b)|(c)", "(?1B:C)", "abc"), "aBC") << "other types format as type 0";
}

TYPED_TEST(RegexGrep, FormatWorksOnlyInsideReports)
{
    using R = typename TypeParam::Regex;
    R re;
    re.SetFormatString(TypeParam::Text("<$1>"));
    // Before any match there is nothing for Format to refer to, so it returns an empty string.
    EXPECT_EQ(TypeParam::Format(re), "") << "nothing has matched";

    std::vector<std::string> seen;
    int receiver = 0;
    re.OnGrepping.Subscribe(&receiver, [&](R* sender, const std::vector<typename TypeParam::Match>&, unsigned,
                                           unsigned, bool&) { seen.push_back(TypeParam::Format(*sender)); });
    re.OnSearching.Subscribe(&receiver, [&](R* sender, const std::vector<typename TypeParam::Match>&, unsigned,
                                            unsigned) { seen.push_back(TypeParam::Format(*sender)); });
    re.SetExpression(TypeParam::Text("([0-9])"));
    re.SetStringToMatch(TypeParam::Text("a1b2"));
    EXPECT_EQ(re.Grep(), 2u);
    EXPECT_TRUE(re.Search());
    // Grep reports "1" and "2". Search then reports only the first match, so Format inside each
    // handler sees the match currently being reported.
    EXPECT_EQ(seen, (Pieces{"<1>", "<2>", "<1>"}));

    // A run inside the handler leaves the match being reported to Format.
    bool nested = false;
    re.OnMatching.Subscribe(&receiver, [&](R* sender, const std::vector<typename TypeParam::Match>&, unsigned,
                                           unsigned) {
        // The exchange returns false only on the first call, so the nested run starts once.
        if (std::exchange(nested, true))
            return;
        sender->SetStringToMatch(TypeParam::Text("9"));
        EXPECT_TRUE(sender->Search());
        seen.push_back(TypeParam::Format(*sender));
    });
    seen.clear();
    re.SetStringToMatch(TypeParam::Text("5"));
    EXPECT_TRUE(re.MatchAll());
    EXPECT_EQ(seen, (Pieces{"<9>", "<5>"}));
    EXPECT_EQ(TypeParam::Format(re), "") << "the match is gone after the report";
}

TYPED_TEST(RegexGrep, HandlersMayChangeTheObjectWhileItRuns)
{
    using R = typename TypeParam::Regex;
    R re;
    std::vector<int> positions;
    int receiver = 0;
    re.OnGrepping.Subscribe(&receiver, [&](R* sender, const std::vector<typename TypeParam::Match>& m, unsigned,
                                           unsigned, bool&) {
        positions.push_back(m[0].position);
        // Ignored while the grep runs; a new expression and subject take
        // effect only for the next run.
        sender->SetLocaleModel(R::runtime_library_locale);
        sender->SetExpression(TypeParam::Text("q"));
        sender->SetStringToMatch(TypeParam::Text("zzz"));
        // Parsing the new expression succeeds inside the handler, yet the positions 1, 3, 5 show
        // the running grep kept "a" on "banana".
        EXPECT_EQ(sender->ParseExpression(), R::no_error);
    });
    re.SetExpression(TypeParam::Text("a"));
    re.SetStringToMatch(TypeParam::Text("banana"));
    EXPECT_EQ(re.Grep(), 3u);
    EXPECT_EQ(positions, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(re.GetLocaleModel(), R::standard_locale);
    re.SetLocaleModel(R::runtime_library_locale);
    EXPECT_EQ(re.GetLocaleModel(), R::runtime_library_locale) << "not busy any more";

    R merging;
    merging.OnMerging.Subscribe(&receiver, [](R* sender, const std::vector<typename TypeParam::Match>&, unsigned,
                                              unsigned, bool&) {
        sender->SetLocaleModel(R::win32_locale);
        // A nested grep on the same object leaves the outer merge intact.
        sender->Grep();
    });
    merging.SetMergeCopy(true);
    EXPECT_EQ(this->merge(merging, "a", "o", "banana"), "bonono");
    EXPECT_EQ(merging.GetLocaleModel(), R::standard_locale);
}

TYPED_TEST(RegexGrep, AnExceptionOfAHandlerReachesTheCaller)
{
    using R = typename TypeParam::Regex;
    R re;
    int receiver = 0;
    re.OnGrepping.Subscribe(&receiver, [](R*, const std::vector<typename TypeParam::Match>&, unsigned, unsigned,
                                          bool&) { throw std::runtime_error("from the handler"); });
    re.SetExpression(TypeParam::Text("a"));
    re.SetStringToMatch(TypeParam::Text("banana"));
    EXPECT_THROW(re.Grep(), std::runtime_error);
    re.SetLocaleModel(R::runtime_library_locale);
    // Had the exception left the object busy, this setter would be ignored, as it is during a run.
    EXPECT_EQ(re.GetLocaleModel(), R::runtime_library_locale) << "the object is not left busy";
}

TYPED_TEST(RegexGrep, SplitAtBlanksByDefault)
{
    using R = typename TypeParam::Regex;
    R re;
    EXPECT_EQ(this->split(re, "", "a b  c"), (Pieces{"a", "b", "c"}));
    EXPECT_EQ(TypeParam::Bytes(re.GetExpression()), "");
    // The blank-splitting default applies only within that Split call; the stored expression stays
    // empty, so parsing it reports empty_expression.
    EXPECT_EQ(re.ParseExpression(), R::empty_expression) << "the default is used for the one call";

    // The default splits at blanks whatever syntax the options choose.
    for (auto family : {R::basic, R::grep, R::emacs, R::literal, R::awk}) {
        R other;
        other.AddExpressionOption(family);
        EXPECT_EQ(this->split(other, "", "a b\tc"), (Pieces{"a", "b", "c"})) << "option " << family;
        EXPECT_TRUE(other.IsExpressionOption(family)) << "the options stay";
    }

    // An empty subject yields no pieces, not one empty piece.
    EXPECT_EQ(this->split(re, "", ""), Pieces{}) << "nothing to split";
    EXPECT_EQ(this->split(re, "(", "a b"), Pieces{}) << "an expression that does not compile";
}

TYPED_TEST(RegexGrep, SplitLimitAndInputDelete)
{
    using R = typename TypeParam::Regex;
    R re;
    re.SetMaximumSplits(1);
    re.SetSplitInputDelete(true);
    // With a limit of 1 and input delete on, one piece is returned and the rest of the subject
    // after the separator, "b  c", is stored back as the subject.
    EXPECT_EQ(this->split(re, "", "a b  c"), (Pieces{"a"}));
    EXPECT_EQ(TypeParam::Bytes(re.GetStringToMatch()), "b  c");
    EXPECT_EQ(TypeParam::Split(re), (Pieces{"b"}));
    EXPECT_EQ(TypeParam::Bytes(re.GetStringToMatch()), "c");
    // 0 means no limit, so the remaining "c" is returned as the last piece and the subject ends
    // empty.
    re.SetMaximumSplits(0);
    EXPECT_EQ(TypeParam::Split(re), (Pieces{"c"}));
    EXPECT_EQ(TypeParam::Bytes(re.GetStringToMatch()), "") << "all of it split";

    re.SetSplitInputDelete(false);
    EXPECT_EQ(this->split(re, ",", "1,2,3"), (Pieces{"1", "2", "3"}));
    // Without input delete, the subject is left as it was.
    EXPECT_EQ(TypeParam::Bytes(re.GetStringToMatch()), "1,2,3");
}

TYPED_TEST(RegexGrep, SplitEqualsTheEnginesSplit)
{
    const char* const cases[][2] = {
        {"\\s+", "  leading and trailing  "}, {",", "a,,b,"}, {"(\\d)", "a1b2c3"}, {"(x)|(y)", "axbyc"},
        {"-*", "a-b--c"}, {";", ";"}, {"\\b", "one two"}, {"z", "no match at all"},
    };
    for (const auto& c : cases) {
        for (unsigned limit : {0u, 1u, 2u, 5u}) {
            typename TypeParam::Regex re;
            re.SetMaximumSplits(limit);
            re.SetSplitInputDelete(true);
            std::string rest = c[1];
            Pieces expected;
            boost::regex_split(std::back_inserter(expected), rest, boost::regex(c[0]), boost::match_default,
                               limit ? limit : UINT_MAX);
            EXPECT_EQ(this->split(re, c[0], c[1]), expected) << c[0] << " on '" << c[1] << "' limit " << limit;
            EXPECT_EQ(TypeParam::Bytes(re.GetStringToMatch()), rest) << c[0] << " limit " << limit;
        }
    }
}

TYPED_TEST(RegexGrep, SplitTakesTheCataloguesSpaceLetter)
{
    using R = typename TypeParam::Regex;
    const std::string catalogue = TestEnvironment::NewFolder(QStringLiteral("split")).toStdString() + "/msgs.cat";
    // The letter of a catalogue whose class names differ: here "S" stands
    // in, so the default splits at everything but blanks.
    std::ofstream(catalogue, std::ios::binary) << "143\tS\n";
    R re;
    re.SetLocaleDll(TypeParam::Text(catalogue));
    // The default split, read through this catalogue, splits at everything except blanks, so the
    // only piece is the blank between the words.
    EXPECT_EQ(this->split(re, "", "ab cd"), (Pieces{" "}));
    re.SetLocaleModel(R::runtime_library_locale);
    EXPECT_EQ(this->split(re, "", "ab cd"), (Pieces{"ab", "cd"})) << "the runtime-library model has no catalogue";
}
