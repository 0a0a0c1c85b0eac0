// The event store's failures name their own cause: a lock held by another
// program, a commit the database refused. The text of whatever ran after
// (a rollback with nothing left to undo) or an empty one would leave the
// operator guessing.
#include "FerroldTestDb.h"
#include "CDBException.h"
#include "CEventStore.h"

#include <QSqlError>

namespace {

class CEventStoreTest : public FerroldTest
{
protected:
    // Builds one event row with every field filled. Each test stores this same row, so what fails
    // is the lock or the commit and not the row itself.
    CEventStore::Row Row() const
    {
        CEventStore::Row row;
        row.transponder = QStringLiteral("00000000AA");
        row.date = QStringLiteral("24.12.1999");
        row.time = QStringLiteral("23:59");
        row.code1 = row.code2 = QStringLiteral("00000000");
        row.event1 = row.event2 = QStringLiteral("-");
        row.readerId = 1;
        row.readerName = QStringLiteral("Tor");
        return row;
    }
};

TEST_F(CEventStoreTest, ALockHeldByAnotherProgramIsNamed)
{
    if (Postgres())
        GTEST_SKIP() << "the server queues writers instead of refusing them";
    auto& h = Handler();
    const QString name = QStringLiteral("other-program");
    {
        // A second connection to the same file under a name of its own, so the handler's
        // connection stays as it is; it acts as the other program.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(m_file);
        ASSERT_TRUE(other.open());
        QSqlQuery hold(other);
        // BEGIN IMMEDIATE takes the file's write lock at once and keeps it until the ROLLBACK
        // below, so the store's insert meets a database already locked.
        ASSERT_TRUE(hold.exec("BEGIN IMMEDIATE"));
        CEventStore store(h.GetDatabase());
        QString error;
        ASSERT_TRUE(store.Open(&error)) << error.toStdString();
        try {
            store.Add(Row());
            ADD_FAILURE() << "stored beside a held lock";
        } catch (const CDBException& e) {
            // The message must name the lock itself, not what ran after the refused insert.
            EXPECT_TRUE(e.m_strError.contains("locked")) << e.m_strError.toStdString();
        }
        EXPECT_EQ(store.Stored(), 0);
        // The lock is given up inside the block; the braces end the connection objects before
        // removeDatabase, which Qt wants gone before the name is removed.
        ASSERT_TRUE(hold.exec("ROLLBACK"));
    }
    QSqlDatabase::removeDatabase(name);
}

TEST_F(CEventStoreTest, ACommitTheDatabaseRefusesGivesItsReason)
{
    auto& h = Handler();
    if (Postgres()) {
        QString error;
        // The server gets a constraint trigger deferred to commit time, so the insert passes and
        // only the commit raises the text checked below.
        ASSERT_TRUE(TestEnvironment::PostgresExec(
            m_server,
            {"CREATE FUNCTION refuse_at_commit() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'events refused at commit';"
             " END $$ LANGUAGE plpgsql",
             "CREATE CONSTRAINT TRIGGER late AFTER INSERT ON \"tblEvents\" DEFERRABLE INITIALLY DEFERRED"
             " FOR EACH ROW EXECUTE FUNCTION refuse_at_commit()"},
            &error))
            << error.toStdString();
    } else {
        // A deferred reference that no row satisfies fails the commit, not the insert.
        SqlAll({"CREATE TABLE parent (id INTEGER PRIMARY KEY)",
                "CREATE TABLE child (p INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)",
                "CREATE TRIGGER late AFTER INSERT ON tblEvents BEGIN INSERT INTO child VALUES (999); END"});
        QSqlQuery keys(h.GetDatabase()->Connection());
        ASSERT_TRUE(keys.exec("PRAGMA foreign_keys = ON"));
    }
    CEventStore store(h.GetDatabase());
    QString error;
    ASSERT_TRUE(store.Open(&error)) << error.toStdString();
    // The insert must pass; the refusal has to come from the commit.
    ASSERT_NO_THROW(store.Add(Row()));
    EXPECT_FALSE(store.Commit(&error));
    EXPECT_TRUE(error.contains(Postgres() ? "refused at commit" : "FOREIGN KEY")) << error.toStdString();
    EXPECT_EQ(store.Stored(), 0);
    // After the refused commit no transaction may stay open on the handler's database.
    EXPECT_FALSE(h.GetDatabase()->InTransaction());
}

} // namespace
