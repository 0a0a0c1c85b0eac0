// The plain reader's list dialog end to end against a simulated Wren and
// Tern on a pseudo-terminal: reading the reader's list, composing, sending
// with its faults, and what the database records.

#include "PlainReaderFixture.h"
#include "CAppContext.h"
#include "CReaderLink.h"
#include "CDataProgressDlg.h"
#include "CTransferRun.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class SendWrenList : public PlainReader
{
protected:
    void SeedTransponders()
    {
        Sql({"INSERT INTO tblPerson (ID_Person, strName) VALUES (1,'Person_1A2B'),(2,'Person_1A2B')",
             "INSERT INTO tblTransponder (ID_Transponder, strTransponderNummer, Person_ID, Zeitfenster_ID,"
             " strLeser_IDS, boolUpdateOK) VALUES"
             " (11,'AAAAAAAAA1',1,5,'3',0), (12,'AAAAAAAAA2',2,5,'7;3',0), (13,'AAAAAAAAA3',0,1,'3;7',1),"
             " (14,'AAAAAAAAA4',0,1,'3',0), (15,'BBBBBBBBB5',0,1,'7',0)"});
    }
    // The seeded database beside a simulated Wren holding a master.
    void StartWithAWren()
    {
        SeedReaders();
        SeedTransponders();
        ConnectPlain(CSimulatedReader::Wren);
        reader->SetMaster("0123456789");
    }
    // The same Wren holding three entries, one of them unknown to the database.
    void StartWithAWrenList()
    {
        StartWithAWren();
        reader->SetListEntry(1, "AAAAAAAAA1");
        reader->SetListEntry(2, "CCCCCCCCC6");
        reader->SetListEntry(3, "AAAAAAAAA3");
    }
    std::unique_ptr<CSendWrenDlg> Open(int mode, qint32 readerId)
    {
        return std::make_unique<CSendWrenDlg>(Language(), m_app->GetDBHandler(), View(), mode, readerId, Frame());
    }
    // The Wren's list dialog on an unmarked reader, the database's whole
    // list chosen to send; what is stored before goes to *stored.
    std::unique_ptr<CSendWrenDlg> OpenUnmarkedWithAllChosen(int mode, std::vector<StoredTransponder>* stored)
    {
        StartWithAWrenList();
        Sql({"UPDATE tblLeser SET boolUpdateOK = 0"});
        m_app->GetDBHandler()->Get_Ptr_To_tblLeser()->_Requery();
        *stored = Transponders();
        auto dialog = Open(mode, 3);
        SelectAll(dialog->DatabaseList());
        dialog->OnMoveRight();
        return dialog;
    }
    // The list dialog read the reader once it was shown.
    bool WaitRead(CSendWrenDlg& dialog)
    {
        return WaitUntil([&] { return dialog.Status()->text() == Text(182) || !m_messages.isEmpty(); }, 8000);
    }
};

TEST_F(SendWrenList, WriteAllComposesSendsAndRecordsTheWrenList)
{
    StartWithAWrenList();
    reader->ClearLog();

    // Write all on the Wren's row opens the dialog in write mode.
    bool driven = false;
    drive = [&](QDialog& shown) {
        driven = true;
        auto& dialog = static_cast<CSendWrenDlg&>(shown);
        EXPECT_EQ(dialog.windowTitle(), Text(177));
        ASSERT_TRUE(WaitRead(dialog));
        EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
        EXPECT_EQ(Heard(), (QList<QByteArray>{"Y", "G01", "G02", "G03"}));
        // The reader's entries by name where the database knows a person.
        EXPECT_EQ(CSendWrenDlg::Texts(dialog.ReaderList()), (QStringList{"AAAAAAAAA3", "CCCCCCCCC6", "Person_1A2B"}));
        EXPECT_EQ(CSendWrenDlg::Texts(dialog.DatabaseList()),
                  (QStringList{"AAAAAAAAA3", "AAAAAAAAA4", "Person_1A2B", "Person_1A2B"}));
        SelectAll(dialog.DatabaseList());
        dialog.OnMoveRight();
        SelectAll(dialog.ReaderList());
        dialog.OnMoveLeft();
        SelectNumber(dialog.SendList(), "AAAAAAAAA4");
        dialog.OnRemoveSelected();
        ASSERT_EQ(CSendWrenDlg::Numbers(dialog.SendList()),
                  (QStringList{"AAAAAAAAA3", "CCCCCCCCC6", "AAAAAAAAA1", "AAAAAAAAA2"}));
        QDir().mkpath(kShots);
        dialog.grab().save(kShots + "send-wren-composed-de.png");
        reader->ClearLog();
        QTest::mouseClick(dialog.SendButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.Status()->text(), Text(173));
    };
    Click(RowOf("Wren3"));
    RightClick(RowOf("Wren3"));
    ASSERT_TRUE(m_menu.size() >= 7u);
    EXPECT_TRUE(m_menu[6].enabled);
    m_menuChoice = CLeserDlg::ID_WRITE_ALL_DATA;
    RightClick(RowOf("Wren3"));
    ASSERT_TRUE(WaitUntil([&] { return driven; }, 2000));
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    EXPECT_EQ(m_notices, QStringList{Text(173)});

    // Byte-exact, in the list's order; "2" is master active, reading head.
    EXPECT_EQ(Heard(), (QList<QByteArray>{"Z05", "S01AAAAAAAAA3", "S02CCCCCCCCC6", "S03AAAAAAAAA1",
                                          "S04AAAAAAAAA2", "J1", "K0", "D105"}));
    EXPECT_EQ(reader->ListLength(), 5);
    EXPECT_EQ(reader->ListEntry(0), "0123456789");
    EXPECT_EQ(reader->ListEntry(4), "AAAAAAAAA2");
    EXPECT_TRUE(reader->MasterActive());
    EXPECT_FALSE(reader->Standalone());
    EXPECT_EQ(reader->SwitchTime(), 5);

    EXPECT_EQ(TransponderOf("AAAAAAAAA1").readers, "3");
    EXPECT_EQ(TransponderOf("AAAAAAAAA2").readers, "7;3");
    EXPECT_EQ(TransponderOf("AAAAAAAAA3").readers, "3;7");
    EXPECT_EQ(TransponderOf("AAAAAAAAA4").readers, "");
    EXPECT_EQ(TransponderOf("BBBBBBBBB5").readers, "7");
    const StoredTransponder added = TransponderOf("CCCCCCCCC6");
    EXPECT_EQ(added, (StoredTransponder{added.id, "CCCCCCCCC6", 0, 1, "3", 0}));
    EXPECT_EQ(ReaderRow(3).updateOK, 0);
    ExpectCachesEqualDatabase();

    // Read back, the reader holds what was composed.
    auto again = Open(CSendWrenDlg::FetchMode, 3);
    again->OnReadReaderList();
    QStringList readBack = CSendWrenDlg::Numbers(again->ReaderList());
    readBack.sort();
    EXPECT_EQ(readBack, (QStringList{"AAAAAAAAA1", "AAAAAAAAA2", "AAAAAAAAA3", "CCCCCCCCC6"}));
}

TEST_F(SendWrenList, ARefusingOrSilentWrenRecordsNothingItDidNotConfirm)
{
    StartWithAWren();
    auto dialog = Open(CSendWrenDlg::WriteMode, 3);
    SelectAll(dialog->DatabaseList());
    dialog->OnMoveRight();
    ASSERT_EQ(dialog->SendList()->topLevelItemCount(), 4);

    // One refused entry is sent again 200 ms later, and the send goes on.
    reader->ClearLog();
    reader->NakNextTo("S02", 1);
    dialog->OnSend();
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    QList<CSimulatedReader::Frame> log = reader->Log();
    QList<qint64> s02;
    for (const auto& frame : log) {
        if (frame.body.startsWith("S02"))
            s02 << frame.atMs;
    }
    ASSERT_EQ(s02.size(), 2);
    EXPECT_GE(s02[1] - s02[0], 200);
    EXPECT_EQ(reader->Count("S05"), 0);
    EXPECT_EQ(TransponderOf("BBBBBBBBB5").readers, "7");

    struct Fault {
        const char* what;
        std::function<void()> inject;
        QList<QByteArray> heard; // the frames after the fault's own
        QString status;
    };
    const std::vector<Fault> faults = {
        {"length refused", [&] { reader->NakNext('Z', 1); }, {"Z04"}, Text(141)},
        {"entry refused twice", [&] { reader->NakNextTo("S03", 2); }, {"Z04", "S01", "S02", "S03", "S03"}, Text(141)},
        {"master setting refused", [&] { reader->NakNext('J', 1); }, {"Z04", "S01", "S02", "S03", "J1"}, Text(141)},
        {"mode refused", [&] { reader->NakNext('K', 1); }, {"Z04", "S01", "S02", "S03", "J1", "K0"}, Text(141)},
    };
    // Each failure is shown and leaves the database as it was: the list is
    // changed first, so a success would withdraw AAAAAAAAA4.
    Sql({"UPDATE tblTransponder SET strLeser_IDS = '3' WHERE ID_Transponder = 15"});
    m_app->GetDBHandler()->Get_Ptr_To_tblTransponder()->_Requery();
    SelectNumber(dialog->SendList(), "AAAAAAAAA4");
    dialog->OnRemoveSelected();
    const std::vector<StoredTransponder> stored = Transponders();
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        m_messages.clear();
        m_notices.clear();
        reader->ClearLog();
        fault.inject();
        dialog->OnSend();
        EXPECT_EQ(m_messages, QStringList{Text(141)});
        EXPECT_TRUE(m_notices.isEmpty());
        QList<QByteArray> heard;
        for (const QByteArray& body : Heard())
            heard << (body.startsWith('S') ? body.left(3) : body);
        EXPECT_EQ(heard, fault.heard);
        EXPECT_EQ(dialog->Status()->text(), fault.status);
        EXPECT_EQ(Transponders(), stored);
        ExpectCachesEqualDatabase();
    }

    // 49 entries go; 50 are refused before a frame.
    for (int count : {50, 49}) {
        SCOPED_TRACE(count);
        auto many = Open(CSendWrenDlg::WriteMode, 3);
        for (int i = 0; i < count; ++i) {
            auto* item = new QTreeWidgetItem;
            const QString number = QStringLiteral("D%1").arg(i, 9, 10, QLatin1Char('0'));
            many->ReaderList()->addTopLevelItem(item);
            item->setText(0, number);
            item->setData(0, CSendWrenDlg::kNumberRole, number);
        }
        SelectAll(many->ReaderList());
        many->OnMoveLeft();
        m_messages.clear();
        reader->ClearLog();
        many->OnSend();
        if (count == 50) {
            EXPECT_EQ(m_messages, QStringList{Text(213)});
            EXPECT_TRUE(Heard().isEmpty());
        } else {
            EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
            EXPECT_EQ(Heard().first(), "Z32");
            EXPECT_EQ(reader->ListLength(), 50);
        }
    }

    // The line drops part-way: nothing is recorded, and the one box names
    // the lost link, not the reader's answers.
    const std::vector<StoredTransponder> beforeDrop = Transponders();
    m_messages.clear();
    std::thread unplug([this] {
        reader->WaitFor([](const QList<CSimulatedReader::Frame>& frames) {
            for (const auto& f : frames) {
                if (f.body.startsWith("S02"))
                    return true;
            }
            return false;
        }, 5000);
        reader->DropLine();
    });
    reader->ClearLog();
    dialog->OnSend();
    unplug.join();
    ASSERT_TRUE(WaitUntil([this] { return !m_messages.isEmpty(); }, 6000));
    ASSERT_EQ(m_messages.size(), 1) << qPrintable(m_messages.join('|'));
    EXPECT_TRUE(m_messages.first().startsWith(Text(114))) << qPrintable(m_messages.first());
    EXPECT_EQ(Transponders(), beforeDrop);
}

// A database that refuses the list: the run ends on the refusal, never on "done".
TEST_F(SendWrenList, ARefusedStoreEndsWithItsFailureText)
{
    StartWithAWren();
    auto dialog = Open(CSendWrenDlg::FetchMode, 3);
    SelectAll(dialog->DatabaseList());
    dialog->OnMoveRight();
    SelectNumber(dialog->SendList(), "AAAAAAAAA4");
    dialog->OnRemoveSelected();
    const std::vector<StoredTransponder> stored = Transponders();
    Sql({"CREATE TRIGGER refuse BEFORE UPDATE ON tblTransponder BEGIN SELECT RAISE(ABORT, 'Liste gesperrt'); END"});
    m_messages.clear();
    dialog->OnSend();
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.front().contains("Liste gesperrt")) << qPrintable(m_messages.front());
    EXPECT_TRUE(m_notices.isEmpty());
    EXPECT_EQ(dialog->Status()->text(), Text(321));
    EXPECT_EQ(Transponders(), stored);
    ExpectCachesEqualDatabase();
}

TEST_F(SendWrenList, ReadingStopsAtTheFirstAnswerThatIsNoEntry)
{
    // Every answer here must come in its window: at a tenth of the real one
    // a loaded machine was seen to miss the empty reader's answer.
    UseRealTime();
    StartWithAWrenList();

    // A read cut short gives none of its entries: a part taken for the
    // whole would withdraw the rest.
    struct Fault {
        const char* what;
        std::function<void()> inject;
    };
    const std::vector<Fault> faults = {
        {"length refused", [&] { reader->NakNext('Y', 1); }},
        {"entry refused", [&] { reader->NakNextTo("G02", 1); }},
        {"entry junk", [&] { reader->SetListEntry(2, "0123-56789"); }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        m_messages.clear();
        fault.inject();
        auto dialog = Open(CSendWrenDlg::FetchMode, 3);
        dialog->OnReadReaderList();
        EXPECT_EQ(m_messages, QStringList{Text(141)});
        EXPECT_EQ(dialog->ReaderList()->topLevelItemCount(), 0);
        EXPECT_EQ(dialog->Status()->text(), Text(381));
    }
}

// An entry whose answer is read only after its window (as after the
// program was paused) is asked once more, and the read goes on.
TEST_F(SendWrenList, AnEntryAnsweredAfterItsWindowIsAskedAgain)
{
    UseRealTime();
    StartWithAWrenList();
    reader->DelayReplyTo("G02", 3200);
    auto dialog = Open(CSendWrenDlg::FetchMode, 3);
    dialog->OnReadReaderList();
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    EXPECT_EQ(reader->Count("G02"), 2);
    EXPECT_EQ(dialog->ReaderList()->topLevelItemCount(), 3);
}

// Apart from the answers above: each read here waits out its late window,
// and together they made the longest case of the suite.
TEST_F(SendWrenList, ReadingStopsAtASilentEntryAndAnEmptyReaderReadsEmpty)
{
    UseRealTime();
    StartWithAWrenList();
    // Silence at the second entry: the first is not taken either.
    {
        auto dialog = Open(CSendWrenDlg::FetchMode, 3);
        reader->SilentFrom("G02");
        dialog->OnReadReaderList();
        reader->SetSilent(false);
        EXPECT_EQ(m_messages, QStringList{Text(141)});
        EXPECT_EQ(dialog->ReaderList()->topLevelItemCount(), 0);
    }
    // An empty reader is read as empty, right after: the unanswered
    // entry's answer is settled by one identity exchange before the next
    // read, not by waiting for its late window.
    reader->SetListLength(1);
    m_messages.clear();
    auto dialog = Open(CSendWrenDlg::FetchMode, 3);
    dialog->OnReadReaderList();
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    EXPECT_EQ(dialog->ReaderList()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog->Status()->text(), Text(182));
}

TEST_F(SendWrenList, ATernTakesItsListTheSameWay)
{
    SeedReaders();
    SeedTransponders();
    Sql({"UPDATE tblTransponder SET strLeser_IDS = '4' WHERE ID_Transponder IN (14, 15)"});
    ConnectPlain(CSimulatedReader::Tern);
    auto dialog = Open(CSendWrenDlg::WriteMode, 4);
    dialog->OnReadReaderList();
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    EXPECT_EQ(CSendWrenDlg::Numbers(dialog->DatabaseList()), (QStringList{"AAAAAAAAA4", "BBBBBBBBB5"}));
    SelectAll(dialog->DatabaseList());
    dialog->OnMoveRight();
    reader->ClearLog();
    dialog->OnSend();
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    // A Tern's stored settings are empty: both flags off, half a second.
    EXPECT_EQ(Heard(), (QList<QByteArray>{"Z03", "S01AAAAAAAAA4", "S02BBBBBBBBB5", "J0", "K0", "D100"}));
    EXPECT_EQ(m_notices, QStringList{Text(173)});
    EXPECT_EQ(ReaderRow(4).updateOK, 0);
    auto again = Open(CSendWrenDlg::FetchMode, 4);
    again->OnReadReaderList();
    EXPECT_EQ(CSendWrenDlg::Numbers(again->ReaderList()), (QStringList{"AAAAAAAAA4", "BBBBBBBBB5"}));
}

} // namespace

namespace {

// A read or a send stopped from outside: no entry of the read is shown, so
// none can be recorded as the reader's list; a send leaves the reader
// marked; the status and the closing text, told once, are true.
const struct ListFault {
    const char* name;
    int mode;
    bool send;         // the database's list sent, else the reader's read
    const char* frame; // the run is stopped at this frame
} kListFaults[] = {
    {"ReadStopped", CSendWrenDlg::FetchMode, false, "G02"},
    {"SendStopped", CSendWrenDlg::WriteMode, true, "S02"},
};

class SendWrenFaults : public SendWrenList, public ::testing::WithParamInterface<ListFault>
{
};

TEST_P(SendWrenFaults, TheStatusIsTrueAndNothingUnprovenIsKept)
{
    const ListFault f = GetParam();
    std::vector<StoredTransponder> stored;
    auto dialog = OpenUnmarkedWithAllChosen(f.mode, &stored);
    reader->ClearLog();
    m_messages.clear();
    // The run still waits at the frame when it is stopped.
    reader->DelayReplyTo(f.frame, 3000);
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (reader->Count(f.frame) > 0 && CTransferRun::Active())
            CTransferRun::StopActive();
    });
    stop.start(10);
    f.send ? dialog->OnSend() : dialog->OnReadReaderList();

    const QString status = Text(375) + (f.send ? "\n" + Text(376) : QString());
    ASSERT_TRUE(WaitUntil([&] { return !m_notices.isEmpty(); }, 6000));
    EXPECT_EQ(m_notices.size() + m_messages.size(), 1) << qPrintable((m_notices + m_messages).join('|'));
    EXPECT_TRUE(m_notices.first().startsWith(status));
    EXPECT_EQ(dialog->Status()->text(), status);
    EXPECT_EQ(dialog->ReaderList()->topLevelItemCount(), 0);
    EXPECT_EQ(Transponders(), stored);
    EXPECT_EQ(ReaderRow(3).updateOK, f.send ? 1 : 0);
    if (f.send)
        dialog->grab().save(TestShots(QStringLiteral("readers")) + "send-wren-stopped-de.png");
}

INSTANTIATE_TEST_SUITE_P(Faults, SendWrenFaults, ::testing::ValuesIn(kListFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The reader unplugged at the start, in the middle and at the closing
// exchange of a list read or send, with real message boxes: the lost link's
// box is the only one, it outlives the run's progress window, the status is
// true, and nothing unproven is kept or recorded as the reader's list.
const struct Unplugged {
    int mode;
    bool send; // the database's list sent, else the reader's read
    const char* dropAt;
    unsigned int status;
} kUnplugged[] = {{CSendWrenDlg::FetchMode, false, "Y", 381},  {CSendWrenDlg::FetchMode, false, "G02", 381},
                  {CSendWrenDlg::FetchMode, false, "H", 381},  {CSendWrenDlg::WriteMode, false, "G02", 381},
                  {CSendWrenDlg::WriteMode, false, "H", 381},  {CSendWrenDlg::WriteMode, true, "Z", 141},
                  {CSendWrenDlg::WriteMode, true, "S02", 141}, {CSendWrenDlg::WriteMode, true, "H", 141}};

class SendWrenUnplugged : public SendWrenList, public ::testing::WithParamInterface<Unplugged>
{
};

TEST_P(SendWrenUnplugged, OneBoxOutlivesTheRunAndNothingIsKept)
{
    const Unplugged row = GetParam();
    std::vector<StoredTransponder> stored;
    auto dialog = OpenUnmarkedWithAllChosen(row.mode, &stored);
    const auto running = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return CTransferRun::Active() || std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
                   return qobject_cast<CDataProgressDlg*>(w) != nullptr;
               });
    };
    QStringList boxes;
    m_presenter.Set([&](const CUiMessage::Request& request) {
        boxes << request.text;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && !running()) {
                closer.stop();
                box->done(QMessageBox::Ok);
            }
        });
        closer.start(20);
        return CUiMessage::ShowMessageBox(request);
    });
    reader->ClearLog();
    reader->DropLineAt(row.dropAt);
    row.send ? dialog->OnSend() : dialog->OnReadReaderList();
    ASSERT_TRUE(WaitUntil([&] { return !running() && !boxes.isEmpty(); }, 10000));
    TestWait::Settle();
    EXPECT_EQ(reader->Count(row.dropAt), 1);
    ASSERT_EQ(boxes.size(), 1) << qPrintable(boxes.join('|'));
    EXPECT_TRUE(boxes.first().startsWith(Text(114)));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(dialog->Status()->text(), Text(row.status));
    EXPECT_EQ(dialog->ReaderList()->topLevelItemCount(), 0);
    EXPECT_EQ(Transponders(), stored);
    EXPECT_EQ(ReaderRow(3).updateOK, row.send ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, SendWrenUnplugged, ::testing::ValuesIn(kUnplugged), [](const auto& info) {
    return std::string(info.param.send ? "Send" : info.param.mode == CSendWrenDlg::FetchMode ? "Fetch" : "Write")
           + "At" + info.param.dropAt;
});

} // namespace
