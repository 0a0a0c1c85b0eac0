#include "WriteAllFixture.h"
#include "TestShots.h"
#include "TestWait.h"

#include "CGridCtrl.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QWindow>

// The sanitizer options of this program are set in the read-events
// teardown tests.

namespace {

enum class Transfer { ReadEvents, WriteAll, FetchAll };

// Where a run is when the operator leaves the reader view.
struct Step
{
    const char* name;
    Transfer transfer;
    // The run is in this step once the reader has received three of these
    // frames (the end: one, the identity query of the closing barrier).
    const char* frames;
    // The end: the reader leaves the barrier unanswered, so the run waits
    // there; at the readers' own times, so it waits seconds, not tenths.
    bool end;
    // Write all: the reader's mark before the run.
    int marked = 1;
};

// Leaving the reader view during a transfer: the window answers at once,
// the run stores only what the line vouched for, and its closing text says
// what it stored or sent, once.
class LeavingATransfer : public WriteAll, public ::testing::WithParamInterface<Step>
{
protected:
    // A plain build answers in this time; a sanitized one runs the whole
    // program several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr int kAnswerMs = 2500;
#else
    static constexpr int kAnswerMs = 500;
#endif
    static constexpr int kEvents = 400;
    static constexpr int kSlots = 40;

    void SetUp() override
    {
        WriteAll::SetUp();
        if (GetParam().end)
            UseRealTime();
    }

    // Starts the transfer on the stored data and the reader's, slow enough
    // that it is still on the line when its step comes.
    void StartTransfer()
    {
        const Step step = GetParam();
        QStringList sql = Schema(101, "0730", "1600", "1, 1, 1, 1, 1, 0, 0");
        for (int i = 0; i < kSlots; ++i)
            sql << Transponder(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')), "7");
        Sql(sql);
        Online(CSimulatedReader::Kite);
        // Write all leaves the reader marked, whatever it was; fetch all
        // asks nothing.
        Reader({Settings(7, "9C", "12", step.transfer == Transfer::WriteAll ? step.marked : 0)});
        reader->FillEvents(step.end ? 20 : kEvents, Event(1, 2, 2024));
        reader->SetTransponderCount(kSlots);
        for (int i = 0; i < kSlots; ++i)
            reader->SetTransponder(i, QStringLiteral("AB%1").arg(i, 8, 10, QLatin1Char('0')).toLatin1());
        if (step.end)
            reader->IgnoreNext('H', 1);
        else
            reader->SetLatency(step.transfer == Transfer::ReadEvents ? 200 : 40);
        m_transponders = Transponders();
        reader->ClearLog();
        Click(kReaderId);
        switch (step.transfer) {
        case Transfer::ReadEvents: Ask(); break;
        case Transfer::WriteAll: StartWrite(); break;
        case Transfer::FetchAll: View()->OnFetchAllData(); break;
        }
        ASSERT_TRUE(CTransferRun::Active());
        ASSERT_TRUE(WaitUntil([this, step] { return reader->Count(step.frames) >= (step.end ? 1 : 3); }, 20000));
        if (step.transfer == Transfer::ReadEvents && !step.end) {
            // Long enough for the line to vouch for the first replies.
            const qint64 since = reader->NowMs();
            ASSERT_TRUE(WaitUntil([&] { return reader->NowMs() > since + Protocol(timing.lateReplyMs) + 2000; }));
        }
        ASSERT_TRUE(CTransferRun::Active());
    }

    QStringList Transponders() const
    {
        return Rows("SELECT strTransponderNummer, strLeser_IDS, Zeitfenster_ID, Person_ID, boolUpdateOK "
                    "FROM tblTransponder ORDER BY ID_Transponder");
    }
    // A time of this test's link in the simulated reader's own time.
    qint64 Protocol(int ms) const { return qRound64(ms / timing.factor); }

    // The event requests the reader had received and answered before "at"
    // (its own time) minus the line's late window and "slack" (real ms).
    int AnsweredBefore(qint64 at, int slack) const
    {
        const qint64 latency = GetParam().end ? 2 : 200;
        int n = 0;
        for (const CSimulatedReader::Frame& f : reader->Log())
            n += f.body.startsWith("FFLE") && f.atMs + latency < at - Protocol(timing.lateReplyMs + slack) ? 1 : 0;
        return n;
    }

    // The progress window stays above the main window without blocking it.
    void ExpectProgressAboveTheMainWindow(const QString& shot)
    {
        CDataProgressDlg* progress = View()->Transfer()->Progress();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isWindow());
        EXPECT_EQ(progress->parentWidget(), Frame());
        ASSERT_NE(progress->windowHandle(), nullptr);
        EXPECT_EQ(progress->windowHandle()->transientParent(), Frame()->windowHandle());
        EXPECT_FALSE(progress->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (shot.isEmpty())
            return;
        TestWait::Settle();
        QImage image = Frame()->grab().toImage();
        QPainter painter(&image);
        painter.drawImage(progress->frameGeometry().topLeft() - Frame()->frameGeometry().topLeft(),
                          progress->grab().toImage());
        painter.end();
        EXPECT_TRUE(image.save(TestShots(QStringLiteral("readers")) + shot + QStringLiteral(".png")));
    }

    QStringList m_transponders;
};

} // namespace

TEST_P(LeavingATransfer, TheWindowAnswersAtOnceAndTheRunTellsWhatItStored)
{
    const Step step = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartTransfer());
    ExpectProgressAboveTheMainWindow(step.transfer == Transfer::WriteAll && step.end
                                         ? QStringLiteral("write-all-progress-over-the-main-window")
                                         : QString());

    const qint64 before = reader->NowMs();
    QElapsedTimer clock;
    clock.start();
    Tree()->setCurrentItem(Tree()->Node(CLeftTreeView::EventsNode));
    QCoreApplication::sendPostedEvents(Tree());
    const qint64 ms = clock.elapsed();
    const qint64 after = reader->NowMs();
    EXPECT_LT(ms, kAnswerMs);
    EXPECT_EQ(CTransferRun::Active(), nullptr);
    ASSERT_NE(qobject_cast<CEventsDlg*>(Frame()->GetRightPane()), nullptr);

    // The closing text comes after the view is replaced, once.
    ASSERT_TRUE(WaitUntil([this] { return !m_notices.isEmpty(); }, 5000));
    ExpectEndedCleanly();
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    const QString stopped = Text(CTransferRun::kStoppedText);
    switch (step.transfer) {
    case Transfer::ReadEvents: {
        // The first events, as many as the line vouched for: those answered
        // a late window before the stop (the line's record of them lags by
        // up to a read slice), none answered within a late window.
        const QStringList rows = StoredRows();
        const int stored = int(rows.size());
        EXPECT_GE(stored, AnsweredBefore(before, 150)) << "of " << reader->Count("FFLE");
        EXPECT_LE(stored, AnsweredBefore(after, -50)) << "of " << reader->Count("FFLE");
        EXPECT_LT(stored, reader->Count("FFLE"));
        for (int k = 0; k < stored; ++k)
            EXPECT_EQ(rows[k].section('|', 2, 2), QStringLiteral("%1%2").arg(7 + (30 + k) / 60, 2, 10, QLatin1Char('0'))
                                                      .arg((30 + k) % 60, 2, 10, QLatin1Char('0')))
                << k;
        EXPECT_EQ(Events()->GetAnz_Events(), stored);
        EXPECT_EQ(qobject_cast<CEventsDlg*>(Frame()->GetRightPane())->GetGrid()->GetRowCount(), stored + 1);
        EXPECT_EQ(m_notices, QStringList{Notice(stored) + "\n" + stopped});
        break;
    }
    case Transfer::WriteAll:
        // However much reached the reader, it stays marked.
        EXPECT_EQ(MarkInDatabase(7), 1);
        EXPECT_EQ(MarkInCache(7), 1);
        EXPECT_EQ(reader->Count("FFSP0000") > 0, step.end || QByteArray(step.frames) == "FFSP0000");
        EXPECT_EQ(m_notices, QStringList{stopped + "\n" + Text(376)});
        break;
    case Transfer::FetchAll:
        EXPECT_EQ(Transponders(), m_transponders);
        EXPECT_EQ(m_notices, QStringList{stopped + "\n" + Text(321)});
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, LeavingATransfer,
                         ::testing::Values(Step{"ReadingEvents", Transfer::ReadEvents, "FFLE", false},
                                           Step{"ReadEventsAtTheEnd", Transfer::ReadEvents, "FFHD4", true},
                                           Step{"WritingTransponders", Transfer::WriteAll, "FFST", false},
                                           Step{"WritingWindows", Transfer::WriteAll, "FFSZ", false},
                                           Step{"WriteAllAtTheEnd", Transfer::WriteAll, "FFHD4", true},
                                           Step{"WritingTransponders_Unmarked", Transfer::WriteAll, "FFST", false, 0},
                                           Step{"WritingSettings_Unmarked", Transfer::WriteAll, "FFSP0000", false, 0},
                                           Step{"WriteAllAtTheEnd_Unmarked", Transfer::WriteAll, "FFHD4", true, 0},
                                           Step{"FetchingSlots", Transfer::FetchAll, "FFLT", false},
                                           Step{"FetchAllAtTheEnd", Transfer::FetchAll, "FFHD4", true}),
                         [](const auto& info) { return std::string(info.param.name); });
