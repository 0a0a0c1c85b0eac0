#include "WriteAllFixture.h"
#include "TestWait.h"

#include "CGridCtrl.h"

#include <QElapsedTimer>

// These tests run the whole program, windows painted. Qt's raster engine
// (not built for ThreadSanitizer) draws long lines on Qt's thread pool and
// hands each job over under Qt's own futex-based locks, which the sanitizer
// cannot see: its reports about allocations that Qt itself makes and frees
// on two threads say nothing about this program. Only accesses made from
// our own, instrumented code are checked here.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

namespace {

// A run of 400 slow events (200 ms each) that the test interrupts once the
// first replies are older than the line's late window, so the line vouches
// for them.
class ReadEventsTeardown : public WriteAll
{
protected:
    void SlowRun()
    {
        Online(CSimulatedReader::Kite);
        m_closing = ClosingText();
        reader->FillEvents(400, Event(1, 2, 2024));
        reader->SetLatency(200);
        reader->ClearLog();
        Ask();
        ASSERT_TRUE(CTransferRun::Active());
        ASSERT_TRUE(WaitUntil([this] { return reader->Count("FFLE") >= 3; }, 5000));
        QElapsedTimer since;
        since.start();
        ASSERT_TRUE(WaitUntil([&] { return since.elapsed() > timing.lateReplyMs + Ms(2000); }, 10000));
    }

    int StoredInDatabase() const { return StoredRows().size(); }
    // After the program ended: straight from the file.
    int StoredInDatabaseAfterExit() const
    {
        CDatabase db({CDatabase::Kind::Sqlite, DatabaseFile()});
        QSqlQuery q(db.Connection());
        q.exec("SELECT COUNT(*) FROM tblEvents");
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Message boxes stay open, as nobody answers them, until their worker
    // gives up on them; the test acts while one is open.
    void BoxesStayOpen(std::function<void()> whileOpen)
    {
        m_whileOpen = std::move(whileOpen);
        m_presenter.Set([this](const CUiMessage::Request& request) {
            m_messages << request.text;
            if (auto act = std::exchange(m_whileOpen, {})) {
                m_actedInBox = true;
                act();
            }
            TestWait::Until([&] { return request.abandoned(); });
            m_boxAbandoned = request.abandoned();
            return QMessageBox::NoButton;
        });
    }

    // The reader view or the program goes: the join returns in time,
    // nothing of the run stays on screen, the link polls again, and the
    // closing text tells, once, how many events were stored.
    void ExpectTornDown(qint64 joinMs, int stored)
    {
        EXPECT_LT(joinMs, 2500);
        EXPECT_EQ(CTransferRun::Active(), nullptr);
        EXPECT_EQ(ProgressWindows(), 0);
        ASSERT_TRUE(WaitUntil([this] { return !m_notices.isEmpty(); }, 5000));
        EXPECT_EQ(m_notices, QStringList{m_closing.arg(stored)});
    }

    void SelectEventsNode(qint64* ms)
    {
        QElapsedTimer clock;
        clock.start();
        Tree()->setCurrentItem(Tree()->Node(CLeftTreeView::EventsNode));
        QCoreApplication::sendPostedEvents(Tree());
        *ms = clock.elapsed();
    }

    void ExpectStoredRowsInTheEventsView()
    {
        auto* events = qobject_cast<CEventsDlg*>(Frame()->GetRightPane());
        ASSERT_NE(events, nullptr);
        const int stored = StoredInDatabase();
        EXPECT_GT(stored, 0);
        EXPECT_EQ(Events()->GetAnz_Events(), stored);
        EXPECT_EQ(events->GetGrid()->GetRowCount(), stored + 1);
        EXPECT_FALSE(Tree()->Link().IsLinkTaken());
        EXPECT_TRUE(PollsResume());
    }

    // A run of 20 events whose reader refuses one command 25 times: the
    // failure box opens, the test acts in it, and the worker gives up on it.
    void ActWhileTheFailureBoxIsOpen(CSimulatedReader::Model model, const char* refused, std::function<void()> act)
    {
        Online(model);
        m_closing = ClosingText();
        reader->FillEvents(20, Event(1, 2, 2024));
        reader->AnswerNext(refused, "FFLE\x15", 25);
        BoxesStayOpen(std::move(act));
        Ask();
        ASSERT_TRUE(WaitUntil([this] { return m_actedInBox; }, 10000));
        ASSERT_TRUE(WaitUntil([this] { return m_boxAbandoned; }, 3000));
    }

    // The closing text of a stopped read, kept while the program has its
    // texts.
    QString ClosingText() const { return Text(200) + "\n" + Text(CTransferRun::kStoppedText); }
    QString m_closing;
    std::function<void()> m_whileOpen;
    bool m_actedInBox = false;
    bool m_boxAbandoned = false;
};

} // namespace

TEST_F(ReadEventsTeardown, EndingTheProgramStopsTheRun)
{
    SlowRun();
    // Closed as the operator closes it: the closing text shows over the
    // main window while that is still there, not alone after it.
    bool overTheMainWindow = false;
    const auto answer = m_answerDialog;
    m_answerDialog = [&](QDialog& dialog) {
        if (qobject_cast<CShowMessage*>(&dialog))
            overTheMainWindow = dialog.parentWidget() == Frame() && Frame()->isVisible();
        return answer(dialog);
    };
    QElapsedTimer clock;
    clock.start();
    Frame()->close();
    m_app->ExitInstance();
    const qint64 ms = clock.elapsed();
    EXPECT_TRUE(overTheMainWindow);
    // The rows the line vouched for before the end are in the database,
    // and the closing text said so before the program ended.
    const int stored = StoredInDatabaseAfterExit();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, reader->Count("FFLE"));
    ExpectTornDown(ms, stored);
}

TEST_F(ReadEventsTeardown, AnotherTreeNodeWhileTheWorkerWaitsInAFailureBox)
{
    qint64 ms = 0;
    ASSERT_NO_FATAL_FAILURE(
        ActWhileTheFailureBoxIsOpen(CSimulatedReader::Egret, "LE0003", [this, &ms] { SelectEventsNode(&ms); }));
    EXPECT_EQ(m_messages, QStringList({Text(169)}));
    ExpectTornDown(ms, 3);
    ExpectStoredRowsInTheEventsView();
    EXPECT_EQ(StoredInDatabase(), 3);
}

TEST_F(ReadEventsTeardown, EndingTheProgramWhileTheWorkerWaitsInAFailureBox)
{
    qint64 ms = 0;
    ASSERT_NO_FATAL_FAILURE(ActWhileTheFailureBoxIsOpen(CSimulatedReader::Kite, "LE0002", [this, &ms] {
        QElapsedTimer clock;
        clock.start();
        m_app->ExitInstance();
        ms = clock.elapsed();
    }));
    ExpectTornDown(ms, 2);
    EXPECT_EQ(StoredInDatabaseAfterExit(), 2);
}

TEST_F(ReadEventsTeardown, DuringARunOtherTransfersAndTheDatabaseCommandsAreRefused)
{
    SlowRun();
    CTransferRun* run = View()->Transfer();
    // A second request: ignored, no dialog, no second pointer question.
    View()->OnReadEvents();
    Ask();
    EXPECT_EQ(View()->Transfer(), run);
    EXPECT_FALSE(m_dialogs.contains("171"));
    EXPECT_EQ(reader->Count("FFLP0003"), 1);
    // Commands that replace or empty the database, or close the link.
    m_messages.clear();
    for (int id : {CMainFrame::ID_CSV_IMPORT, CMainFrame::ID_DATABASE_RESTORE, CMainFrame::ID_DELETE_ALL_ENTRIES,
                   CMainFrame::ID_OFFLINE})
        Frame()->OnCommand(id);
    EXPECT_EQ(m_messages, QStringList(4, Text(CMainFrame::kTransferRunsText)));
    EXPECT_TRUE(Tree()->IsPortOpen());
    EXPECT_TRUE(CTransferRun::Active());
    // The wait cursor shows while the run is active, and only then.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    View()->Transfer()->Stop();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Tree()->Link().IsLinkTaken());
}

// The reader unplugged at the start, in the middle and at the closing
// proof of a read, a fetch or a write of all data, with real message boxes:
// the lost link's box opens while the run's progress window is the active
// one, and the run ends (deleting that window) while the box is open. The
// box stays until answered, it is the only one, and nothing is kept that the
// line did not vouch for.
TEST_F(ReadEventsTeardown, UnpluggedAtAnyStepShowsOneBoxThatOutlivesTheRun)
{
    enum Transfer { ReadEvents, FetchAll, WriteAll };
    const struct {
        Transfer transfer;
        const char* dropAt;
    } rows[] = {{ReadEvents, "FFLP0003"}, {ReadEvents, "FFLE0001"}, {ReadEvents, "FFHD"},
                {FetchAll, "FFLP"},       {FetchAll, "FFLT0001"},   {FetchAll, "FFHD"},
                {WriteAll, "FFSP0002"},   {WriteAll, "FFST0001"},   {WriteAll, "FFHD"}};
    Sql({Transponder("0123456789", "7"), Transponder("00000000AB", "3;7")});
    Online(CSimulatedReader::Kite);
    QStringList boxes;
    m_presenter.Set([&boxes](const CUiMessage::Request& request) {
        boxes << request.text;
        // Answered once its run has ended and its progress window is gone.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&closer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && !CTransferRun::Active() && ProgressWindows() == 0) {
                closer.stop();
                box->done(QMessageBox::Ok);
            }
        });
        closer.start(20);
        return CUiMessage::ShowMessageBox(request);
    });
    const QString kept = "SELECT * FROM tblTransponder ORDER BY 1";
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.transfer << " " << row.dropAt);
        boxes.clear();
        reader->FillEvents(4, Event(1, 2, 2024));
        reader->SetTransponderCount(4);
        for (int i = 0; i < 4; ++i)
            reader->SetTransponder(i, QByteArray("000000000") + char('A' + i));
        Sql({"DELETE FROM tblEvents"});
        Reader({Settings(7, "9C", "12", row.transfer == WriteAll ? 1 : 0)});
        const QStringList before = Rows(kept);
        reader->ClearLog();
        reader->DropLineAt(row.dropAt);
        Click(kReaderId);
        if (row.transfer == ReadEvents)
            Ask();
        else if (row.transfer == FetchAll)
            View()->OnFetchAllData();
        else
            StartWrite();
        ASSERT_TRUE(WaitEnd());
        ASSERT_TRUE(WaitUntil([&] { return !Tree()->Link().IsPortOpen() && !boxes.isEmpty(); }, 10000));
        TestWait::Settle();
        EXPECT_EQ(reader->Count(row.dropAt), 1);
        EXPECT_EQ(boxes, QStringList{Text(114) + Text(14)});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_LT(StoredInDatabase(), 4);
        EXPECT_EQ(Rows(kept), before);
        EXPECT_EQ(MarkInDatabase(kReaderId), row.transfer == WriteAll ? 1 : 0);
        EXPECT_EQ(MarkInCache(kReaderId), MarkInDatabase(kReaderId));
        // Plugged in again for the next row.
        StartReader(CSimulatedReader::Kite);
        reader->SetIdentification("0123456789ABCDEF0123");
        Frame()->Action(CMainFrame::ID_ONLINE)->trigger();
        ASSERT_TRUE(WaitOnline(kFramedSearchMs));
        ASSERT_TRUE(WaitUntil([this] { return !Tree()->Link().IsLinkTaken(); }));
    }
}
