// Another PC changes a transponder's readers after this PC read its caches,
// or while this PC's store holds its transaction: every store that changes
// a reader list keeps what the other PC stored, and clears reader 3's mark
// only while the rows give exactly what reader 3 holds afterwards.
#include "CFetchedListStore.h"
#include "CPlainListStore.h"
#include "CReaderCascade.h"
#include "CReaderPayload.h"
#include "CReaderStore.h"
#include "CTransaction.h"
#include "CUiMessage.h"
#include "CtblTransponder.h"
#include "FerroldTestDb.h"
#include "ScopedSeam.h"

#include <QSqlError>
#include <QSqlQuery>

#include <condition_variable>
#include <functional>
#include <thread>

namespace {

enum class Op { PlainList, NewMaster, DeleteReader, Fetch, WriteAll };

struct Case {
    Op op;
    const char* change; // the other PC's, on the rows as seeded
    const char* lists;  // A1..A4 afterwards
    int mark;           // reader 3's; -1: the reader is gone
};

// Reader 3 (marked) holds A1 and A2; reader 7 holds A4. The operations are
// reader 3's: the plain list or the fetch of {A1, A3}, A2 as its new
// master, its deletion, a write of what it held before the change.
const char* const kAdd7ToA2 = "UPDATE tblTransponder SET strLeser_IDS = '3;7' WHERE ID_Transponder = 2";
const char* const kAdd7ToA3 = "UPDATE tblTransponder SET strLeser_IDS = '7' WHERE ID_Transponder = 3";
const char* const kAdd3ToA4 = "UPDATE tblTransponder SET strLeser_IDS = '7;3' WHERE ID_Transponder = 4";
const char* const kWithdraw7 = "UPDATE tblTransponder SET strLeser_IDS = '' WHERE ID_Transponder = 4";

const Case kCases[] = {
    {Op::PlainList, kAdd7ToA2, "3|7|3|7", 0},
    {Op::PlainList, kAdd7ToA3, "3||7;3|7", 0},
    {Op::PlainList, kAdd3ToA4, "3||3|7;3", 1},
    {Op::PlainList, kWithdraw7, "3||3|", 0},
    {Op::NewMaster, kAdd7ToA2, "3|7||7", 1},
    {Op::NewMaster, kAdd7ToA3, "3||7|7", 1},
    {Op::DeleteReader, kAdd7ToA2, "|7||7", -1},
    {Op::DeleteReader, kAdd3ToA4, "|||7", -1},
    {Op::Fetch, kAdd7ToA2, "3|3;7|3|7", 0},
    {Op::Fetch, kAdd7ToA3, "3|3|7;3|7", 0},
    {Op::Fetch, kAdd3ToA4, "3|3|3|7;3", 1},
    {Op::WriteAll, kAdd7ToA2, "3|3;7||7", 0},
    {Op::WriteAll, kAdd3ToA4, "3|3||7;3", 1},
    {Op::WriteAll, kWithdraw7, "3|3||", 0},
};

class StoresAcrossPcs : public FerroldTest, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        FerroldTest::SetUp();
        m_presenter.Set([this](const CUiMessage::Request& request) {
            m_boxes << request.text;
            return QMessageBox::Ok;
        });
        Sql("INSERT INTO tblLeser (ID_Leser, strBezeichnung, strLeserTyp, boolUpdateOK) VALUES (3,'C','Kite',1),"
            "(7,'G','Kite',0)");
        Sql("INSERT INTO tblTransponder (ID_Transponder, strTransponderNummer, strLeser_IDS) VALUES "
            "(1,'00000000A1','3'),(2,'00000000A2','3'),(3,'00000000A3',''),(4,'00000000A4','7')");
    }

    // Reader 3's operation, on caches read before the other PC's change.
    void Run(Op op, const std::function<void()>& otherPc)
    {
        CFerrold_Handler& h = Handler();
        const QStringList list{"00000000A1", "00000000A3"};
        const CReaderPayload sent = CReaderPayload::Read(h.GetDatabase(), 3, CReaderPayload::Form::Framed);
        otherPc();
        switch (op) {
        case Op::PlainList:
            EXPECT_EQ(CPlainListStore::Store(h, 3, list), CPlainListStore::Result::Stored);
            break;
        case Op::NewMaster:
            EXPECT_EQ(CReaderStore(h).StoreNewMaster(3, "00000000A2", "9C"), CReaderStore::MasterResult::Stored);
            break;
        case Op::DeleteReader: {
            CTransaction transaction(h.GetDatabase());
            CReaderCascade(h, false).Apply({3});
            EXPECT_TRUE(transaction.Commit());
            break;
        }
        case Op::Fetch: {
            QString error;
            const auto plan = CFetchedListStore::Match(*h.Get_Ptr_To_tblTransponder(), list, "3");
            EXPECT_EQ(CFetchedListStore(h).Store(plan, 3, &error), CFetchedListStore::Result::Stored)
                << error.toStdString();
            break;
        }
        case Op::WriteAll:
            CReaderPayload::ClearMarkIfUnchanged(h.GetDatabase(), 3, sent);
            break;
        }
    }
    QString Lists() { return Rows("SELECT strLeser_IDS FROM tblTransponder ORDER BY ID_Transponder").join('|'); }
    // The cache shows what is stored.
    QString CachedLists()
    {
        QStringList lists;
        const CtblTransponder* cache = m_handler->Get_Ptr_To_tblTransponder();
        for (int i = 0; i < cache->GetAnz_Transponder(); ++i)
            lists << cache->Get_Transponder(i)->Leser_IDS;
        return lists.join('|');
    }

    QStringList m_boxes;
    ScopedSeam<CUiMessage::Presenter> m_presenter{CUiMessage::PresenterSeam()};
};

TEST_P(StoresAcrossPcs, TheOtherPcsReadersStayAndTheMarkIsTrue)
{
    const Case& c = GetParam();
    Run(c.op, [&] { Sql(QString::fromLatin1(c.change)); });
    EXPECT_EQ(Lists(), QString::fromLatin1(c.lists));
    if (c.op != Op::WriteAll) {
        EXPECT_EQ(CachedLists(), QString::fromLatin1(c.lists));
    }
    if (c.mark >= 0) {
        EXPECT_EQ(Rows("SELECT boolUpdateOK FROM tblLeser WHERE ID_Leser = 3"), QStringList{QString::number(c.mark)});
    }
    EXPECT_EQ(Messages() + m_boxes, QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, StoresAcrossPcs, ::testing::ValuesIn(kCases));

// On a server the other PC's change may wait uncommitted on the row when
// the store reads it: the store waits for it and applies its own change to
// what the other PC stored, never to the list it read before.
TEST_P(StoresAcrossPcs, AChangeCommittedWhileTheStoreWaitsStays)
{
    const Case& c = GetParam();
    if (!Postgres())
        GTEST_SKIP() << "a file is locked whole by the first writer";
    if (c.op == Op::WriteAll)
        GTEST_SKIP() << "writes no list";
    // Giving a transponder the reader being deleted waits for the reader's
    // row in the giving store, which this raw change does not take.
    if (c.op == Op::DeleteReader && c.change == kAdd3ToA4)
        GTEST_SKIP() << "the reader's own row decides";
    std::mutex mutex;
    std::condition_variable changed;
    enum { Starting, Holding, Done } state = Starting;
    QString error;
    std::thread other;
    Run(c.op, [&] {
        other = std::thread([&] {
            QString failure;
            TestEnvironment::WithPostgres(m_server, &failure, [&](QSqlDatabase& db) {
                QSqlQuery query(db);
                if (!db.transaction() || !query.exec(ServerSql(QString::fromLatin1(c.change)))) {
                    failure = query.lastError().text();
                    return false;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    state = Holding;
                }
                changed.notify_all();
                // Committed once the store waits for the row, or has ended
                // without waiting (then the expectation below fails).
                for (;;) {
                    std::unique_lock<std::mutex> lock(mutex);
                    if (state == Done)
                        break;
                    lock.unlock();
                    QSqlQuery waiting(db);
                    if (waiting.exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                 "AND wait_event_type = 'Lock'") && waiting.next()
                        && waiting.value(0).toInt() > 0)
                        break;
                    lock.lock();
                    changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return state == Done; });
                }
                return db.commit();
            });
            std::lock_guard<std::mutex> lock(mutex);
            error = failure.isEmpty() ? error : failure;
            if (state == Starting)
                state = Done;
            changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return state != Starting; });
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        state = Done;
    }
    changed.notify_all();
    other.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Messages() + m_boxes, QStringList());
    EXPECT_EQ(Lists(), QString::fromLatin1(c.lists));
}

} // namespace
