// The reader link through the main window, end to end against a simulated
// reader of every model: connecting from the port dialog, the status panes,
// presented tags in the information label, the reader view's identify
// request, and every way a connection fails or ends.

#include "ReaderLinkWindowFixture.h"

#include "CDataProgressDlg.h"
#include "CFerrold_Handler.h"
#include "CLeserDlg.h"
#include "CQuandorApp.h"
#include "CtblLeser.h"
#include "CTransponderDlg.h"

#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <sys/resource.h>

namespace {

using Model = CSimulatedReader::Model;

struct ModelCase {
    Model model;
    int readerType;
    unsigned int modelText;
    bool plain;
};

std::ostream& operator<<(std::ostream& out, const ModelCase& c)
{
    return out << CSimulatedReader::ModelName(c.model).toStdString();
}

class EveryModel : public ReaderLinkWindow, public ::testing::WithParamInterface<ModelCase>
{
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The name the reader with this identification is stored under; empty
// while none is.
QString StoredReaderName(const QString& identification)
{
    CtblLeser* readers = CQuandorApp::Instance()->GetDBHandler()->Get_Ptr_To_tblLeser();
    for (int i = 0; i < readers->GetAnz_Leser(); ++i) {
        if (!identification.isEmpty() && readers->Get_Leser(i)->Seriennummer == identification)
            return readers->Get_Leser(i)->Bezeichnung;
    }
    return {};
}

// Lets the program run as it does for a user: only its event loop, no
// test polling in between.
void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST_P(EveryModel, ConnectsFromThePortDialogAndShowsPresentedTags)
{
    const ModelCase& c = GetParam();
    const QString model = CSimulatedReader::ModelName(c.model);
    StartReader(c.model);
    const QByteArray master = "0A1B2C3D4E"; // the simulated Wren's master
    if (c.model == CSimulatedReader::Wren)
        reader->SetMaster(master);

    StartAndConnect(c.model == CSimulatedReader::Kite ? QStringLiteral("choose-com-port-at-start") : QString());
    EXPECT_EQ(m_dialogs, QStringList({"169"}));
    EXPECT_EQ(CReaderLink::StoredComPort(), quint32(kPort));
    ASSERT_TRUE(Tree()->GetSearchProgress() != nullptr || Tree()->IsPollingRunning());
    ASSERT_TRUE(WaitOnline(c.plain ? kPlainSearchMs : kFramedSearchMs));
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));

    EXPECT_EQ(Tree()->LinkStatus().readerType, c.readerType);
    EXPECT_EQ(Pane(CMainFrame::ID_INDICATOR_CONNECTION), Text(109) + QStringLiteral("COM%1").arg(kPort));
    EXPECT_TRUE(Frame()->Action(CMainFrame::ID_ONLINE)->isChecked());
    EXPECT_FALSE(Frame()->Action(CMainFrame::ID_OFFLINE)->isChecked());

    // The reader view is asked once to identify the reader.
    ASSERT_TRUE(WaitUntil([this] {
        auto* view = qobject_cast<CLeserDlg*>(Frame()->GetRightPane());
        return identify.count > 0 && view && view->m_nIdentifyCount > 0;
    }));
    EXPECT_EQ(identify.receiver, QStringLiteral("CLeserDlg"));
    EXPECT_EQ(qobject_cast<CLeserDlg*>(Frame()->GetRightPane())->m_nIdentifyCount, 1);
    EXPECT_FALSE(Tree()->m_bIdentifyRequest);

    // The pane names the model, and the reader once the view has
    // identified it: a framed reader by the name it is stored under, a
    // plain reader, which cannot tell who it is, never.
    const QString prefix = Text(110) + Text(c.modelText) + Text(216);
    EXPECT_TRUE(WaitUntil([&] {
        const QString name = c.plain ? QStringLiteral("---") : StoredReaderName(Tree()->LinkStatus().identification);
        return !name.isEmpty() && Pane(CMainFrame::ID_INDICATOR_READER) == prefix + name;
    })) << qPrintable(Pane(CMainFrame::ID_INDICATOR_READER));

    // A presented tag shows for 1500 ms; the Wren's own master is marked.
    const QByteArray tag = c.model == CSimulatedReader::Wren ? master : QByteArray("00A1B2C3D4");
    const QString shown = Text(201) + tag + (c.model == CSimulatedReader::Wren ? " ==> MASTER" : "");
    reader->PresentTag(tag);
    ASSERT_TRUE(WaitUntil([&] { return Label() == shown; }, 3000)) << qPrintable(Label());
    QElapsedTimer shownFor;
    shownFor.start();
    if (c.model == CSimulatedReader::Kite || c.model == CSimulatedReader::Wren) {
        Frame()->show();
        Screenshot(*Frame(), QStringLiteral("main-window-online-") + model.toLower());
    }
    ASSERT_TRUE(WaitUntil([&] { return Label() == Text(201); }, 3000));
    EXPECT_GE(shownFor.elapsed(), 1400);
    EXPECT_LE(shownFor.elapsed(), 5000); // late only on a busy machine

    // The link polls on after the tag was shown; another tag is no master.
    reader->PresentTag("FEDCBA9876");
    ASSERT_TRUE(WaitUntil([&] { return Label() == Text(201) + "FEDCBA9876"; }, 3000)) << qPrintable(Label());
    EXPECT_EQ(identify.count, 1);
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModel,
                         ::testing::Values(ModelCase{CSimulatedReader::Kite, 1, 112, false},
                                           ModelCase{CSimulatedReader::Heron, 2, 113, false},
                                           ModelCase{CSimulatedReader::Egret, 4, 237, false},
                                           ModelCase{CSimulatedReader::Wren, 0, 111, true},
                                           ModelCase{CSimulatedReader::Tern, 3, 225, true}),
                         [](const auto& info) { return CSimulatedReader::ModelName(info.param.model).toStdString(); });

TEST_F(ReaderLinkWindow, OfflineAndOnlineAgainAsksForOneIdentificationPerConnection)
{
    StartReader(CSimulatedReader::Heron);
    StartAndConnect();
    ASSERT_TRUE(WaitOnline(kFramedSearchMs));
    ASSERT_TRUE(WaitUntil([this] { return identify.count == 1; }, 1000));

    Frame()->Action(CMainFrame::ID_OFFLINE)->trigger();
    ExpectOffline();
    ExpectLineQuiet(700);

    Frame()->Action(CMainFrame::ID_ONLINE)->trigger();
    ASSERT_TRUE(WaitOnline(kFramedSearchMs));
    ASSERT_TRUE(WaitUntil([this] { return identify.count == 2; }));
    ASSERT_TRUE(WaitPolls());
    EXPECT_EQ(identify.count, 2);
    EXPECT_EQ(qobject_cast<CLeserDlg*>(Frame()->GetRightPane())->m_nIdentifyCount, 2);
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
}

TEST_F(ReaderLinkWindow, CommandsThatReplaceTheDatabaseWaitForARunningTransfer)
{
    StartReader(CSimulatedReader::Kite);
    StartAndConnect();
    ASSERT_TRUE(WaitOnline(kFramedSearchMs));
    m_messages.clear();
    const CLinkLease lease = Frame()->GetLeftTreeView()->Link().TakeLink();
    ASSERT_TRUE(lease.IsGranted());
    for (int id : {CMainFrame::ID_CSV_IMPORT, CMainFrame::ID_DATABASE_RESTORE, CMainFrame::ID_DELETE_ALL_ENTRIES})
        Frame()->OnCommand(id);
    // Each refused with the one message; none asked its own first question.
    EXPECT_EQ(m_messages, QStringList(3, Language()->GetLangItem(CMainFrame::kTransferRunsText)));
    Frame()->GetLeftTreeView()->Link().ReleaseLink(lease);
}

TEST_F(ReaderLinkWindow, TheComPortCommandConnectsOnTheChosenPort)
{
    StartReader(CSimulatedReader::Egret);
    Start(); // the port dialog at start is closed unanswered: nothing opens
    EXPECT_EQ(m_dialogs, QStringList({"169"}));
    // Nothing may open: no event to wait for, the program runs a while.
    QTest::qWait(200);
    EXPECT_FALSE(Tree()->IsPortOpen());
    EXPECT_EQ(reader->BytesReceived(), 0);

    AnswerPortDialogWithConnectNow();
    Frame()->Action(CMainFrame::ID_COM_PORT)->trigger();
    EXPECT_EQ(m_dialogs, QStringList({"169", "169"}));
    ASSERT_TRUE(WaitOnline(kFramedSearchMs));
    EXPECT_EQ(Tree()->LinkStatus().connectedPort, kPort);
    EXPECT_EQ(Tree()->ChosenPort(), unsigned(kPort));
}

TEST_F(ReaderLinkWindow, ATagGoesToTheTransponderViewWhenItIsShown)
{
    StartReader(CSimulatedReader::Kite);
    StartAndConnect();
    ASSERT_TRUE(WaitOnline(kFramedSearchMs));
    Tree()->setCurrentItem(Tree()->Node(CLeftTreeView::TranspondersNode));
    ASSERT_TRUE(WaitUntil([this] { return qobject_cast<CTransponderDlg*>(Frame()->GetRightPane()) != nullptr; }, 1000));
    reader->PresentTag("1122334455");
    ASSERT_TRUE(WaitUntil(
        [this] { return qobject_cast<CTransponderDlg*>(Frame()->GetRightPane())->m_strLastReceived == "1122334455"; },
        3000));
}

// --- Failures: the user is told with the texts of the search, and the
// program is offline afterwards.

struct WindowFailure {
    const char* name;
    Model model;
    std::function<void(CSimulatedReader&)> prepare; // before the search starts: a busy machine may start it late
    QList<int> texts;
    int timeoutMs;
    QByteArray retried = {}; // frames that start so are sent `tries` times
    int tries = -1;     // -1: not counted
    bool portRefuses = false; // the tree's OpenPort refuses every opening
};

void PrintTo(const WindowFailure& c, std::ostream* os) { *os << c.name; }

class FailingSearch : public ReaderLinkWindow, public ::testing::WithParamInterface<WindowFailure>
{
};

TEST_P(FailingSearch, TellsTheUserAndStaysOffline)
{
    const WindowFailure& c = GetParam();
    ScopedSeam<CReaderLink::PortOpener> port(CLeftTreeView::PortOpenerSeam());
    if (c.portRefuses)
        port.Set([](const QString&, quint8) { return 0; });
    StartReader(c.model);
    c.prepare(*reader);
    const QByteArray identification = reader->Identification();
    StartAndConnect();
    ASSERT_TRUE(WaitUntil([&] { return m_messages.size() >= c.texts.size(); }, c.timeoutMs));
    EXPECT_EQ(m_messages, Texts(c.texts));
    EXPECT_EQ(reader->Identification(), identification);
    if (c.tries >= 0) {
        EXPECT_EQ(reader->Count(c.retried), c.tries);
    }
    ExpectOffline();
    // No identification may follow: no event to wait for, the program runs a while.
    QTest::qWait(200);
    EXPECT_EQ(identify.count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FailingSearch,
    ::testing::Values(
        WindowFailure{"NoReaderAnswers", CSimulatedReader::Kite, [](CSimulatedReader& r) { r.SetSilent(true); }, {107},
                      ReaderLinkWindow::kPlainSearchMs},
        // The identity's checksum is never tested; the four logins' are.
        WindowFailure{"LoginWithBadChecksums", CSimulatedReader::Egret,
                      [](CSimulatedReader& r) { r.CorruptNextChecksums(5); }, {108, 107},
                      ReaderLinkWindow::kFramedSearchMs + 5000},
        WindowFailure{"RefusedIdentificationWrite", CSimulatedReader::Kite,
                      [](CSimulatedReader& r) {
                          r.SetIdentification("FFFFFFFFFFFFFFFFFFFF");
                          r.NakNext('S', 4);
                      },
                      {106, 107}, ReaderLinkWindow::kFramedSearchMs},
        WindowFailure{"RefusedClock", CSimulatedReader::Heron, [](CSimulatedReader& r) { r.NakNext('S', 4); },
                      {106, 107}, ReaderLinkWindow::kFramedSearchMs, "FFSU0000", 4},
        // The search opens the port through the tree: nothing reaches the reader.
        WindowFailure{"ThePortRefusesOpening", CSimulatedReader::Kite, [](CSimulatedReader&) {}, {445, 107},
                      ReaderLinkWindow::kFramedSearchMs, "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderLinkWindow, AReaderThatFallsSilentIsReportedLost)
{
    StartReader(CSimulatedReader::Kite);
    StartAndConnect();
    ASSERT_TRUE(WaitOnline(kFramedSearchMs));
    // The reader view has registered the reader before it falls silent.
    ASSERT_TRUE(WaitUntil([this] { return identify.count > 0; }, 1000));
    QElapsedTimer silent;
    silent.start();
    reader->SetSilent(true);
    ASSERT_TRUE(WaitUntil([this] { return !m_messages.isEmpty(); }, 12000));
    // 500 reads of 10 ms (at this test's time scale) without a complete answer.
    EXPECT_GE(silent.elapsed(), Ms(4500));
    EXPECT_EQ(m_messages, QStringList({Text(114) + Text(14)}));
    ExpectOffline();
    ExpectLineQuiet(700);
}

TEST_F(ReaderLinkWindow, OfflineDuringTheSearchStopsIt)
{
    StartReader(CSimulatedReader::Wren); // silent at 57200: the search lingers
    StartAndConnect();
    ASSERT_NE(Tree()->GetSearchProgress(), nullptr);
    ASSERT_TRUE(WaitUntil([this] { return reader->Log().size() >= 2; }, 6000));
    // The progress window tells which port is searched.
    CDataProgressDlg* progress = Tree()->GetSearchProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->GetTextControl()->text().contains(QStringLiteral("COM%1").arg(kPort)));
    EXPECT_EQ(progress->GetProgressCtrl()->maximum(), 1);
    Screenshot(*progress, QStringLiteral("search-progress"));
    // A language switch meanwhile relabels it.
    Frame()->OnCommand(CMainFrame::ID_LANGUAGE_ENGLISH);
    EXPECT_EQ(progress->windowTitle(), Text(115));
    EXPECT_EQ(progress->GetTextControl()->text(),
              "\n" + Language()->GetLangItem(103, kPort) + "\n" + Text(104));
    Frame()->OnCommand(CMainFrame::ID_LANGUAGE_GERMAN);
    EXPECT_EQ(progress->windowTitle(), Text(115));
    QElapsedTimer closing;
    closing.start();
    Frame()->Action(CMainFrame::ID_OFFLINE)->trigger();
    EXPECT_LT(closing.elapsed(), 1000);
    ExpectOffline();
    ExpectLineQuiet(2500);
    // A stopped search tells the user nothing and asks for no identification.
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    EXPECT_EQ(identify.count, 0);
}

TEST_F(ReaderLinkWindow, TwoOnlineCommandsAtOnceStartOneSearch)
{
    StartReader(CSimulatedReader::Kite);
    reader->DelayReplyTo("FFHD4", 500);
    Start();
    ChoosePort(kPort);
    Frame()->Action(CMainFrame::ID_ONLINE)->trigger();
    Frame()->Action(CMainFrame::ID_ONLINE)->trigger();
    EXPECT_EQ(Frame()->findChildren<CDataProgressDlg*>().size(), 1);
    // A caller that connects during the search is not told "connected".
    CReaderLink::ConnectResult why = CReaderLink::ConnectStarted;
    EXPECT_EQ(Tree()->Connect(&why), 0);
    EXPECT_EQ(why, CReaderLink::ConnectSearching);
    ASSERT_TRUE(WaitOnline(kFramedSearchMs));
    // Online while online changes nothing either.
    EXPECT_EQ(Tree()->Connect(&why), 1);
    EXPECT_EQ(why, CReaderLink::ConnectOnline);
    ASSERT_TRUE(WaitPolls());
    EXPECT_EQ(reader->Count("FFHD4"), 1);
    // The search's login and the reader view's identification.
    EXPECT_EQ(reader->Count("FFLS0000"), 2);
    EXPECT_EQ(identify.count, 1);
    EXPECT_TRUE(Frame()->findChildren<CDataProgressDlg*>().isEmpty());
}

TEST_F(ReaderLinkWindow, ExitDuringTheSearchEndsAtOnce)
{
    StartReader(CSimulatedReader::Tern);
    StartAndConnect();
    ASSERT_TRUE(WaitUntil([this] { return reader->Log().size() >= 1; }, 3000));
    QElapsedTimer closing;
    closing.start();
    m_app->ExitInstance();
    EXPECT_LT(closing.elapsed(), 1500);
    ExpectLineQuiet(2500);
}

TEST_F(ReaderLinkWindow, ExitWhilePollingWithATagOnItsWayEndsAtOnce)
{
    StartReader(CSimulatedReader::Egret);
    StartAndConnect();
    ASSERT_TRUE(WaitOnline(kFramedSearchMs));
    const int polled = reader->Count("FFCT23");
    reader->PresentTag("0102030405");
    // The tag is read, its hand-over to the window still waiting.
    ASSERT_TRUE(reader->WaitHeard("FFCT23", 3000, polled + 1));
    QTest::qSleep(50);
    QElapsedTimer closing;
    closing.start();
    m_app->ExitInstance();
    EXPECT_LT(closing.elapsed(), 1500);
    ExpectLineQuiet(1200);
}

// While online and idle the program waits; it does not spin. Measured over
// the whole process (event loop, polling thread, simulated reader).
class IdleModel : public ReaderLinkWindow, public ::testing::WithParamInterface<Model>
{
};

TEST_P(IdleModel, OnlineAndIdleUsesAlmostNoProcessor)
{
    StartReader(GetParam());
    StartAndConnect();
    ASSERT_TRUE(WaitOnline(kPlainSearchMs));
    // The start's own work (identification, first polls) ends before the processor is measured.
    QTest::qWait(600);
    const int measureMs = 5000;
    const double before = CpuSeconds();
    RunEventLoop(measureMs);
    const double share = (CpuSeconds() - before) / (measureMs / 1000.0);
    std::printf("Online and idle (%s): %.2f %% of one core\n", qPrintable(CSimulatedReader::ModelName(GetParam())),
                share * 100.0);
    RecordProperty("cpu_percent", QString::number(share * 100.0, 'f', 2).toStdString());
    // A plain reader is listened to in 10 ms reads, a hundred wake-ups a
    // second; on a loaded machine, and many times more under the sanitizers,
    // each costs more (5.9 % was seen under AddressSanitizer at load 50). A
    // spinning loop takes the whole core, so a quarter of one still tells
    // waiting from spinning without failing on a busy machine.
    EXPECT_LT(share, 0.25);
    EXPECT_TRUE(Tree()->IsPollingRunning());
}

INSTANTIATE_TEST_SUITE_P(Models, IdleModel, ::testing::Values(CSimulatedReader::Kite, CSimulatedReader::Wren),
                         [](const auto& info) { return CSimulatedReader::ModelName(info.param).toStdString(); });

} // namespace
