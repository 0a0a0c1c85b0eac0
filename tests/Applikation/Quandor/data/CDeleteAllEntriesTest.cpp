/*
 * Tests the delete-all-entries command of the main frame from three entry points: OnCommand with a
 * prepared answer, Ctrl+A in the left tree with the real message box, and a run where the store
 * refuses part of the work. Each test seeds rows, starts the program, takes a Counts snapshot
 * where it needs one, and then compares the table counts, the collected messages and icons, the
 * table caches and the tree nodes. Seed is always called before Start, so the started program
 * reads the seeded rows. Before finishing, each test calls ExpectIdle.
 */
#include "FileCommandFixture.h"

#include "CZeitschemaDlg.h"
#include "CtblEvents.h"
#include "CtblLeser.h"
#include "CtblZeitschema.h"
#include "CUiMessage.h"

#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

// Fixture that adds a fixed set of seed rows and a per-table row count snapshot to the file
// command fixture.
class CDeleteAllEntriesTest : public FileCommandFixture
{
protected:
    void Seed()
    {
        // Two readers, four schemas all named 'Nacht', two persons, one transponder and two
        // events, whose second number '0000000002' matches no transponder, plus one online row;
        // the last test refuses to delete that second event.
        Sql({"INSERT INTO tblLeser (strBezeichnung, strLeserTyp) VALUES ('Tor','Kite'),('Halle','Heron')",
             "INSERT INTO tblZeitschema (strBezeichnung) VALUES ('Nacht'),('Nacht'),('Nacht'),('Nacht')",
             "INSERT INTO tblPerson (strName) VALUES ('Anna'),('Bert')",
             "INSERT INTO tblTransponder (strTransponderNummer) VALUES ('0000000001')",
             "INSERT INTO tblEvents (strTranspondernummer) VALUES ('0000000001'),('0000000002')",
             "INSERT INTO tblOnline (strOnline) VALUES ('2')"});
    }
    QStringList Counts()
    {
        QStringList counts;
        // The order here fixes the meaning of the expected lists: readers, events, persons,
        // transponders, schemas, online, so "4" is the schema count and "2" the online count.
        for (const char* table : {"tblLeser", "tblEvents", "tblPerson", "tblTransponder", "tblZeitschema", "tblOnline"})
            counts << QString::number(Count(table));
        return counts;
    }
};

TEST_F(CDeleteAllEntriesTest, LeavesOnlyTheFullAccessSchemaAndTheOnlineRows)
{
    Seed();
    Start();
    auto* view = new CZeitschemaDlg(m_app->Context());
    m_app->GetMainFrame()->ReplaceRightPane(view);
    view->ShowSchemas(2);
    EXPECT_EQ(Children(CLeftTreeView::TranspondersNode), QStringList({"Tor", "Halle"}));

    // The answer is set before the command because the question is asked while OnCommand runs.
    Answer(QMessageBox::Yes);
    m_app->GetMainFrame()->OnCommand(CMainFrame::ID_DELETE_ALL_ENTRIES);
    ExpectIdle();
    EXPECT_EQ(m_messages, QStringList({Text(223)}));
    // The schemas keep four rows, and the online table grows from the single seeded row to two.
    EXPECT_EQ(Counts(), QStringList({"0", "0", "0", "0", "4", "2"}));
    // DISTINCT over the pair collapses the remaining rows into one when they agree, so a single
    // "1|Vollzugriff" means every schema row has an ID of at most 4 and carries that name.
    EXPECT_EQ(Rows("SELECT DISTINCT ID_Zeitschema <= 4, strBezeichnung FROM tblZeitschema"),
              QStringList({"1|Vollzugriff"}));
    // Caches, tree and view show an empty database.
    EXPECT_EQ(Db()->Get_Ptr_To_tblLeser()->GetAnz_Leser(), 0);
    EXPECT_EQ(Db()->Get_Ptr_To_tblEvents()->GetAnz_Events(), 0);
    EXPECT_EQ(Db()->Get_Ptr_To_tblZeitschema()->GetAnz_Zeitschema(), 4);
    for (auto kind : {CLeftTreeView::TranspondersNode, CLeftTreeView::PersonsNode, CLeftTreeView::EventsNode})
        EXPECT_TRUE(Children(kind).isEmpty());
    // Only the one schema shown under the name Text(81) is left under the time-schema node.
    EXPECT_EQ(Children(CLeftTreeView::TimeSchemasNode), QStringList({Text(81)}));
    EXPECT_EQ(view->Filter(), 0u);
    EXPECT_TRUE(m_app->GetMainFrame()->GetLeftTreeView()->Node(CLeftTreeView::TimeSchemasNode)->isExpanded());
}

TEST_F(CDeleteAllEntriesTest, AnsweringNoChangesNothing)
{
    Seed();
    Start();
    const QStringList before = Counts();
    Answer(QMessageBox::No);
    m_app->GetMainFrame()->OnCommand(CMainFrame::ID_DELETE_ALL_ENTRIES);
    // With No, the snapshot taken before the command must match row for row.
    EXPECT_EQ(Counts(), before);
    EXPECT_EQ(Children(CLeftTreeView::PersonsNode), QStringList({"Tor", "Halle"}));
    ExpectIdle();
}

// Ctrl+A in the tree asks; a Return meant for something else answers No.
TEST_F(CDeleteAllEntriesTest, ReturnOnTheQuestionKeepsEverything)
{
    Seed();
    Start();
    CMainFrame* frame = m_app->GetMainFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    const QStringList before = Counts();
    m_presenter.Set({}); // the real box
    QString asked;
    bool noIsDefault = false;
    // The zero-delay timer fires inside the modal box's own event loop. It records the text and
    // whether No is the default, saves a screenshot when QUANDOR_SCREENSHOTS names a folder, and
    // then presses Return, which triggers the default button.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = box->text();
        noIsDefault = box->standardButton(box->defaultButton()) == QMessageBox::No;
        if (!qEnvironmentVariableIsEmpty("QUANDOR_SCREENSHOTS")) {
            QDir().mkpath(qEnvironmentVariable("QUANDOR_SCREENSHOTS"));
            box->grab().save(qEnvironmentVariable("QUANDOR_SCREENSHOTS") + "/question-delete-all-de.png");
        }
        QTest::keyClick(box, Qt::Key_Return);
    });
    frame->GetLeftTreeView()->setFocus();
    // keyClick returns only after the modal box has closed, so asked and noIsDefault are filled
    // before the checks below.
    QTest::keyClick(frame->GetLeftTreeView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(asked, Language()->GetLangItem(223));
    EXPECT_TRUE(noIsDefault);
    EXPECT_EQ(Counts(), before);
    ExpectIdle();
}

// What the store kept is told, each refusal as a warning and a table that
// cannot be read as the database failure, and the screen follows.
TEST_F(CDeleteAllEntriesTest, WhatTheStoreKeptIsToldAndTheScreenFollows)
{
    Seed();
    // Installs a refusal on deleting the second seeded event, with the text "event kept" that the
    // second message must contain.
    Sql(Refusal("keep", "DELETE", "tblEvents", "OLD.strTranspondernummer = '0000000002'", "event kept"));
    Start();
    // The persons table disappears under the running program.
    Exec("ALTER TABLE tblPerson RENAME TO tblGone");
    Answer(QMessageBox::Yes);
    m_app->GetMainFrame()->OnCommand(CMainFrame::ID_DELETE_ALL_ENTRIES);
    // And then the persons' re-read, which says so itself.
    ASSERT_GE(m_messages.size(), 3);
    EXPECT_TRUE(m_messages[1].contains("event kept"));
    EXPECT_EQ(m_icons[1], QMessageBox::Warning);
    // The third message is the database failure, made of two texts joined by a newline and shown
    // with the critical icon.
    EXPECT_EQ(m_messages[2], Text(83) + "\n" + Text(84));
    EXPECT_EQ(m_icons[2], QMessageBox::Critical);
    // The events cache still reports both seeded events.
    EXPECT_EQ(Db()->Get_Ptr_To_tblEvents()->GetAnz_Events(), 2);
    // The readers emptied before are gone from the tree too.
    EXPECT_TRUE(Children(CLeftTreeView::PersonsNode).isEmpty());
    ExpectIdle();
}
