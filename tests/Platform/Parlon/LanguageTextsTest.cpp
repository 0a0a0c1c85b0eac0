/*
 * Checks each language's text file in the source tree against a hand-kept table of the text
 * numbers the program uses. A strict line parser reports malformed or repeated lines that the
 * component's own loader would skip. The parameterised tests, run once for language 0 and once for
 * language 1, compare the numbers present, emptiness, agreement with the built-in copy,
 * placeholders, trailing separators and distinctness within groups. UsedTexts feeds AllUsed, which
 * the per-number tests walk; kFormats, kMultiFormats, kEndInBlank and kEndInLineBreak add rules
 * for particular numbers. One last unparameterised test pins names that other code depends on, in
 * both languages.
 */
#include "CLanguageHandler.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

// Every text number the program shows, grouped by where it appears. A number
// missing here is a text nobody checks; a number in the files but not here is
// a text nobody shows.
struct TextGroup
{
    // Shown only in failure messages, to tell where a failing number appears.
    const char* where;
    std::vector<unsigned int> numbers;
};

const std::vector<TextGroup>& UsedTexts()
{
    // Built once, on the first call. Numbers need not be sorted inside a group (363 is not),
    // because every consumer either puts them in a set or checks each one on its own.
    static const std::vector<TextGroup> groups = {
        {"main menu", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 117, 208, 219, 220}},
        {"navigation tree nodes; 14 also the word 'reader'", {13, 14, 15, 16, 17, 18}},
        {"grid column titles", {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37,
                                38, 39, 40, 41, 42, 43, 44, 58, 59, 73}},
        {"database layer messages", {47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 72, 83, 84, 290}},
        {"grid creation, context menus, deleting", {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71,
                                                    75, 76, 77, 78, 79, 80, 85}},
        {"deleting many records: how many stay", {300}},
        {"program title, built-in schema name, about box, done notice", {74, 81, 82, 173}},
        {"help file that cannot be opened", {248}},
        {"CSV export and import", {86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 98, 99, 100, 104, 202,
                                   203, 234, 252}},
        {"reader search, status bar, port dialog, tag label", {101, 102, 103, 105, 106, 107, 108,
                                                               109, 110, 114, 115, 116, 201, 216,
                                                               235}},
        {"reader model names", {111, 112, 113, 225, 237}},
        {"reader identification and choice dialogs", {119, 120, 121, 122, 123, 166, 209, 210, 211,
                                                      212, 224}},
        {"framed reader settings dialog", {124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134,
                                           135, 136, 137, 139, 247}},
        {"Wren settings dialog", {140, 145, 146, 147, 148, 149, 150, 151, 153, 154, 172}},
        {"both settings dialogs", {138, 142, 143, 144, 152}},
        {"reader commands and transfers", {141, 156, 157, 158, 159, 160, 161, 185, 186, 190, 213, 363,
                                           214, 215, 226, 227, 230, 236, 238, 240, 322}},
        {"reading events and the event kinds", {162, 163, 164, 165, 167, 169, 188, 189, 191, 192,
                                                193, 194, 195, 196, 197, 198, 199, 200, 229}},
        {"plain reader transponder list", {174, 175, 176, 177, 178, 181, 182, 183, 184, 187, 321}},
        {"transponder and time-schema views", {170, 171, 204, 206, 207, 217, 231, 232, 233}},
        {"time-schema names refused, the built-in schema unchanged", {280, 281, 282, 283}},
        {"manual and USB transponder entry", {241, 242, 243, 244, 245, 246}},
        {"database backup, restore and clear-all; 249 also the CSV export", {218, 221, 222, 223, 249, 250, 251}},
        {"database commands refused while a reader transfer runs", {253}},
        {"layout and settings that could not be saved", {340, 341}},
        {"reasons of refused CSV import records", {342, 343, 344, 345, 346, 347}},
        {"a name longer than the database keeps", {364}},
        {"several writers: broken time schemas, another program's lock, a replaced file", {360, 361, 362}},
        {"a database that can only be read", {365}},
        {"a transfer whose answers could not be matched", {370}},
        {"a transfer stopped before its end (the view left, the program ended)", {375, 376}},
        {"a reader deleted meanwhile, a list not read whole", {380, 381}},
        {"why a file cannot be restored, backed up or read as a database", {410, 411, 412, 413, 414, 415, 416, 417,
                                                                           418, 419, 420, 421, 422, 423, 424, 425,
                                                                           426, 427, 428, 429, 430, 431, 432, 433,
                                                                           434, 435}},
        {"a file that could not be written or copied", {436, 437, 438, 439, 440, 441, 442}},
        {"backup and restore under way", {443, 444}},
        {"a port that could not be opened", {445}},
        {"an unknown failure, a row another writer deleted", {446, 447}},
    };
    return groups;
}

// Texts filled with one value: a number through GetLangItem(n, value), or
// a file's path (248, 249, 250).
const std::set<unsigned int> kFormats = {94,  103, 200, 240, 248, 249, 250, 300, 342, 343, 344, 345, 347, 360,
                                         364, 413, 415, 417, 422, 423, 424, 433, 436, 437, 438, 440, 442};
// Texts filled with several values through QString::arg: how many.
const std::map<unsigned int, int> kMultiFormats = {{412, 2}, {416, 2}, {418, 4}, {420, 3}, {425, 2},
                                                   {426, 3}, {427, 3}, {428, 2}, {429, 2}, {430, 2},
                                                   {431, 3}, {432, 2}, {434, 2}, {435, 3}, {441, 3},
                                                   {447, 2}};
// Texts the program puts something directly behind: a blank must separate them.
const std::set<unsigned int> kEndInBlank = {109, 110, 201, 202, 203, 211, 212, 216};
// Texts shown alone and also with the word "reader" (14) appended.
const std::set<unsigned int> kEndInLineBreak = {114, 141};

std::set<unsigned int> AllUsed()
{
    // An ordered set: a number listed in two groups counts once, and the tests that walk it go in
    // ascending order.
    std::set<unsigned int> all;
    for (const auto& group : UsedTexts())
        all.insert(group.numbers.begin(), group.numbers.end());
    return all;
}

QString SourceFolder()
{
    return TestEnvironment::SourceDir() + QStringLiteral("/Platform/Parlon/SysFiles");
}

struct ParsedFile
{
    std::map<unsigned int, QString> rawTexts; // as written, escapes not resolved
    QStringList problems;
};

// A stricter reading than the component's: the component skips what it cannot
// use, so a line with a blank instead of the tab, or a number given twice,
// would silently lose a text.
ParsedFile ParseStrictly(unsigned int language)
{
    ParsedFile parsed;
    // The name comes from the component, so the test reads the same file the component would load
    // for this language.
    QFile file(SourceFolder() + "/" + CLanguageHandler::FileName(language));
    if (!file.open(QIODevice::ReadOnly)) {
        parsed.problems << QStringLiteral("cannot open %1").arg(file.fileName());
        return parsed;
    }
    // Lines are split on line feeds only. A final line feed leaves an empty last element, which
    // the empty-line check then skips.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // One or more digits, exactly one tab, then the rest of the line as the text. For example
    // "12<TAB>Text" matches, while "12 Text" with a blank does not; the text itself may hold
    // further tabs.
    static const QRegularExpression lineForm(QStringLiteral("^([0-9]+)\t(.*)$"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto match = lineForm.match(line);
        // The explicit carriage-return check rejects CR LF line ends, which would otherwise leave
        // a carriage return at the end of the text.
        if (!match.hasMatch() || line.contains(u'\r')) {
            parsed.problems << QStringLiteral("line %1 is not 'number<TAB>text': %2").arg(i + 1).arg(line);
            continue;
        }
        const unsigned int number = match.captured(1).toUInt();
        // A repeated number is reported, but the later text still overwrites the earlier one, so
        // rawTexts keeps the last.
        if (parsed.rawTexts.count(number))
            parsed.problems << QStringLiteral("number %1 given twice").arg(number);
        parsed.rawTexts[number] = match.captured(2);
    }
    return parsed;
}

const char* LanguageName(unsigned int language)
{
    // Any value other than 0 is named English; only 0 and 1 are instantiated below.
    return language == 0 ? "German" : "English";
}

} // namespace

class LanguageTexts : public ::testing::TestWithParam<unsigned int>
{
protected:
    // ASSERT in SetUp stops the test before its body runs when the file is absent.
    void SetUp() override
    {
        // Without the files every check would pass on the built-in copy alone.
        ASSERT_TRUE(QFile::exists(SourceFolder() + "/" + CLanguageHandler::FileName(GetParam())))
            << SourceFolder().toStdString();
    }
};

// Two-way check: every number in use must be in the file, and every number in the file must be in
// use.
TEST_P(LanguageTexts, SourceFileIsWellFormedAndHoldsExactlyTheNumbersInUse)
{
    const ParsedFile parsed = ParseStrictly(GetParam());
    EXPECT_TRUE(parsed.problems.isEmpty()) << parsed.problems.join('\n').toStdString();

    const std::set<unsigned int> used = AllUsed();
    for (unsigned int n : used)
        EXPECT_TRUE(parsed.rawTexts.count(n)) << LanguageName(GetParam()) << " file lacks text " << n;
    for (const auto& [n, text] : parsed.rawTexts)
        EXPECT_TRUE(used.count(n)) << LanguageName(GetParam()) << " text " << n
                                   << " is used nowhere: " << text.toStdString();
}

TEST_P(LanguageTexts, EveryUsedNumberHasATextInTheFileAndInTheBuiltInCopy)
{
    const unsigned int language = GetParam();
    const auto fromFile = CLanguageHandler::LoadTexts(language, SourceFolder());
    // An empty folder gives what the test treats as the built-in copy, set against the file it
    // must mirror.
    const auto builtIn = CLanguageHandler::LoadTexts(language, QString());
    for (const auto& group : UsedTexts()) {
        for (unsigned int n : group.numbers) {
            // value() returns an empty string for an absent number, so a missing text fails here
            // as well as a blank one.
            EXPECT_FALSE(fromFile.value(n).trimmed().isEmpty())
                << LanguageName(language) << " text " << n << " (" << group.where << ") is empty";
            EXPECT_EQ(builtIn.value(n), fromFile.value(n))
                << LanguageName(language) << " built-in text " << n << " differs from the file";
        }
    }
    // Compares the whole maps, so it also catches differences in numbers outside UsedTexts.
    EXPECT_EQ(builtIn, fromFile) << "the built-in copy is out of date";
}

TEST_P(LanguageTexts, OnlyFormatTextsCarryAPlaceholderAndNoneUsesPrintfSyntax)
{
    const unsigned int language = GetParam();
    CLanguageHandler lang(language, SourceFolder());
    // A percent sign, optional flags, width or precision, then a conversion letter: "%d", "%-5.2f"
    // and "%s" match, while "%1 of %2" does not.
    static const QRegularExpression printfLike(QStringLiteral("%[-+#0-9.]*[diouxXeEfgGaAcspn]"));
    for (unsigned int n : AllUsed()) {
        const QString text = lang.GetLangItem(n);
        EXPECT_FALSE(printfLike.match(text).hasMatch())
            << LanguageName(language) << " text " << n << " has printf syntax: " << text.toStdString();
        // Each placeholder from %1 up to the count must appear exactly once, and the total percent
        // count must equal that count. For 418 with 4, the text needs %1 to %4 once each and no
        // other percent sign.
        if (const auto multi = kMultiFormats.find(n); multi != kMultiFormats.end()) {
            for (int k = 1; k <= multi->second; ++k)
                EXPECT_EQ(text.count(QStringLiteral("%%1").arg(k)), 1) << LanguageName(language) << " text " << n;
            EXPECT_EQ(text.count(u'%'), multi->second) << LanguageName(language) << " text " << n;
        } else if (kFormats.count(n)) {
            EXPECT_EQ(text.count(QStringLiteral("%1")), 1)
                << LanguageName(language) << " format text " << n << ": " << text.toStdString();
            EXPECT_EQ(text.count(u'%'), 1) << LanguageName(language) << " text " << n;
            // Filling with 4711 must put the value in and leave no percent sign behind.
            const QString filled = lang.GetLangItem(n, 4711);
            EXPECT_TRUE(filled.contains(QStringLiteral("4711"))) << filled.toStdString();
            EXPECT_FALSE(filled.contains(u'%')) << filled.toStdString();
        } else {
            // A text outside both format sets may hold no percent sign at all, so even a literal
            // percent is refused.
            EXPECT_FALSE(text.contains(u'%'))
                << LanguageName(language) << " text " << n << " is not a format: " << text.toStdString();
        }
    }
}

TEST_P(LanguageTexts, TextsThatOthersAreAppendedToEndInASeparator)
{
    CLanguageHandler lang(GetParam(), SourceFolder());
    // The program puts another text directly behind these, so a missing trailing blank would join
    // two words.
    for (unsigned int n : kEndInBlank)
        EXPECT_TRUE(lang.GetLangItem(n).endsWith(u' '))
            << LanguageName(GetParam()) << " text " << n << " must end in a blank";
    for (unsigned int n : kEndInLineBreak) {
        const QString text = lang.GetLangItem(n);
        EXPECT_TRUE(text.endsWith(u'\n')) << LanguageName(GetParam()) << " text " << n;
        // Shown alone it is a whole message; with the reader word appended
        // that word gets a line of its own.
        EXPECT_GT(text.trimmed().size(), 10);
    }
}

TEST_P(LanguageTexts, TextsThatTheProgramComparesAreDistinct)
{
    CLanguageHandler lang(GetParam(), SourceFolder());
    // The tree decides a node's view by its text; the schema view finds the
    // built-in schema by text 81; the framed settings dialog tells the unit by
    // its text; the reader choice recognises its extra entry by text; stored
    // event kinds are told apart by their words.
    const std::vector<std::vector<unsigned int>> mustDiffer = {
        {13, 14, 15, 16, 17, 18, 81},
        {126, 127},
        {123, 224},
        {124, 125},
        {191, 192, 193},
        {194, 195, 196, 197, 198, 229, 199},
        {170, 171},
        {177, 178},
    };
    for (const auto& set : mustDiffer) {
        std::set<QString> seen;
        for (unsigned int n : set)
            EXPECT_TRUE(seen.insert(lang.GetLangItem(n)).second)
                << LanguageName(GetParam()) << " text " << n << " repeats another text of its group";
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LanguageTexts, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<unsigned int>& info) {
                             // Names the two instances German and English in the test output.
                             return std::string(LanguageName(info.param));
                         });

TEST(LanguageTexts, NamesTheDatabaseAndTheModelsRelyOn)
{
    ASSERT_TRUE(QFile::exists(SourceFolder() + "/lang_de.txt"));
    // Starts on language 0, the German file.
    CLanguageHandler lang(0, SourceFolder());
    // The database stores the built-in schema under the German name and shows
    // it under the English one; both spellings are fixed.
    EXPECT_EQ(lang.GetLangItem(81), QStringLiteral("Vollzugriff"));
    EXPECT_EQ(lang.GetLangItem(74), QStringLiteral("Vondral Manager"));
    // Model names at the same positions as their text numbers in modelTexts.
    const QStringList models = {"Wren", "Kite", "Heron", "Tern", "Egret"};
    const unsigned int modelTexts[] = {111, 112, 113, 225, 237};
    for (unsigned int language : {0u, 1u}) {
        // The loop ends on language 1, so the checks after it read the English texts. The model
        // names must read the same in both languages.
        lang.SetAktLanguage(language);
        lang.GetAllItems();
        for (int i = 0; i < models.size(); ++i)
            EXPECT_EQ(lang.GetLangItem(modelTexts[i]), models[i]);
    }
    // The same built-in schema text, 81, that reads "Vollzugriff" in German.
    EXPECT_EQ(lang.GetLangItem(81), QStringLiteral("Full access"));
    EXPECT_EQ(lang.GetLangItem(74), QStringLiteral("Kestrav Manager"));
}
