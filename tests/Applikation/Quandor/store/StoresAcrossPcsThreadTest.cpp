// Another PC changes a transponder's readers after this PC read its caches,
// or while this PC's store waits for the row: every store keeps what the
// other PC stored, and clears reader 3's mark only while the rows give
// exactly what reader 3 holds afterwards.
#include "CFetchedListStore.h"
#include "CNotice.h"
#include "CPlainListStore.h"
#include "CReaderCascade.h"
#include "CReaderPayload.h"
#include "CReaderStore.h"
#include "CTransaction.h"
#include "CUiMessage.h"
#include "CtblTransponder.h"
#include "FerroldTestDb.h"
#include "BoxRecorder.h"
#include "ScopedSeam.h"

#include <atomic>
#include <thread>

namespace {

enum class Op { PlainList, NewMaster, DeleteReader, Fetch, WriteAll };

// Reader 3 (marked) holds A1 and A2, reader 7 holds A4. Reader 3's plain
// list or fetch is {A1, A3}; its new master A2; a write sends what it held
// before the change.
const char* const kAdd7ToA2 = "UPDATE tblTransponder SET strLeser_IDS = '3;7' WHERE ID_Transponder = 2";
const char* const kAdd7ToA3 = "UPDATE tblTransponder SET strLeser_IDS = '7' WHERE ID_Transponder = 3";
const char* const kAdd3ToA4 = "UPDATE tblTransponder SET strLeser_IDS = '7;3' WHERE ID_Transponder = 4";
const char* const kWithdraw7 = "UPDATE tblTransponder SET strLeser_IDS = '' WHERE ID_Transponder = 4";
const char* const kDelete3 = "DELETE FROM tblLeser WHERE ID_Leser = 3";

const struct Case {
    Op op;
    const char* change;
    const char* lists; // A1..A4 afterwards
    int mark;          // reader 3's (the cascade leaves its row to the deletion); -1: gone, nothing stored
} kCases[] = {
    {Op::PlainList, kAdd7ToA2, "3|7|3|7", 0},    {Op::PlainList, kAdd7ToA3, "3||7;3|7", 0},
    {Op::PlainList, kAdd3ToA4, "3||3|7;3", 1},   {Op::PlainList, kWithdraw7, "3||3|", 0},
    {Op::NewMaster, kAdd7ToA2, "3|7||7", 1},     {Op::NewMaster, kAdd7ToA3, "3||7|7", 1},
    {Op::DeleteReader, kAdd7ToA2, "|7||7", 1},   {Op::DeleteReader, kAdd3ToA4, "|||7", 1},
    {Op::Fetch, kAdd7ToA2, "3|3;7|3|7", 0},      {Op::Fetch, kAdd7ToA3, "3|3|7;3|7", 0},
    {Op::Fetch, kAdd3ToA4, "3|3|3|7;3", 1},      {Op::WriteAll, kAdd7ToA2, "3|3;7||7", 0},
    {Op::WriteAll, kAdd3ToA4, "3|3||7;3", 1},    {Op::WriteAll, kWithdraw7, "3|3||", 0},
    {Op::PlainList, kDelete3, "3|3||7", -1},     {Op::Fetch, kDelete3, "3|3||7", -1},
};

class StoresAcrossPcs : public FerroldTest, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        FerroldTest::SetUp();
        Sql("INSERT INTO tblLeser (ID_Leser, strLeserTyp, boolUpdateOK) VALUES (3,'Kite',1), (7,'Kite',0)");
        Sql("INSERT INTO tblTransponder (ID_Transponder, strTransponderNummer, strLeser_IDS) VALUES "
            "(1,'00000000A1','3'),(2,'00000000A2','3'),(3,'00000000A3',''),(4,'00000000A4','7')");
    }

    // Reader 3's operation on caches read before the other PC's change.
    void Run(const std::function<void()>& otherPc)
    {
        CFerrold_Handler& h = Handler();
        const QStringList list{"00000000A1", "00000000A3"};
        const CReaderPayload sent = CReaderPayload::Read(h.GetDatabase(), 3, CReaderPayload::Form::Framed);
        otherPc();
        const bool gone = GetParam().mark < 0;
        switch (GetParam().op) {
        case Op::PlainList:
            EXPECT_EQ(CPlainListStore::Store(h, 3, list), gone ? CPlainListStore::Result::Refused : CPlainListStore::Result::Stored);
            break;
        case Op::NewMaster: EXPECT_EQ(CReaderStore(h).StoreNewMaster(3, "00000000A2", "9C"), CReaderStore::MasterResult::Stored); break;
        case Op::DeleteReader: {
            CTransaction transaction(h.GetDatabase());
            CReaderCascade(h, false).Apply({3});
            EXPECT_TRUE(transaction.Commit());
            break;
        }
        case Op::Fetch:
            EXPECT_EQ(CFetchedListStore(h).Store(CFetchedListStore::Match(*h.Get_Ptr_To_tblTransponder(), list, "3"), 3, nullptr),
                      gone ? CFetchedListStore::Result::Failed : CFetchedListStore::Result::Stored);
            break;
        case Op::WriteAll: CReaderPayload::ClearMarkIfUnchanged(h.GetDatabase(), 3, sent); break;
        }
    }
    QString Lists() { return Rows("SELECT strLeser_IDS FROM tblTransponder ORDER BY ID_Transponder").join('|'); }
    BoxRecorder m_recorder;
    QStringList& m_boxes = m_recorder.texts;
};

TEST_P(StoresAcrossPcs, TheOtherPcsReadersStayAndTheMarkIsTrue)
{
    const Case& c = GetParam();
    Run([&] { Sql(QString::fromLatin1(c.change)); });
    EXPECT_EQ(Lists(), QString::fromLatin1(c.lists));
    // The cache shows what is stored.
    QStringList cached;
    for (int i = 0; c.op != Op::WriteAll && i < m_handler->Get_Ptr_To_tblTransponder()->GetAnz_Transponder(); ++i)
        cached << m_handler->Get_Ptr_To_tblTransponder()->Get_Transponder(i)->Leser_IDS;
    EXPECT_EQ(cached.join('|'), c.op == Op::WriteAll ? QString() : QString::fromLatin1(c.lists));
    EXPECT_EQ(Rows("SELECT boolUpdateOK FROM tblLeser WHERE ID_Leser = 3"),
              c.mark < 0 ? QStringList() : QStringList{QString::number(c.mark)});
    EXPECT_EQ(Messages() + m_boxes,
              c.mark < 0 && c.op == Op::PlainList ? QStringList{CNotice::Text(66)} : QStringList());
}

// On a server the other PC's change may wait uncommitted on the row: the
// store waits for it and changes what the other PC stored. (A file is
// locked whole by the first writer.)
TEST_P(StoresAcrossPcs, AChangeCommittedWhileTheStoreWaitsStays)
{
    const Case& c = GetParam();
    // Giving a transponder the reader being deleted waits for the reader's
    // row in the giving store, which this bare change does not take.
    if (!Postgres() || c.op == Op::WriteAll || c.mark < 0 || (c.op == Op::DeleteReader && c.change == kAdd3ToA4))
        GTEST_SKIP();
    std::atomic<int> state{0}; // 1: the change holds the row, 2: the store is done
    QString error;
    std::thread other;
    Run([&] {
        other = std::thread([&] {
            TestEnvironment::WithPostgres(m_server, &error, [&](QSqlDatabase& db) {
                QSqlQuery query(db);
                const bool held = db.transaction() && query.exec(ServerSql(QString::fromLatin1(c.change)));
                state = held ? 1 : 2;
                // Committed once the store waits for the row (or ended).
                while (held && state == 1
                       && !(query.exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                       "AND wait_event_type = 'Lock'")
                            && query.next() && query.value(0).toInt() > 0))
                    std::this_thread::yield();
                return held && db.commit();
            });
            state = 2;
        });
        while (state == 0)
            std::this_thread::yield();
    });
    state = 2;
    other.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Lists(), QString::fromLatin1(c.lists));
}

INSTANTIATE_TEST_SUITE_P(Cases, StoresAcrossPcs, ::testing::ValuesIn(kCases));

} // namespace
