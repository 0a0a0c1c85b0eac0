// Striking deleted readers from the stored reader lists, where the
// statements meet the database itself: on the embedded file, through the
// ODBC source and on the database server.
#include "CReaderCascade.h"
#include "CTransaction.h"
#include "CUiMessage.h"
#include "CtblTransponder.h"
#include "FerroldTestDb.h"
#include "ScopedSeam.h"

namespace {

// Lists as older files, the import and other PCs stored them: a list the
// deletion leaves as it was is not written at all (the table refuses any
// such write here), and a changed one keeps its other pieces as stored.
class CReaderCascadeTest : public FerroldTest
{
protected:
    void SetUp() override
    {
        FerroldTest::SetUp();
        m_presenter.Set([this](const CUiMessage::Request& request) {
            m_boxes << request.text;
            return QMessageBox::Ok;
        });
    }
    QStringList m_boxes;
    ScopedSeam<CUiMessage::Presenter> m_presenter{CUiMessage::PresenterSeam()};
};

TEST_F(CReaderCascadeTest, OnlyListsNamingTheReaderAreWrittenAndKeepTheirOtherPieces)
{
    const std::vector<std::pair<QString, QString>> lists = {
        {"1;2;3", "1;3"}, {"2;", ""},       {"3;1;", "3;1;"}, {";1", ";1"}, {"01;03", "01;03"}, {"0", "0"},
        {"02;1", "1"},    {"2;2;1", "1"},   {"x;;2", "x;"},   {";2", ""},   {"", ""},           {"12;20", "12;20"},
    };
    QStringList after;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        Sql(QStringLiteral("INSERT INTO tblTransponder (ID_Transponder, strTransponderNummer, strLeser_IDS) VALUES "
                           "(%1,'%2','%3')")
                .arg(i + 1)
                .arg(i + 1, 10, 10, QLatin1Char('0'))
                .arg(lists[i].first));
        after << lists[i].second;
    }
    for (const QString& statement : TestEnvironment::RefusalSql(Postgres(), QStringLiteral("unchanged_list"),
                                                                QStringLiteral("UPDATE"), QStringLiteral("tblTransponder"),
                                                                QStringLiteral("NEW.strLeser_IDS = OLD.strLeser_IDS"),
                                                                QStringLiteral("an unchanged list was written")))
        Sql(statement);
    {
        auto& h = Handler();
        CTransaction transaction(h.GetDatabase());
        CReaderCascade(h, false).Apply({2});
        EXPECT_TRUE(transaction.Commit());
        // The cache shows what is stored.
        QStringList cached;
        for (int i = 0; i < h.Get_Ptr_To_tblTransponder()->GetAnz_Transponder(); ++i)
            cached << h.Get_Ptr_To_tblTransponder()->Get_Transponder(i)->Leser_IDS;
        EXPECT_EQ(cached, after);
    }
    EXPECT_EQ(Rows("SELECT strLeser_IDS FROM tblTransponder ORDER BY ID_Transponder"), after);
    EXPECT_EQ(Messages() + m_boxes, QStringList());
}

} // namespace
