/*
 * A seeded generator builds CSV lines that mix plausible field values with malformed ones and raw
 * bytes. The first two tests pass these lines through CCsvImporter's AcceptLine and Check, then
 * Write, and assert that whatever passes keeps the rules the tables need. Both start from kSeed,
 * so a number or name already in the database must be refused. The third test feeds random byte
 * files to CCsvLineReader and checks that the line count matches the line breaks. Fixed seeds make
 * every run draw the same lines.
 */
#include "FerroldTestDb.h"

#include "CCsvFormat.h"
#include "CCsvImporter.h"
#include "CCsvLineReader.h"

#include <QSet>

#include <random>

namespace {

// Lines built from the pieces a CSV file of this program holds, and from
// pieces no file should hold: every mix of type words, numbers, names,
// schemas, readers and separators, and lines of raw bytes.
class LineGenerator
{
public:
    // std::mt19937 is fully determined by its seed, so one seed always gives the same sequence of
    // lines.
    explicit LineGenerator(unsigned int seed)
        : m_random(seed)
    {
    }

    QString Next()
    {
        // One line in ten is raw bytes; the rest start with a type word drawn from a list that
        // includes misspelt, unseparated and empty variants.
        if (Pick(10) == 0)
            return RawBytes();
        static const QStringList types = {"Transponder;", "Person;", "Transponders;", "PersonX;", "Event;",
                                          "Transponder", "Person", "", "transponder;", ";", "Transponder;;"};
        QString line = types[Pick(types.size())];
        // One line in four gets 0 to 8 fields, so it can have too few or too many; the others get
        // 2 to 5.
        const int fields = Pick(4) == 0 ? Pick(9) : 2 + Pick(4);
        for (int i = 0; i < fields; ++i) {
            if (i > 0)
                line += u';';
            line += Field(i);
        }
        if (Pick(8) == 0)
            line += u';';
        return line;
    }

private:
    // Uniform in 0..n-1; n must be at least 1, since the distribution is undefined when its lower
    // bound exceeds its upper one.
    int Pick(qsizetype n) { return std::uniform_int_distribution<int>(0, int(n) - 1)(m_random); }

    QString Field(int position)
    {
        static const QStringList names = {"---", "", "Anna", "Bert", "Nacht", "Vollzugriff", "Full access", "Tor",
                                          "Halle", "Tag", QString::fromUtf8("Jörg"), "0000000001", "00000000aa"};
        // Half the fields hold what their place usually holds, so that many
        // lines get through the checks and reach the database.
        if (Pick(2) == 0) {
            static const QStringList schemas = {"Nacht", "Vollzugriff", "Full access", "Nacht", "Tag", ""};
            static const QStringList readers = {"Tor", "Halle", "", "Keller"};
            static const QStringList people = {"Anna", "Bert", "Cem", "---", ""};
            switch (position) {
            case 0:
            case 1:
                // Positions 0 and 1 are number or person, e.g. "Bert17"; the suffix 0..49 makes
                // repeated names likely but not constant.
                return Pick(2) == 0 ? Number() : people[Pick(people.size())] + QString::number(Pick(50));
            case 2:
                return schemas[Pick(schemas.size())];
            default:
                return readers[Pick(readers.size())];
            }
        }
        // Only positions 0 and 1 can reach the default case, a run of 1 to 301 'z', which
        // straddles the 255-character limit on person names.
        switch (Pick(position < 2 ? 4 : 3)) {
        case 0:
            return names[Pick(names.size())];
        case 1:
            return Number();
        case 2:
            return RawText(Pick(12));
        default:
            return QString(Pick(300) + 1, u'z');
        }
    }

    QString Number()
    {
        static const QString digits = QStringLiteral("0123456789ABCDEFabcdefGxZ ");
        // Seven numbers in eight have the valid length of 10; the rest are 0 to 13 long.
        const int length = Pick(8) == 0 ? Pick(14) : 10;
        QString number;
        for (int i = 0; i < length; ++i)
            number += digits[Pick(Pick(16) == 0 ? digits.size() : 16)];
        return number;
    }

    QString RawText(int length)
    {
        QString text;
        for (int i = 0; i < length; ++i) {
            const char16_t pool[] = {0, u'\r', u';', u'%', u'1', u'a', 0xE4, 0x20AC, 0x1A, 0x81, 0xFFFF, 0xD800};
            // A third of the characters come from the pool: NUL, CR, the separator, 0x1A, a lone
            // surrogate, 0xFFFF and some non-ASCII letters. The rest are printable ASCII 32..126.
            text += QChar(Pick(3) == 0 ? pool[Pick(std::size(pool))] : char16_t(32 + Pick(95)));
        }
        return text;
    }

    QString RawBytes()
    {
        QByteArray bytes;
        const int length = Pick(40);
        for (int i = 0; i < length; ++i) {
            char c = char(Pick(256));
            // An LF would split the line, so it becomes a space; a CR may stay.
            if (c == '\n')
                c = ' ';
            bytes += c;
        }
        // Decoding the bytes the way the reader does gives the same code-page or UTF-8 fallback a
        // real file would get.
        return CCsvFormat::DecodeLine(bytes);
    }

    std::mt19937 m_random;
};

// Two readers with ids 1 and 2, four schemas all named 'Nacht', and Anna linked to transponder
// 0000000001 in both directions.
const QStringList kSeed = {
    "INSERT INTO tblLeser (ID_Leser, strBezeichnung, strLeserTyp) VALUES (1,'Tor','Kite'),(2,'Halle','Heron')",
    "INSERT INTO tblZeitschema (ID_Zeitschema, strBezeichnung) VALUES (5,'Nacht'),(6,'Nacht'),(7,'Nacht'),(8,'Nacht')",
    "INSERT INTO tblPerson (ID_Person, strName, Transponder_ID) VALUES (1,'Anna',1)",
    "INSERT INTO tblTransponder (ID_Transponder, strTransponderNummer, Person_ID, Zeitfenster_ID) VALUES"
    " (1,'0000000001',1,1)",
};

} // namespace

class CCsvFuzzTest : public FerroldTest
{
protected:
    int Count(const char* table) { return Rows(QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0).toInt(); }
};

// 200,000 generated lines through the reading pass and the checks of both
// import kinds: nothing crashes, and a record that passes is one the
// database may hold.
TEST_F(CCsvFuzzTest, EveryLineThatPassesTheChecksIsAValidRecord)
{
    SqlAll(kSeed);
    CFerrold_Handler& db = Handler();
    // The only schema and reader ids a passing record is allowed to name.
    const QSet<qint32> schemas = {1, 5};
    const QSet<qint32> readers = {1, 2};
    for (auto kind : {CCsvImporter::Transponders, CCsvImporter::Persons}) {
        CCsvImporter importer(db, m_language.get(), kind);
        LineGenerator generator(kind == CCsvImporter::Transponders ? 4711u : 815u);
        int accepted = 0;
        int passed = 0;
        for (int i = 0; i < 100000; ++i) {
            const QString line = generator.Next();
            QString rest;
            // Lines whose type word does not fit the kind are dropped here; rest holds the fields
            // after the type word.
            if (!CCsvImporter::AcceptLine(kind, line, &rest))
                continue;
            ++accepted;
            CCsvImporter::Record record;
            if (!importer.Check(rest, &record))
                continue;
            ++passed;
            SCOPED_TRACE(line.toStdString());
            // The number rules apply to every transponder record, but to a person record only when
            // that record names a number.
            if (kind == CCsvImporter::Transponders || !record.number.isEmpty()) {
                ASSERT_TRUE(CCsvFormat::IsTransponderNumber(record.number));
                // A passing number must already be uppercased, whatever case the line used.
                ASSERT_EQ(record.number, record.number.toUpper());
                if (kind == CCsvImporter::Transponders) {
                    ASSERT_NE(record.number, "0000000001") << "a number the database holds";
                }
                ASSERT_TRUE(schemas.contains(record.schemaId));
            }
            ASSERT_FALSE(record.number.isEmpty() && record.person.isEmpty());
            ASSERT_LE(record.person.size(), 255);
            ASSERT_NE(record.person, "---");
            if (kind == CCsvImporter::Persons) {
                ASSERT_NE(record.person, "Anna") << "a name the database holds";
            }
            // A reader listed twice in one record fails here.
            QSet<qint32> seen;
            for (qint32 reader : record.readers) {
                ASSERT_TRUE(readers.contains(reader));
                ASSERT_FALSE(seen.contains(reader));
                seen.insert(reader);
            }
        }
        // The generator reaches both sides of the checks.
        EXPECT_GT(accepted, 20000);
        EXPECT_GT(passed, 500);
        EXPECT_LT(passed, accepted);
    }
}

// Generated lines written into the database: what was not valid left no
// trace, and what was written keeps every rule of the tables.
TEST_F(CCsvFuzzTest, AnImportOfGeneratedLinesWritesOnlyValidRecords)
{
    SqlAll(kSeed);
    CFerrold_Handler& db = Handler();
    for (auto kind : {CCsvImporter::Transponders, CCsvImporter::Persons}) {
        LineGenerator generator(kind == CCsvImporter::Transponders ? 1u : 2u);
        QStringList accepted;
        // Lines are drawn until 3000 are accepted, so Write gets a fixed number of lines however
        // many are dropped.
        while (accepted.size() < 3000) {
            QString rest;
            if (CCsvImporter::AcceptLine(kind, generator.Next(), &rest))
                accepted << rest;
        }
        const int before = Count("tblTransponder") + Count("tblPerson");
        CCsvImporter importer(db, m_language.get(), kind);
        EXPECT_EQ(importer.Write(accepted), 1);
        EXPECT_FALSE(importer.Failed());
        // Every accepted line ends up either written or reported as an error; none is lost
        // silently.
        EXPECT_EQ(importer.Written() + importer.Errors().size(), accepted.size());
        EXPECT_GT(importer.Written(), 100);
        EXPECT_GT(Count("tblTransponder") + Count("tblPerson"), before);
    }
    // The GLOB pattern matches any number holding a character outside 0-9 and A-F.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblTransponder WHERE length(strTransponderNummer) <> 10"
                   " OR strTransponderNummer GLOB '*[^0-9A-F]*'"),
              QStringList({"0"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM (SELECT strTransponderNummer FROM tblTransponder"
                   " GROUP BY strTransponderNummer HAVING COUNT(*) > 1)"),
              QStringList({"0"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblTransponder WHERE Zeitfenster_ID NOT IN (1, 5)"), QStringList({"0"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblPerson WHERE strName = '' OR strName = '---' OR length(strName) > 255"),
              QStringList({"0"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM (SELECT strName FROM tblPerson GROUP BY strName HAVING COUNT(*) > 1)"),
              QStringList({"0"}));
    // Reader lists are ';'-separated ids; SkipEmptyParts lets an empty list pass.
    for (const QString& list : Rows("SELECT strLeser_IDS FROM tblTransponder")) {
        for (const QString& reader : list.split(';', Qt::SkipEmptyParts))
            EXPECT_TRUE(reader == "1" || reader == "2") << list.toStdString();
    }
    // A transponder's person must point back to that same transponder.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblTransponder t JOIN tblPerson p ON p.ID_Person = t.Person_ID"
                   " WHERE p.Transponder_ID <> t.ID_Transponder"),
              QStringList({"0"}));
}

// Random bytes as a file: every line comes back, none holds a line end.
TEST(CCsvLineReaderFuzzTest, RandomFilesSplitIntoTheirLines)
{
    std::mt19937 random(99);
    const QString folder = TestEnvironment::NewFolder("fuzz");
    for (int round = 0; round < 20; ++round) {
        QByteArray bytes;
        // Sizes run from 0 to 200000 bytes, so the empty file is among the cases that can be
        // drawn.
        const int size = std::uniform_int_distribution<int>(0, 200000)(random);
        bytes.reserve(size);
        for (int i = 0; i < size; ++i) {
            const int r = std::uniform_int_distribution<int>(0, 40)(random);
            // Each of LF and CR has a 1 in 41 chance per byte, on top of the chance that the
            // random byte itself is one.
            bytes += r == 0 ? '\n' : r == 1 ? '\r' : char(std::uniform_int_distribution<int>(0, 255)(random));
            // A quote opens a field that may hold line breaks: none here.
            if (bytes.endsWith('"'))
                bytes.back() = '\'';
        }
        const QString path = folder + QStringLiteral("/%1.bin").arg(round);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        CCsvLineReader reader(path);
        ASSERT_TRUE(reader.Open());
        QString line;
        bool tooLong = false;
        qsizetype lines = 0;
        while (reader.ReadLine(&line, &tooLong)) {
            ++lines;
            ASSERT_FALSE(line.contains(u'\n'));
            ASSERT_FALSE(line.contains(u'\r'));
            // Runs between breaks stay far below the cut length, so no line may be marked too
            // long.
            ASSERT_FALSE(tooLong);
        }
        EXPECT_FALSE(reader.Failed());
        // LF, CR and CR LF each end one line.
        const qsizetype breaks = bytes.count('\n') + bytes.count('\r') - bytes.count("\r\n");
        // For "a\r\nb": breaks = 1 + 1 - 1 = 1, and with no final break that gives 2 lines; "a\n"
        // gives 1 line and an empty file gives 0.
        EXPECT_EQ(lines, bytes.isEmpty() || bytes.endsWith('\n') || bytes.endsWith('\r') ? breaks : breaks + 1);
    }
}
