// Clear-all where it meets the database: each table emptied wholly or not
// at all, the built-in schema and the online table kept, the caches
// following. On the embedded file, through the ODBC source and on the server.
#include "FerroldTestDb.h"

#include "CClearAllStore.h"
#include "CtblLeser.h"
#include "CtblPerson.h"
#include "CtblZeitschema.h"

namespace {

struct ClearCase
{
    const char* name;
    QStringList change; // just before the clear
    QStringList counts; // readers, events, persons, transponders, schema rows, online rows
    const char* refused;
    bool unreadable;
};

class CClearAllStoreTest : public FerroldTest, public ::testing::WithParamInterface<ClearCase>
{
};

TEST_P(CClearAllStoreTest, EmptiesEachTableWhollyOrNotAtAll)
{
    const ClearCase& c = GetParam();
    SqlAll({"INSERT INTO tblLeser (strBezeichnung, strLeserTyp) VALUES ('Tor','Kite'),('Halle','Heron')",
            "INSERT INTO tblZeitschema (strBezeichnung) VALUES ('Nacht'),('Nacht'),('Nacht'),('Nacht')",
            "INSERT INTO tblPerson (strName) VALUES ('Anna'),('Bert')",
            "INSERT INTO tblTransponder (strTransponderNummer) VALUES ('0000000001')",
            "INSERT INTO tblEvents (strTranspondernummer) VALUES ('0000000001'),('0000000002')",
            "INSERT INTO tblOnline (strOnline) VALUES ('2')"});
    CFerrold_Handler& db = Handler();
    const QStringList change = c.change.value(0) == "refuse"
                                   ? TestEnvironment::RefusalSql(Postgres(), "keep", "DELETE", "tblPerson",
                                                                 "OLD.strName = 'Bert'", "person kept")
                                   : c.change;
    for (const QString& statement : change)
        Sql(statement);

    const CClearAllStore::Outcome outcome = CClearAllStore::Clear(db);
    CClearAllStore::Reread(db);
    EXPECT_EQ(outcome.unreadable, c.unreadable);
    ASSERT_EQ(outcome.refused.size(), *c.refused ? 1 : 0);
    EXPECT_TRUE(outcome.refused.join('|').contains(QLatin1String(c.refused)));
    QStringList counts;
    for (const char* table : {"tblLeser", "tblEvents", c.unreadable ? "tblGone" : "tblPerson", "tblTransponder",
                              "tblZeitschema", "tblOnline"})
        counts << Rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).value(0);
    EXPECT_EQ(counts, c.counts);
    // The caches show what the tables hold.
    EXPECT_EQ(db.Get_Ptr_To_tblLeser()->GetAnz_Leser(), 0);
    EXPECT_EQ(db.Get_Ptr_To_tblZeitschema()->GetAnz_Zeitschema(), c.counts[4].toInt());
    if (!c.unreadable) {
        EXPECT_EQ(db.Get_Ptr_To_tblPerson()->GetAnz_Person(), c.counts[2].toInt());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CClearAllStoreTest,
    ::testing::Values(ClearCase{"All", {}, {"0", "0", "0", "0", "4", "2"}, "", false},
                      // Anna's delete is undone with Bert's: the table stays as it was.
                      ClearCase{"ARefusedDelete", {"refuse"}, {"0", "0", "2", "0", "4", "2"}, "person kept", false},
                      // The persons table disappears: the tables after it are kept.
                      ClearCase{"AVanishedTable", {"ALTER TABLE tblPerson RENAME TO tblGone"},
                                {"0", "0", "2", "1", "8", "2"}, "", true}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

} // namespace
