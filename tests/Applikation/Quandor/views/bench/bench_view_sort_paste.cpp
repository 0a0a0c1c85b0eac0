// bench_view_sort_paste: the record views at 100,000 rows.
//   sort  - every column of the persons, transponders and events views,
//           ascending, beside its floor: std::stable_sort of the texts the
//           sort compares (each cell's sort key, and the view's second key),
//           already read into a vector
//   paste - "0" into one reader column's cells of the transponder view (the
//           reader taken from every transponder), beside its floor: the same
//           change as one UPDATE of the transponders and one of the reader
// Usage: bench_view_sort_paste [rows] [repetitions] [persons|events|transponders|paste]
#include "BenchFixture.h"
#include "CEventsDlg.h"
#include "CFerrold_Handler.h"
#include "CGridCellBase.h"
#include "CGridCtrl.h"
#include "CNameDlg.h"
#include "CTransponderDlg.h"
#include "CtblTransponder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRandomGenerator>

namespace {

// Three readers; transponders in random person order, every one for readers
// 1 and 3; persons of random names; events of random days, times and
// transponders.
void Fill(CDatabase& db, int rows)
{
    QRandomGenerator random(7);
    const auto number = [](int i) { return QStringLiteral("%1").arg(i, 10, 16, QChar('0')).toUpper(); };
    bench::InsertReaders(db, 3);
    bench::InsertRows(db,
                      "INSERT INTO tblTransponder (ID_Transponder, strTransponderNummer, Person_ID, Zeitfenster_ID,"
                      " strLeser_IDS) VALUES (?,?,?,1,'1;3')",
                      rows, [&](int i) { return QVariantList{i, number(i), (i * 7919) % rows + 1}; });
    bench::InsertRows(db, "INSERT INTO tblPerson (ID_Person, strName, Transponder_ID) VALUES (?,?,?)", rows,
                      [&](int i) {
                          return QVariantList{i, QStringLiteral("Person %1").arg(random.bounded(rows)),
                                              i % 10 == 0 ? 0 : i};
                      });
    bench::InsertRows(db,
                      "INSERT INTO tblEvents (strTranspondernummer, strDatum, strUhrzeit, Leser_ID, strLeserName,"
                      " strEvent1) VALUES (?,?,?,1,'Leser 1','Zutritt')",
                      rows, [&](int) {
                          const QString date = QStringLiteral("%1%2%3")
                                                   .arg(random.bounded(1, 29), 2, 10, QChar('0'))
                                                   .arg(random.bounded(1, 13), 2, 10, QChar('0'))
                                                   .arg(random.bounded(2020, 2027));
                          const QString time = QStringLiteral("%1%2")
                                                   .arg(random.bounded(24), 2, 10, QChar('0'))
                                                   .arg(random.bounded(60), 2, 10, QChar('0'));
                          return QVariantList{number(random.bounded(1, rows + 1)), date, time};
                      });
}

void SortEveryColumn(const char* name, CGridBaseDlg& view, int columns, int repetitions)
{
    CGridCtrl* grid = view.GetGrid();
    const int second = grid->GetSecondarySortColumn();
    for (int col = 1; col < columns; ++col) {
        // With the view's second key where the sort takes it too.
        const bool both = second > 0 && second != col;
        std::vector<std::pair<QString, QString>> keys;
        keys.reserve(std::size_t(grid->GetRowCount()));
        for (int row = 1; row < grid->GetRowCount(); ++row)
            keys.emplace_back(grid->GetCellAt(row, col)->GetSortKey(),
                              both ? grid->GetCellAt(row, second)->GetSortKey() : QString());
        const double floor = bench::Median(repetitions, nullptr, [&] {
            std::vector<std::pair<QString, QString>> sorted = keys;
            std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
                const int first = a.first.compare(b.first);
                return first != 0 ? first < 0 : a.second.compare(b.second) < 0;
            });
        });
        const double sort = bench::Median(repetitions, nullptr, [&] { grid->SortByColumn(col, 1); });
        grid->SortByColumn(col, 0);
        const QByteArray label = QStringLiteral("%1 column %2").arg(QLatin1String(name)).arg(col).toLatin1();
        bench::Report(label.constData(), sort, floor, "stable_sort of the keys");
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    const QString only = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
    const auto runs = [&only](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    bench::Program program(argc, argv);
    if (!program.Start([rows](CDatabase& db, QSqlQuery&) { Fill(db, rows); }))
        return 1;
    bench::AnswerBoxes(QMessageBox::Ok);
    CQuandorApp& app = program.App();
    std::printf("%d rows, %d repetitions\n", rows, repetitions);
    if (runs("persons")) {
        CNameDlg view(app.Context());
        view.resize(1000, 700);
        view.Reload(0);
        SortEveryColumn("persons", view, view.GetGrid()->GetColumnCount(), repetitions);
    }
    if (runs("events")) {
        CEventsDlg view(app.Context());
        view.resize(1000, 700);
        view.ShowEvents(0);
        SortEveryColumn("events", view, view.GetGrid()->GetColumnCount(), repetitions);
    }
    CTransponderDlg view(app.Context());
    view.resize(1000, 700);
    view.ShowForReader(0);
    if (runs("transponders"))
        SortEveryColumn("transponders", view, view.GetGrid()->GetColumnCount(), repetitions);
    if (!runs("paste")) {
        app.ExitInstance();
        return 0;
    }

    // The paste: reader 1's column, every row; each run starts from the
    // transponders as filled, set back outside the clock.
    CFerrold_Handler* db = app.GetDBHandler();
    QSqlQuery q(db->GetDatabase()->Connection());
    const auto reset = [&] {
        bench::Exec(q, "UPDATE tblTransponder SET strLeser_IDS = '1;3', boolUpdateOK = 0");
        bench::Exec(q, "UPDATE tblLeser SET boolUpdateOK = 0");
        db->Get_Ptr_To_tblTransponder()->_Requery();
        view.ShowForReader(0);
    };
    const int readerColumn = CTransponderDlg::kFirstReaderColumn;
    QGuiApplication::clipboard()->setText(QStringLiteral("0"));
    const double paste = bench::Median(repetitions, [&] {
        reset();
        view.GetGrid()->SelectCellRange(1, readerColumn, rows, readerColumn, false, true);
    }, [&] { view.GetGrid()->PasteClipboard(); });
    const bool taken = db->Get_Ptr_To_tblTransponder()->Get_Transponder(rows - 1)->Leser_IDS == QLatin1String("3");
    const double update = bench::Median(repetitions, reset, [&] {
        bench::Exec(q, "BEGIN");
        bench::Exec(q, "UPDATE tblTransponder SET strLeser_IDS = '3', boolUpdateOK = 1 WHERE strLeser_IDS = '1;3'");
        bench::Exec(q, "UPDATE tblLeser SET boolUpdateOK = 1 WHERE ID_Leser = 1");
        bench::Exec(q, "COMMIT");
    });
    bench::Report(taken ? "paste into a column" : "paste (NOT STORED)", paste, update, "one UPDATE");
    app.ExitInstance();
    return 0;
}
