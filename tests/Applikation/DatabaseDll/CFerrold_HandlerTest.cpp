/*
 * Tests of the database handler on a test database file. They cover requerying the tables, where
 * only real failures leave a message, and the database path, which always ends in ".mdb". They
 * also cover replacing the handler and opening SQLite files that are no database, lack a table or
 * an index, are read-only, sit in a folder that cannot be written, or hold a broken-off change.
 * The last cases cover choosing the default source and opening ODBC data sources. Each case checks
 * the handler's state against the exact messages the fixture collected. The permission cases set
 * the modes back to writable before they return, so later cases can write there.
 */
#include "FerroldTestDb.h"

#include "CtblEvents.h"
#include "CtblLeser.h"
#include "CtblOnline.h"
#include "CtblPerson.h"
#include "CtblTransponder.h"
#include "CtblZeitschema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// Gives an empty array when the file cannot be opened; a real SHA-256 hash is 32 bytes, so a
// missing file never compares equal to a hash taken earlier.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// On failure, ASSERT_TRUE returns only from this helper; the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

using CFerrold_HandlerTest = FerroldTest;

TEST_F(CFerrold_HandlerTest, RequeryHelpersReportOnlyRealFailures)
{
    auto& h = Handler();
    EXPECT_EQ(h._RequeryAll(), 1); // several tables are empty: no failure
    EXPECT_TRUE(Messages().isEmpty());
    // Selector 2 succeeds silently, while 6 and -1 each return 0; together they leave two
    // messages, the first being language item 57.
    EXPECT_EQ(h.Selective_Requery(2), 1);
    EXPECT_EQ(h.Selective_Requery(6), 0);
    EXPECT_EQ(h.Selective_Requery(-1), 0);
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_EQ(Messages()[0], m_language->GetLangItem(57));
    ClearMessages();

    // With one reader row and tblPerson gone, requerying everything fails on the person table, yet
    // the readers and time schemas still load.
    Sql("INSERT INTO tblLeser (strBezeichnung) VALUES ('R')");
    Sql("DROP TABLE tblPerson");
    EXPECT_EQ(h._RequeryAll(), 0);
    // The driver's text, then the table's own failure text; the tables after
    // it are read all the same.
    const QStringList m = Messages();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[1], m_language->GetLangItem(49));
    EXPECT_EQ(h.Get_Ptr_To_tblLeser()->GetAnz_Leser(), 1);
    EXPECT_EQ(h.Get_Ptr_To_tblZeitschema()->GetAnz_Zeitschema(), 4);
    ClearMessages();
    // Selector 2 now fails too, again with two messages, the second being language item 54.
    EXPECT_EQ(h.Selective_Requery(2), 0);
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_EQ(Messages()[1], m_language->GetLangItem(54));
}

TEST_F(CFerrold_HandlerTest, DatabasePathEndsInMdb)
{
    auto& h = Handler();
    EXPECT_EQ(QFileInfo(h.GetAktDBPath()).canonicalFilePath(), QFileInfo(m_file).canonicalFilePath());

    // Both names get ".mdb" added even when one already ends in ".MDB", so the check is
    // case-sensitive; "upper.MDB" becomes "…/upper.MDB.mdb".
    const QString plain = m_folder + "/plainname";
    const QString upper = m_folder + "/upper.MDB";
    for (const QString& file : {plain, upper})
        PrepareFile(file);
    CFerrold_Handler a(m_language.get(), {CDatabase::Kind::Sqlite, plain});
    EXPECT_EQ(a.GetAktDBPath(), QFileInfo(plain).absoluteFilePath() + ".mdb");
    CFerrold_Handler b(m_language.get(), {CDatabase::Kind::Sqlite, upper});
    EXPECT_EQ(b.GetAktDBPath(), QFileInfo(upper).absoluteFilePath() + ".mdb");
}

TEST_F(CFerrold_HandlerTest, HandlerCanBeReplacedRepeatedly)
{
    Sql("INSERT INTO tblLeser (strBezeichnung) VALUES ('R')");
    CtblLeser* previous = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto& h = Handler();
        EXPECT_NE(h.Get_Ptr_To_tblLeser(), nullptr);
        EXPECT_EQ(h.Get_Ptr_To_tblLeser()->GetAnz_Leser(), 1);
        previous = h.Get_Ptr_To_tblLeser();
    }
    (void)previous;
    // Destroying the handler must remove every connection whose name contains "ferrold", and must
    // add no message.
    m_handler.reset();
    EXPECT_TRUE(QSqlDatabase::connectionNames().filter("ferrold").isEmpty());
    EXPECT_TRUE(Messages().isEmpty());
}

// The embedded-file cases below do not depend on the ODBC run.
class EmbeddedFileTest : public FerroldTest
{
protected:
    // Replaces the fixture's handler with one on the given SQLite file; the assignment destroys
    // the previous handler.
    CFerrold_Handler& Open(const QString& file)
    {
        m_handler = std::make_unique<CFerrold_Handler>(m_language.get(), CDatabase::Source{CDatabase::Kind::Sqlite, file});
        return *m_handler;
    }
};

TEST_F(EmbeddedFileTest, AFileThatIsNoDatabaseIsReportedOnceAndLeftAlone)
{
    const QString junk = m_folder + "/junk.mdb";
    // A fixed byte pattern: byte 0 is 11, byte 1 is 48, byte 7 is (7·37+11)&255 = 14.
    QByteArray bytes(8192, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    writeBytes(junk, bytes);
    const QByteArray before = fileHash(junk);

    // Exactly one message, starting with items 83 and 84 joined by a newline. Later reads find no
    // rows and add no message, and the unchanged hash after the reset shows the file was never
    // written.
    auto& h = Open(junk);
    EXPECT_FALSE(h.IsUsable());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(m_language->GetLangItem(83) + "\n" + m_language->GetLangItem(84)));
    EXPECT_EQ(h.Get_Ptr_To_tblZeitschema()->GetAnz_Zeitschema(), 0);
    EXPECT_EQ(h.Get_Ptr_To_tblLeser()->_Requery(), 0);
    EXPECT_EQ(Messages().size(), 1);
    auto* l = h.Get_Ptr_To_tblLeser();
    EXPECT_FALSE(l->Open());
    m_handler.reset();
    EXPECT_EQ(fileHash(junk), before);
}

TEST_F(EmbeddedFileTest, AMissingTableIsAddedAndTheRestKept)
{
    Sql("INSERT INTO tblLeser (strBezeichnung) VALUES ('Kept')");
    Sql("DROP TABLE tblOnline");
    auto& h = Open(m_file);
    EXPECT_TRUE(h.IsUsable());
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(h.Get_Ptr_To_tblLeser()->GetAnz_Leser(), 1);
    // The re-created table requeries with result 1, the same success value the requery helpers
    // return above.
    EXPECT_EQ(h.Get_Ptr_To_tblOnline()->_Requery(), 1);
    EXPECT_EQ(h.Get_Ptr_To_tblZeitschema()->GetAnz_Zeitschema(), 4);
}

TEST_F(EmbeddedFileTest, AFileWithoutTheIndexesGetsThemAndKeepsItsRows)
{
    Sql("DROP INDEX ixTransponderPerson");
    Sql("INSERT INTO tblTransponder (strTransponderNummer, Person_ID) VALUES ('00000000AB', 3)");
    auto& h = Open(m_file);
    EXPECT_TRUE(h.IsUsable());
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(h.Get_Ptr_To_tblTransponder()->GetAnz_Transponder(), 1);
    // Column 3 of SQLite's EXPLAIN QUERY PLAN rows is the detail text, which names any index the
    // plan uses.
    QSqlQuery q(h.GetDatabase()->Connection());
    ASSERT_TRUE(q.exec("EXPLAIN QUERY PLAN UPDATE tblTransponder SET Person_ID = 0 WHERE Person_ID IN (3, 4)"));
    QString plan;
    while (q.next())
        plan += q.value(3).toString();
    EXPECT_TRUE(plan.contains(QLatin1String("ixTransponderPerson"))) << qPrintable(plan);
}

// A file that cannot take a missing index now is read as before, and the
// operator is told once that nothing can be stored: a file that may not be
// written, or one in a folder that may not be written (where no journal
// can be made), told at start alike.
TEST_F(EmbeddedFileTest, AReadOnlyFileOrFolderIsReadAndRefusesWrites)
{
    // The missing index makes the handler want to write at start; it cannot, so message 365 is
    // expected.
    Sql("DROP INDEX ixTransponderPerson");
    Sql("INSERT INTO tblLeser (strBezeichnung) VALUES ('R')");
    const struct
    {
        const char* what;
        mode_t file;
        mode_t folder;
    } cases[] = {{"file", 0444, 0777}, {"folder", 0666, 0555}};
    for (const auto& c : cases) {
        ASSERT_EQ(chmod(m_folder.toLocal8Bit().constData(), c.folder), 0);
        ASSERT_EQ(chmod(m_file.toLocal8Bit().constData(), c.file), 0);
        const QByteArray before = fileHash(m_file);
        // A root process would pass the mode bits, so the checks run without root.
        EXPECT_TRUE(TestEnvironment::RunWithoutRoot([&] {
            ClearMessages();
            auto& h = Open(m_file);
            bool ok = h.IsUsable() && Messages() == QStringList{m_language->GetLangItem(365)}
                      && h.Get_Ptr_To_tblLeser()->GetAnz_Leser() == 1;
            auto* l = h.Get_Ptr_To_tblLeser();
            ok = ok && l->Open();
            l->Edit();
            l->strBezeichnung = QStringLiteral("changed");
            // The update must throw with SQLite's read-only text; reaching the next line means it
            // wrote, and the case fails.
            try {
                l->Update();
                ok = false;
            } catch (const CDBException& e) {
                ok = ok && e.m_strError.contains("readonly database");
            }
            l->Close();
            // The refused update adds no message beyond the one given at start.
            ok = ok && Messages().size() == 1;
            m_handler.reset();
            return ok;
        })) << c.what;
        EXPECT_EQ(fileHash(m_file), before) << c.what;
        // Writable modes restored so the next case and the fixture's cleanup can change the files.
        ASSERT_EQ(chmod(m_folder.toLocal8Bit().constData(), 0777), 0);
        ASSERT_EQ(chmod(m_file.toLocal8Bit().constData(), 0666), 0);
    }
}

// The journal of a change that a killed program broke off, in a folder this
// program may not write: nothing can be read until a program allowed to
// write there has undone the change, and the start says so.
TEST_F(EmbeddedFileTest, AChangeBrokenOffInAFolderThatCannotBeWrittenIsToldAsSuch)
{
    const QString folder = TestEnvironment::NewFolder("broken-off");
    const QString file = folder + "/Quandor.mdb";
    ASSERT_TRUE(QFile::copy(m_file, folder + "/writing.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "killed-writer");
        db.setDatabaseName(folder + "/writing.mdb");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // A two-page cache makes SQLite spill changed pages into the file during the open
        // transaction, so a journal exists. The 100 rows of 900 characters, about 90,000 bytes,
        // are far more than such a cache holds.
        ASSERT_TRUE(q.exec("PRAGMA cache_size=2") && q.exec("BEGIN"));
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO tblPerson (strName) VALUES ('%1')").arg(QString(900, u'x'))));
        // The file and its journal are copied mid-transaction, which leaves the state a killed
        // writer leaves. The original is then rolled back.
        ASSERT_TRUE(QFile::copy(folder + "/writing.mdb", file));
        ASSERT_TRUE(QFile::copy(folder + "/writing.mdb-journal", file + "-journal"));
        q.exec("ROLLBACK");
    }
    QSqlDatabase::removeDatabase("killed-writer");
    ASSERT_TRUE(CFerrold_Schema::HasBrokenOffChange(file));
    // In a read-only folder the journal cannot be rolled back or removed, so the handler must
    // refuse with item 433 naming the journal.
    ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0555), 0);
    EXPECT_TRUE(TestEnvironment::RunWithoutRoot([&] {
        ClearMessages();
        auto& h = Open(file);
        const bool ok = !h.IsUsable() && Messages() == QStringList{m_language->GetLangItem(433).arg(file + "-journal")};
        // The lambda returns only a bool, so the messages are printed to show why it failed.
        if (!ok)
            fprintf(stderr, "%s\n", qPrintable(Messages().join('|')));
        m_handler.reset();
        return ok;
    }));
    ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0777), 0);
}

TEST_F(EmbeddedFileTest, AnUnwritableFolderGivesAClearMessage)
{
    const QString folder = TestEnvironment::NewFolder("locked");
    ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0555), 0);
    EXPECT_TRUE(TestEnvironment::RunWithoutRoot([&] {
        // The file does not exist and cannot be created there; one message starting with item 83
        // is expected.
        auto& h = Open(folder + "/Quandor.mdb");
        const bool ok = !h.IsUsable() && Messages().size() == 1
                        && Messages()[0].startsWith(m_language->GetLangItem(83));
        m_handler.reset();
        return ok;
    }));
}

TEST_F(EmbeddedFileTest, DefaultSourceIsTheEmbeddedFileUnlessADataSourceIsDefined)
{
    TestEnvironment::ClearOdbcDsns();
    CDatabase::Source s = CFerrold_Schema::DefaultSource();
    EXPECT_EQ(s.kind, CDatabase::Kind::Sqlite);
    EXPECT_EQ(s.location, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                              + "/Velmora/Quandor/Quandor.mdb");

    // A lower-case DSN name is enough to switch the default to ODBC.
    TestEnvironment::WriteOdbcDsn("quandor", m_file);
    s = CFerrold_Schema::DefaultSource();
    EXPECT_EQ(s.kind, CDatabase::Kind::Odbc);
}

TEST_F(EmbeddedFileTest, ADataSourceWithAMissingDriverIsReportedNotReplaced)
{
    // Runs only in a fresh process; otherwise it returns and passes.
    if (!TestEnvironment::InFreshProcess())
        return;
    TestEnvironment::ClearOdbcDsns();
    TestEnvironment::WriteOdbcDsn("Quandor", m_file, /*missingDriver=*/true);
    CFerrold_Handler h(m_language.get());
    EXPECT_FALSE(h.IsUsable());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(m_language->GetLangItem(83)));
    // A broken DSN is reported, and no embedded file is created in its place.
    EXPECT_FALSE(QFileInfo::exists(CFerrold_Schema::DefaultFilePath()));
    EXPECT_EQ(h.GetAktDBPath(), QString());
}

TEST_F(EmbeddedFileTest, TheOdbcPathReportsTheDatabaseFile)
{
    TestEnvironment::ClearOdbcDsns();
    TestEnvironment::WriteOdbcDsn("Quandor", m_file);
    CFerrold_Handler h(m_language.get());
    ASSERT_TRUE(h.IsUsable()) << Messages().join('\n').toStdString();
    EXPECT_EQ(h.Get_Ptr_To_tblZeitschema()->GetAnz_Zeitschema(), 4);
    EXPECT_EQ(QFileInfo(h.GetAktDBPath()).canonicalFilePath(), QFileInfo(m_file).canonicalFilePath());
}

TEST_F(EmbeddedFileTest, AnOdbcSourceWithoutTheTablesIsRefused)
{
    const QString empty = m_folder + "/empty.mdb";
    {
        // The inner block closes this connection before the DSN points at the file.
        CDatabase db({CDatabase::Kind::Sqlite, empty});
        ASSERT_TRUE(db.Connection().isOpen());
        QSqlQuery q(db.Connection());
        ASSERT_TRUE(q.exec("CREATE TABLE other (x INTEGER)"));
    }
    TestEnvironment::ClearOdbcDsns();
    TestEnvironment::WriteOdbcDsn("Quandor", empty);
    CFerrold_Handler h(m_language.get());
    EXPECT_FALSE(h.IsUsable());
    ASSERT_EQ(Messages().size(), 1);
    // The refusal names tblEvents, a table the file lacks.
    EXPECT_TRUE(Messages()[0].contains("tblEvents")) << Messages()[0].toStdString();
}
