// The transfers with a reader on a line that delivers replies late, twice,
// or not at all any more, through the real program: each transfer is exact
// (every reply reaches the command that asked for it) or ends with the
// out-of-step text having stored, counted and marked nothing it cannot
// vouch for. One exact and one loud case per transfer run here; every
// fault schedule runs as a row of TransferLineTest on an invented clock.

#include "CDatabase.h"
#include "CEventDateFilter.h"
#include "CFerrold_Handler.h"
#include "CFerrold_Schema.h"
#include "CFetchAllJob.h"
#include "CPlainListJob.h"
#include "CReadEventsJob.h"
#include "CSimulatedReader.h"
#include "CTransferRun.h"
#include "CUiMessage.h"
#include "CWriteAllJob.h"
#include "ScopedSeam.h"
#include "TestEnvironment.h"
#include "CReaderLink.h"

#include <CLanguageHandler.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr double kScale = 0.1;
constexpr int kPort = 61;
constexpr int kEvents = 12;
constexpr int kSlots = 8;
constexpr int kWritten = 6;

enum class Transfer { ReadEvents, FetchAll, WriteAll, PlainRead, PlainWrite };

struct Fault {
    const char* name;
    int lateMs = 0;        // the reply to the fourth item this late (protocol time)
    int repeatGapMs = -1;  // every reply twice, the copy this much later
    int strayCopyMs = -1;  // only the reply to one item twice, the copy this much later
    bool loud = false;      // outside the fault model: the out-of-step text
    int strayItem = 5;     // that item (from 0)
    int items = 0;         // at least this many events, slots and entries
};

struct Case {
    Transfer transfer;
    Fault fault;
    int latencyMs;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const char* transfer[] = {"ReadEvents", "FetchAll", "WriteAll", "PlainRead", "PlainWrite"};
    return std::string(transfer[int(info.param.transfer)]) + "_" + info.param.fault.name + "_latency"
        + std::to_string(info.param.latencyMs);
}

// The start of the frame that asks for an item (from 0).
QByteArray ItemPrefix(Transfer transfer, int item)
{
    const char* framed[] = {"FFLE", "FFLT", "FFST"};
    if (transfer == Transfer::PlainRead || transfer == Transfer::PlainWrite)
        return QByteArray(transfer == Transfer::PlainRead ? "G" : "S")
            + QByteArray::number(item + 1, 16).toUpper().rightJustified(2, '0');
    return framed[int(transfer)] + QByteArray::number(item, 16).toUpper().rightJustified(4, '0');
}

QByteArray SlotNumber(int slot)
{
    return QByteArray::number(0x1A2B3C0000LL + slot * 17, 16).toUpper().rightJustified(10, '0');
}

// One link, one simulated reader (a Kite, a Wren for the plain list) and
// one database per case.
class ReplyFaults : public ::testing::TestWithParam<Case>
{
protected:
    // The exact cases run at the readers' own times: at a tenth of them a
    // busy machine's delays reach the late bound and the copy's gap. The
    // loud ones leave the line's model by far, at any scale.
    virtual double Scale() const { return GetParam().fault.loud ? kScale : 1.0; }

    void SetUp() override
    {
        const bool plain = GetParam().transfer == Transfer::PlainRead || GetParam().transfer == Transfer::PlainWrite;
        m_reader = std::make_unique<CSimulatedReader>(plain ? CSimulatedReader::Wren : CSimulatedReader::Kite, Scale());
        m_reader->RegisterAs(kPort);
        m_language = std::make_unique<CLanguageHandler>(0, TestEnvironment::NewFolder("lang"));
        const QString file = TestEnvironment::NewFolder("db") + "/events.mdb";
        CDatabase schema({CDatabase::Kind::Sqlite, file});
        QString error;
        ASSERT_TRUE(CFerrold_Schema::Prepare(schema, &error)) << qPrintable(error);
        QSqlQuery(schema.Connection()).exec("INSERT INTO tblLeser (ID_Leser, strBezeichnung, boolUpdateOK) "
                                            "VALUES (7, 'Door', 1)");
        m_db = std::make_unique<CFerrold_Handler>(m_language.get(), CDatabase::Source{CDatabase::Kind::Sqlite, file});
        m_link = std::make_unique<CReaderLink>(m_language.get(), nullptr, CLinkTiming::Scaled(Scale()));
        m_presenter.Set([this](const CUiMessage::Request& request) {
            m_boxes << request.text;
            return QMessageBox::Ok;
        });
        // How the line behaves is learnt on each opening: it is set before.
        if (m_withFaults) {
            const Case& c = GetParam();
            m_reader->SetLatency(c.latencyMs);
            if (c.fault.repeatGapMs >= 0)
                m_reader->SetRepeatReplies(c.fault.repeatGapMs);
        }
        ASSERT_EQ(m_link->Connect(kPort), CReaderLink::ConnectStarted);
        ASSERT_TRUE(Wait([this] { return m_link->IsPollingRunning(); }, 20000));
    }
    void TearDown() override
    {
        m_link->ClosePort();
    }

    static bool Wait(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1); // the worker and the simulator run meanwhile
        }
        return true;
    }

    // Runs the job to its end; the run's result.
    qint64 Run(const std::shared_ptr<CTransferJob>& job, int boundMs = 120000)
    {
        QObject owner;
        CTransferRun run(*m_link, nullptr, &owner);
        CTransferRun::Body body = CTransferJob::BodyFor(job, 0, nullptr);
        body.waitCursor = false;
        qint64 result = -1;
        body.work = [job, &result](CTransferRun& r, int* flags) { return result = job->Run(r, flags); };
        EXPECT_TRUE(run.Start(std::move(body)));
        EXPECT_TRUE(Wait([&run] { return !run.IsActive(); }, boundMs));
        return result;
    }

    std::shared_ptr<CReadEventsJob> EventsJob()
    {
        CReadEventsJob::Params params;
        params.readerId = 7;
        params.readerName = QStringLiteral("Door");
        params.readToPointer = true;
        params.database = m_db->GetDatabase();
        return std::make_shared<CReadEventsJob>(params, m_language.get());
    }

    std::shared_ptr<CWriteAllJob> WriteJob(int transponders)
    {
        CWriteAllJob::Params params;
        params.readerId = 7;
        for (int i = 0; i < transponders; ++i)
            params.transponders << QString::fromLatin1(SlotNumber(i));
        params.windows << "Z00007E30070016" << "Z00013E30070016";
        params.parameterData = CWriteAllJob::ParameterData("9C");
        params.modeData = CWriteAllJob::ModeData("12");
        params.database = m_db->GetDatabase();
        // The line is under test, not the data: the mark is cleared when
        // the stored rows stay as they are.
        params.sent = CReaderPayload::Read(params.database, params.readerId, CReaderPayload::Form::Framed);
        return std::make_shared<CWriteAllJob>(params, m_language.get());
    }

    std::shared_ptr<CPlainListJob> PlainJob(CPlainListJob::Kind kind, const QStringList& numbers)
    {
        CPlainListJob::Params params;
        params.kind = kind;
        params.numbers = numbers;
        return std::make_shared<CPlainListJob>(params, m_language.get());
    }

    QStringList StoredTransponders()
    {
        QStringList rows;
        QSqlQuery q(m_db->GetDatabase()->Connection());
        q.exec("SELECT strTranspondernummer, strUhrzeit FROM tblEvents ORDER BY ID_Events");
        while (q.next())
            rows << q.value(0).toString() + "|" + q.value(1).toString();
        return rows;
    }
    int UpdateMark()
    {
        QSqlQuery q(m_db->GetDatabase()->Connection());
        q.exec("SELECT boolUpdateOK FROM tblLeser WHERE ID_Leser = 7");
        return q.next() ? q.value(0).toInt() : -1;
    }

    bool m_withFaults = true;
    std::unique_ptr<CSimulatedReader> m_reader;
    std::unique_ptr<CLanguageHandler> m_language;
    std::unique_ptr<CFerrold_Handler> m_db;
    std::unique_ptr<CReaderLink> m_link;
    QStringList m_boxes;
    ScopedSeam<CUiMessage::Presenter> m_presenter{CUiMessage::PresenterSeam()};
};

TEST_P(ReplyFaults, EachTransferIsExactOrLoud)
{
    const Case& c = GetParam();
    const int events = std::max(kEvents, c.fault.items);
    const int slotCount = std::max(kSlots, c.fault.items);
    const int written = std::max(kWritten, c.fault.items - 2);
    // Distinct events: each one's place can be told from its content.
    QStringList expected;
    for (int i = 0; i < events; ++i) {
        CSimulatedReader::Event e;
        e.number = SlotNumber(i);
        e.hour = 8;
        e.minute = i;
        m_reader->AddEvent(e);
        expected << QString::fromLatin1(e.number) + QStringLiteral("|08%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    m_reader->SetTransponderCount(slotCount);
    for (int slot = 0; slot < slotCount; ++slot)
        m_reader->SetTransponder(slot, SlotNumber(slot));
    QStringList held;
    for (int slot = 0; slot < slotCount; ++slot) {
        m_reader->SetListEntry(slot + 1, SlotNumber(slot));
        held << QString::fromLatin1(SlotNumber(slot));
    }
    // The fourth item's reply late, the stray item's copied.
    if (c.fault.lateMs)
        m_reader->DelayReplyTo(ItemPrefix(c.transfer, 3), c.fault.lateMs);
    if (c.fault.strayCopyMs >= 0)
        m_reader->RepeatReplyTo(ItemPrefix(c.transfer, c.fault.strayItem), c.fault.strayCopyMs);
    // Loud: the one text, only where the row leaves the fault model, and
    // only what the line vouched for kept.
    const QString outOfStep = m_language->GetLangItem(CTransferRun::kOutOfStepText);
    bool wasLoud = false;
    const auto loud = [&] {
        if (m_boxes.isEmpty() || m_boxes.first() != outOfStep)
            return false;
        EXPECT_TRUE(c.fault.loud) << "out of step inside the fault model";
        EXPECT_EQ(m_boxes.size(), 1) << qPrintable(m_boxes.join('|'));
        return wasLoud = true;
    };
    const QString noAnswer = m_language->GetLangItem(CPlainListJob::kNoAnswerText);

    switch (c.transfer) {
    case Transfer::ReadEvents: {
        auto job = EventsJob();
        const qint64 stored = Run(job);
        if (loud()) {
            EXPECT_EQ(StoredTransponders(), expected.mid(0, int(stored)));
        } else {
            EXPECT_TRUE(m_boxes.isEmpty()) << qPrintable(m_boxes.join('|'));
            EXPECT_EQ(stored, events);
            EXPECT_EQ(StoredTransponders(), expected);
        }
        break;
    }
    case Transfer::FetchAll: {
        auto job = std::make_shared<CFetchAllJob>(m_language.get());
        const qint64 fetched = Run(job);
        if (loud()) {
            EXPECT_FALSE(job->Complete());
            break;
        }
        EXPECT_TRUE(m_boxes.isEmpty()) << qPrintable(m_boxes.join('|'));
        EXPECT_EQ(fetched, slotCount);
        ASSERT_TRUE(job->Complete());
        EXPECT_EQ(job->Fetched(), held);
        break;
    }
    case Transfer::WriteAll: {
        m_reader->SetTransponderCount(0);
        // A slot the reader refuses is reported as refused, whatever the
        // line does with the acknowledgements around it.
        m_reader->NakNextTo(ItemPrefix(c.transfer, written + 1), 20);
        auto job = WriteJob(written);
        const qint64 done = Run(job);
        if (loud()) {
            EXPECT_EQ(done, 0);
            EXPECT_FALSE(job->MarkCleared());
            EXPECT_EQ(UpdateMark(), 1);
            break;
        }
        EXPECT_TRUE(m_boxes.isEmpty()) << qPrintable(m_boxes.join('|'));
        EXPECT_EQ(done, written);
        EXPECT_EQ(m_reader->TransponderCount(), written);
        for (int slot = 0; slot < written; ++slot)
            EXPECT_EQ(m_reader->Transponder(slot), SlotNumber(slot)) << slot;
        EXPECT_EQ(m_reader->TimeWindows().size(), 2);
        EXPECT_EQ(m_reader->Parameter(), 0x9C);
        EXPECT_TRUE(job->MarkCleared());
        EXPECT_EQ(UpdateMark(), 0);

        // The refused slot: reported as refused, the mark kept, also when
        // the slot before it is acknowledged twice.
        m_boxes.clear();
        if (c.fault.strayCopyMs >= 0)
            m_reader->RepeatReplyTo(ItemPrefix(c.transfer, written), c.fault.strayCopyMs);
        QSqlQuery(m_db->GetDatabase()->Connection()).exec("UPDATE tblLeser SET boolUpdateOK = 1");
        auto refused = WriteJob(written + 2);
        EXPECT_EQ(Run(refused), 0);
        EXPECT_FALSE(refused->MarkCleared());
        EXPECT_EQ(UpdateMark(), 1);
        EXPECT_EQ(m_boxes.size(), 1);
        break;
    }
    case Transfer::PlainRead: {
        auto job = PlainJob(CPlainListJob::Kind::Read, {});
        Run(job);
        if (c.fault.lateMs && m_boxes == QStringList{noAnswer}) {
            // An entry is asked for once: one whose answer is later than
            // its window ends the read, keeping the entries before it.
            EXPECT_EQ(job->GetEnd(), CPlainListJob::End::NoAnswer);
            EXPECT_EQ(job->Entries(), held.mid(0, 3));
        } else if (loud()) {
            EXPECT_EQ(job->GetEnd(), CPlainListJob::End::OutOfStep);
            EXPECT_EQ(job->Entries(), held.mid(0, job->Entries().size()));
        } else {
            EXPECT_TRUE(m_boxes.isEmpty()) << qPrintable(m_boxes.join('|'));
            EXPECT_EQ(job->GetEnd(), CPlainListJob::End::Done);
            EXPECT_EQ(job->Entries(), held);
        }
        break;
    }
    case Transfer::PlainWrite: {
        m_reader->SetListLength(1);
        auto job = PlainJob(CPlainListJob::Kind::Write, held.mid(0, written));
        Run(job);
        // The list dialog records nothing of a run that is not Done.
        if (loud()) {
            EXPECT_EQ(job->GetEnd(), CPlainListJob::End::OutOfStep);
            break;
        }
        EXPECT_TRUE(m_boxes.isEmpty()) << qPrintable(m_boxes.join('|'));
        EXPECT_EQ(job->GetEnd(), CPlainListJob::End::Done);
        EXPECT_EQ(m_reader->ListLength(), written + 1);
        for (int i = 1; i <= written; ++i)
            EXPECT_EQ(m_reader->ListEntry(i), SlotNumber(i - 1)) << i;

        // An entry refused twice: reported as not acknowledged (or loud),
        // also when the entry before it is acknowledged twice.
        m_reader->NakNextTo(ItemPrefix(c.transfer, 6), 2);
        if (c.fault.strayCopyMs >= 0)
            m_reader->RepeatReplyTo(ItemPrefix(c.transfer, 5), c.fault.strayCopyMs);
        auto refused = PlainJob(CPlainListJob::Kind::Write, held);
        Run(refused);
        if (!loud()) {
            EXPECT_EQ(refused->GetEnd(), CPlainListJob::End::NoAnswer);
            EXPECT_EQ(m_boxes, QStringList{noAnswer});
        }
        break;
    }
    }
    EXPECT_EQ(wasLoud, c.fault.loud);
}

std::vector<Case> AllCases()
{
    // Exact: a repeating line whose fourth reply comes late (a try lost,
    // its answer in order before the retry's). Loud: one copy on a line not
    // known to repeat, which shifts the replies after it.
    const Fault exact{"twice300Late2500", 2500, 300};
    const Fault loud{"strayCopy5", 0, -1, 5, true};
    std::vector<Case> cases;
    for (Transfer t : {Transfer::ReadEvents, Transfer::FetchAll, Transfer::WriteAll, Transfer::PlainRead,
                       Transfer::PlainWrite}) {
        cases.push_back(Case{t, exact, 20});
        cases.push_back(Case{t, loud, 0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lines, ReplyFaults, ::testing::ValuesIn(AllCases()), CaseName);

// A line that goes dead in the middle of a transfer: the failure comes
// within 8 s (real time: this is the behaviour under test), nothing is half
// taken over, and the reader's mark stays where nothing was written.
class DeadLine : public ReplyFaults
{
protected:
    double Scale() const override { return 1.0; } // the defaults' own times
};

TEST_P(DeadLine, EndsTheTransferThroughItsFailure)
{
    const Transfer transfer = GetParam().transfer;
    for (int i = 0; i < kEvents; ++i)
        m_reader->AddEvent(CSimulatedReader::Event());
    m_reader->SetTransponderCount(kSlots);
    for (int slot = 0; slot < kSlots; ++slot)
        m_reader->SetTransponder(slot, SlotNumber(slot));
    m_reader->SetTransponderCount(kSlots);
    m_reader->DropLineAfter(4);
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<CTransferJob> job;
    if (transfer == Transfer::ReadEvents)
        job = EventsJob();
    else if (transfer == Transfer::FetchAll)
        job = std::make_shared<CFetchAllJob>(m_language.get());
    else
        job = WriteJob(6);
    Run(job, 30000);
    // Generous for a busy machine, still far below the tries' own time.
    EXPECT_LT(clock.elapsed(), 8000);
    // The port hung up: the line is lost, whose own message (the tree's,
    // not here) names the cause; the transfer adds no box of its own.
    EXPECT_TRUE(m_link->IsLineLost());
    EXPECT_TRUE(m_boxes.isEmpty()) << qPrintable(m_boxes.join('|'));
    if (transfer == Transfer::FetchAll) {
        EXPECT_FALSE(std::static_pointer_cast<CFetchAllJob>(job)->Complete());
    } else if (transfer == Transfer::WriteAll) {
        EXPECT_EQ(UpdateMark(), 1);
    } else {
        EXPECT_LE(StoredTransponders().size(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, DeadLine,
                         ::testing::Values(Case{Transfer::ReadEvents, {"dead"}, 2}, Case{Transfer::FetchAll, {"dead"}, 2},
                                           Case{Transfer::WriteAll, {"dead"}, 2}),
                         CaseName);

} // namespace
