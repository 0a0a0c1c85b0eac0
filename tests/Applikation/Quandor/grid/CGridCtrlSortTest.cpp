/*
 * Tests how a grid reorders its rows by one column's values without moving the data. SortByColumn
 * takes a column and a mode: 0 for data order, 1 for ascending or 2 for descending. The grid keeps
 * a row order that GetDataRow and GetDisplayedRow translate between displayed and data rows. The
 * GridSort fixture builds a virtual grid around GridTestOwner, whose text function answers by data
 * row and which counts text requests, so tests can check both the resulting order and which cells
 * were asked. Sorting is stable and may use a secondary column; a new row count ends it, and each
 * cell kind is ordered by its own kind of value.
 */
#include "CGridCellCombo.h"
#include "CGridCellDate.h"
#include "CGridCellNumeric.h"
#include "CGridCellTime.h"
#include "GridTestOwner.h"

#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{

class GridSort : public ::testing::Test
{
protected:
    // Shows the owner and lets pending events run, then zeroes the counts, so the requests of the
    // first paint don't count against a test.
    void Build(int rows, int cols)
    {
        grid = MakeViewGrid(owner, rows, cols);
        owner.show();
        QCoreApplication::processEvents();
        owner.ResetCounts();
    }
    // The data rows shown from displayed row 1 on.
    std::vector<int> Shown() const
    {
        std::vector<int> rows;
        for (int row = 1; row < grid->GetRowCount(); ++row) {
            // GetDataRow returns -1 while no order applies, and then the displayed row is its own
            // data row.
            const int dataRow = grid->GetDataRow(row);
            rows.push_back(dataRow >= 0 ? dataRow : row);
        }
        return rows;
    }
    GridTestOwner owner;
    CGridCtrl* grid = nullptr;
};

}  // namespace

TEST_F(GridSort, AHeaderOnlyGridAndColumnsOutsideTheGrid)
{
    Build(1, 4);
    // A grid with only its header row has nothing to order: the sort succeeds and leaves the order
    // empty.
    EXPECT_TRUE(grid->SortByColumn(2, 1));
    EXPECT_TRUE(grid->GetRowOrder().empty());

    Build(6, 4);
    // Column 4 of a 4-column grid and column -1 are refused before any cell text is asked for.
    EXPECT_FALSE(grid->SortByColumn(4, 1));
    EXPECT_FALSE(grid->SortByColumn(-1, 2));
    EXPECT_TRUE(grid->GetRowOrder().empty());
    EXPECT_EQ(owner.textRequests, 0);
}

TEST_F(GridSort, AscendingDescendingAndBackToDataOrder)
{
    // Data rows 1 to 6 hold these texts in column 2. Ascending puts the empty text first, then
    // capitals before small letters: "" (4), "A" (5), "B" (3), "a" (2), "b" (1), "b" (6).
    const QStringList texts{"b", "a", "B", "", "A", "b"};
    owner.text = [&](int dataRow, int col) {
        return col == 2 ? texts.value(dataRow - 1) : QStringLiteral("r%1c%2").arg(dataRow).arg(col);
    };
    Build(7, 4);

    ASSERT_TRUE(grid->SortByColumn(2, 1));
    EXPECT_EQ(Shown(), (std::vector<int>{4, 5, 3, 2, 1, 6}));
    ASSERT_TRUE(grid->SortByColumn(2, 2));
    EXPECT_EQ(Shown(), (std::vector<int>{1, 6, 2, 3, 5, 4})) << "equal rows keep data order";

    // The owner is asked by data row; displayed rows stay displayed rows.
    owner.ResetCounts();
    // Rendering the viewport makes the grid ask for visible cells; each request must carry the
    // data row that the order puts at its displayed row.
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    grid->viewport()->render(&image);
    for (const GRID_DISPINFO& info : owner.textRecords) {
        if (info.row >= 1) {
            EXPECT_EQ(info.dataRow, Shown()[std::size_t(info.row - 1)]) << info.row;
        }
    }
    EXPECT_EQ(grid->GetItemText(1, 3), QStringLiteral("r1c3"));
    // Displayed row 6 is last in descending order, and it holds data row 4, the empty text.
    EXPECT_EQ(grid->GetItemText(6, 3), QStringLiteral("r4c3"));

    // Back to data order without asking for any cell.
    owner.ResetCounts();
    EXPECT_TRUE(grid->SortByColumn(2, 0));
    EXPECT_EQ(owner.textRequests, 0);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Displayed row 6 shows data row 6 again once the order is dropped.
    EXPECT_EQ(grid->GetItemText(6, 3), QStringLiteral("r6c3"));
}

TEST_F(GridSort, TheSortedColumnShowsSortedTextsWithoutARefresh)
{
    Build(30, 4);
    ASSERT_TRUE(grid->SortByColumn(2, 2));
    // No Refresh: every cell of a displayed row belongs to the same record.
    for (int row = 1; row < 30; ++row) {
        const int dataRow = grid->GetDataRow(row);
        EXPECT_EQ(grid->GetItemText(row, 2), GridTestOwner::DefaultText(dataRow, 2));
        EXPECT_EQ(grid->GetItemText(row, 3), GridTestOwner::DefaultText(dataRow, 3));
    }
    // Column 2 holds "r<n>c2" compared as text, so "r9c2" is the greatest of rows 1 to 29 and
    // heads the descending order.
    EXPECT_EQ(grid->GetItemText(1, 2), QStringLiteral("r9c2"));
}

TEST_F(GridSort, SortingEmptiesTheSelectionAndRemovesTheFocus)
{
    Build(30, 4);
    const QList<uint> rows{2, 3};
    // The sort clears the selection of rows 2 and 3 and resets the focus to an empty cell id.
    grid->SelectRows(&rows);
    grid->MoveFocusCell(3, 2);
    ASSERT_TRUE(grid->SortByColumn(3, 1));
    EXPECT_EQ(grid->GetSelectedCount(), 0);
    EXPECT_EQ(grid->GetFocusCell(), CCellID());
}

TEST_F(GridSort, ASecondaryColumnOrdersRowsEqualInTheSortedOne)
{
    // Events: date in column 5, time in column 6.
    const QStringList dates{"2024-03-02", "2024-03-01", "2024-03-02", "2024-03-01", "2024-03-02"};
    const QStringList times{"12:00", "08:00", "07:30", "09:15", "07:30"};
    owner.text = [&](int dataRow, int col) {
        if (col == 5)
            return dates.value(dataRow - 1);
        if (col == 6)
            return times.value(dataRow - 1);
        return QStringLiteral("r%1c%2").arg(dataRow).arg(col);
    };
    Build(6, 8);
    // Column 6 breaks ties in the sorted column. Ascending by date: 03-01 holds rows 2 (08:00) and
    // 4 (09:15); 03-02 holds rows 3 and 5 (both 07:30, kept in data order) and row 1 (12:00).
    grid->SetSecondarySortColumn(6);
    EXPECT_EQ(grid->GetSecondarySortColumn(), 6);
    ASSERT_TRUE(grid->SortByColumn(5, 1));
    EXPECT_EQ(Shown(), (std::vector<int>{2, 4, 3, 5, 1}));
    ASSERT_TRUE(grid->SortByColumn(5, 2));
    // Descending reverses both keys, yet rows 3 and 5, equal in both, still come in data order.
    EXPECT_EQ(Shown(), (std::vector<int>{1, 3, 5, 4, 2}));
    // By the time itself, no second key is added.
    ASSERT_TRUE(grid->SortByColumn(6, 1));
    // By time alone: 07:30 (rows 3 and 5), 08:00 (2), 09:15 (4), 12:00 (1).
    EXPECT_EQ(Shown(), (std::vector<int>{3, 5, 2, 4, 1}));
    // Without a secondary column, equal dates keep data order.
    grid->SetSecondarySortColumn(0);
    ASSERT_TRUE(grid->SortByColumn(5, 1));
    EXPECT_EQ(Shown(), (std::vector<int>{2, 4, 1, 3, 5}));
}

TEST_F(GridSort, AHundredThousandRowsWithDuplicatesAndEmptyTexts)
{
    // One header row and 100,000 data rows. The fixed seed gives the same keys on every run: about
    // one in ten is empty and the rest come from 5000 values, so ties are frequent.
    const int rows = 100001;
    QStringList keys;
    QStringList seconds;
    QRandomGenerator random(3);
    for (int i = 0; i < rows - 1; ++i) {
        keys.append(random.bounded(10) == 0 ? QString() : QStringLiteral("key %1").arg(random.bounded(5000)));
        // Two digits with a leading zero, so text comparison matches numeric order.
        seconds.append(QStringLiteral("%1").arg(random.bounded(100), 2, 10, QLatin1Char('0')));
    }
    owner.text = [&](int dataRow, int col) {
        if (col == 2)
            return keys.at(dataRow - 1);
        if (col == 3)
            return seconds.at(dataRow - 1);
        return QString();
    };
    Build(rows, 5);
    const std::size_t cacheBefore = grid->DisplayCacheSize();

    // Walks adjacent shown rows, comparing the same keys as plain text. Each pair must be in order
    // for the direction, and a tie in every compared key must keep the smaller data row first.
    auto check = [&](bool ascending, bool secondary) {
        const std::vector<int> shown = Shown();
        ASSERT_EQ(shown.size(), std::size_t(rows - 1));
        for (std::size_t i = 1; i < shown.size(); ++i) {
            const int a = shown[i - 1] - 1;
            const int b = shown[i] - 1;
            int order = keys.at(a).compare(keys.at(b));
            if (order == 0 && secondary)
                order = seconds.at(a).compare(seconds.at(b));
            ASSERT_TRUE(ascending ? order <= 0 : order >= 0) << i;
            if (order == 0) {
                ASSERT_LT(a, b) << "equal rows keep data order, " << i;
            }
        }
    };
    ASSERT_TRUE(grid->SortByColumn(2, 1));
    check(true, false);
    EXPECT_EQ(keys.at(grid->GetDataRow(1) - 1), QString()) << "empty texts first";
    ASSERT_TRUE(grid->SortByColumn(2, 2));
    check(false, false);
    grid->SetSecondarySortColumn(3);
    ASSERT_TRUE(grid->SortByColumn(2, 1));
    check(true, true);
    EXPECT_LE(grid->DisplayCacheSize(), cacheBefore) << "the rows read for the sort are not kept";
    ASSERT_TRUE(grid->SortByColumn(2, 0));
    // Mode 0 drops the order, so even a row in range maps to no data row.
    EXPECT_EQ(grid->GetDataRow(50000), -1);
    EXPECT_TRUE(grid->GetRowOrder().empty());
}

TEST_F(GridSort, ANewRowCountEndsTheOrder)
{
    Build(20, 4);
    ASSERT_TRUE(grid->SortByColumn(2, 2));
    EXPECT_EQ(grid->GetRowOrder().size(), 19u);
    // The order was made for 19 data rows; with 20 of them the grid drops it.
    grid->SetRowCount(21);
    EXPECT_TRUE(grid->GetRowOrder().empty());
    EXPECT_EQ(grid->GetDataRow(1), -1);
}

TEST_F(GridSort, ANormalGridSortsByItsCellsValues)
{
    // A grid that holds its own cells rather than asking an owner; the texts go straight into
    // column 1 of rows 1 to 4.
    CGridCtrl normal(nullptr, QString(), QString(), 5, 3, 1, 1);
    const QStringList texts{"c", "a", "b", "a"};
    for (int row = 1; row < 5; ++row)
        normal.GetCellAt(row, 1)->SetText(texts.at(row - 1));
    ASSERT_TRUE(normal.SortByColumn(1, 1));
    // Row order entries count data rows from 0: the "a" rows 2 and 4 become 1 and 3, the "b" row 3
    // becomes 2, and the "c" row 1 becomes 0.
    EXPECT_EQ(normal.GetRowOrder(), (std::vector<uint>{1, 3, 2, 0}));
}

TEST_F(GridSort, EveryDataRowHasTheDisplayedRowThatShowsIt)
{
    owner.text = [](int dataRow, int col) {
        // 37 * dataRow modulo 101 repeats from row 102 on (row 102 equals row 1), so the column
        // has ties.
        return col == 2 ? QString::number((dataRow * 37) % 101) : QStringLiteral("r%1c%2").arg(dataRow).arg(col);
    };
    Build(201, 4);
    for (int dataRow = 0; dataRow <= 200; ++dataRow)
        ASSERT_EQ(grid->GetDisplayedRow(dataRow), dataRow) << "data order";
    EXPECT_EQ(grid->GetDisplayedRow(201), -1);
    EXPECT_EQ(grid->GetDisplayedRow(-1), -1);

    for (int mode : {1, 2}) {
        ASSERT_TRUE(grid->SortByColumn(2, mode));
        // The header row stays in place whatever the mode.
        EXPECT_EQ(grid->GetDisplayedRow(0), 0);
        std::set<int> shown;
        for (int dataRow = 1; dataRow <= 200; ++dataRow) {
            const int row = grid->GetDisplayedRow(dataRow);
            ASSERT_EQ(grid->GetDataRow(row), dataRow) << "mode " << mode;
            shown.insert(row);
        }
        // 200 distinct displayed rows for 200 data rows, each mapping back to its own data row:
        // GetDisplayedRow is the exact inverse of GetDataRow.
        EXPECT_EQ(shown.size(), 200u);
    }
    // An order for another row count stops applying, and so does its inverse.
    grid->SetRowCount(150);
    // Only rows 0 to 149 exist now: 120 maps to itself again and 150 lies outside.
    EXPECT_EQ(grid->GetDisplayedRow(120), 120);
    EXPECT_EQ(grid->GetDisplayedRow(150), -1);
}

TEST_F(GridSort, AComboValueThatNamesNoEntrySortsAsItsOwnCellShowsIt)
{
    // Rows 2 and 5 name no entry: each sorts as its own cell stands, never
    // as the row read before it.
    // Asked row by row and for the whole column at once alike.
    const QStringList values{"b", "zz", "a", "c", "zz", "b"};
    // Rows 2 and 5 hold "zz", which matches none of the entry values c, a and b added below.
    owner.text = [&](int dataRow, int col) {
        return col == 2 ? values.value(dataRow - 1) : QStringLiteral("r%1c%2").arg(dataRow).arg(col);
    };
    for (const bool whole : {false, true}) {
        // With wholeColumns the owner answers through OnGridColumnTexts, one call for the column
        // instead of one request per cell; both paths must give the same order.
        owner.wholeColumns = whole;
        Build(7, 4);
        auto* combo = static_cast<CGridCellCombo*>(grid->SetColumnCellType(2, &CGridCellCombo::GetThisClass()));
        ASSERT_NE(combo, nullptr);
        combo->SetStyle(CGridCellCombo::DropDownList);
        for (const char* value : {"c", "a", "b"})
            combo->GetItemList().push_back(std::make_unique<CListEntry>(QStringLiteral("Entry %1").arg(value), value));
        grid->Refresh();
        // The values the combo cells report after the refresh become the keys of the reference
        // grid.
        QStringList shown;
        for (int row = 1; row < 7; ++row)
            shown << grid->GetCellAt(row, 2)->GetValue();

        // The same values as plain text sort the way the combo column must.
        GridTestOwner plainOwner;
        plainOwner.text = [&](int dataRow, int col) {
            return col == 2 ? shown.value(dataRow - 1) : QStringLiteral("r%1c%2").arg(dataRow).arg(col);
        };
        // A plain text grid holding those values is the reference: the combo column's row order
        // must equal it in both directions.
        CGridCtrl* plain = MakeViewGrid(plainOwner, 7, 4);
        for (int mode : {1, 2}) {
            ASSERT_TRUE(plain->SortByColumn(2, mode));
            ASSERT_TRUE(grid->SortByColumn(2, mode));
            EXPECT_EQ(grid->GetRowOrder(), plain->GetRowOrder()) << "mode " << mode << " whole " << whole;
        }
    }
}

TEST_F(GridSort, EachColumnKindSortsByTheValuesItStandsFor)
{
    struct Case
    {
        const char* kind;
        const CGridCellClass* cellClass;  // null: a text column
        QStringList values;               // in data order
        std::vector<int> ascending;       // data rows
    };
    // Each ascending list names data rows. For numbers: the empty text first, then -40, -5, 7 and
    // 007 (equal, so in data order), 99, 990, and the non-number last.
    const Case cases[] = {
        {"number", &CGridCellNumeric::GetThisClass(), {"990", "99", "-5", "", "7", "abc", "-40", "007"},
         {4, 7, 3, 5, 8, 2, 1, 6}},
        {"date", &CGridCellDate::GetThisClass(),
         {"02.01.2024", "01.01.2025", "01.01.2024", "31.12.2023", "", "1.2.2024", "3l.01.2024"}, {5, 4, 3, 1, 6, 2, 7}},
        {"time", &CGridCellTime::GetThisClass(), {"10:05", "9:59", "23:59", "00:00", "10:05:30", "", "24"},
         {6, 4, 2, 1, 5, 3, 7}},
        {"text", nullptr, {"b", "B", "a", "990", "99", ""}, {6, 5, 4, 2, 3, 1}},
        // By the entry's value, not by the text the list shows.
        {"combo", &CGridCellCombo::GetThisClass(), {"2", "10", "1", "", "19"}, {4, 3, 2, 5, 1}},
    };
    // Asked row by row and for the whole column at once alike; a list
    // shows "---" for the empty value, as the views' lists do.
    for (const bool whole : {false, true}) {
        // In the date and time cases the empty text comes first and the unreadable "3l.01.2024"
        // and "24" come last; between them, "1.2.2024" sorts after "02.01.2024" and "10:05:30"
        // after "10:05".
        for (const Case& test : cases) {
            owner.wholeColumns = whole;
            owner.text = [&](int dataRow, int col) {
                return col == 2 ? test.values.value(dataRow - 1) : QStringLiteral("r%1c%2").arg(dataRow).arg(col);
            };
            // Only an empty combo value gets a shown text, "---", the same as entry 0 of the list
            // below; every other cell gets an empty one.
            owner.display = [&](int dataRow, int col) {
                const bool none = test.cellClass == &CGridCellCombo::GetThisClass() && col == 2
                                  && test.values.value(dataRow - 1).isEmpty();
                return none ? QStringLiteral("---") : QString();
            };
            // One header row above one row per value.
            Build(int(test.values.size()) + 1, 4);
            if (test.cellClass) {
                CGridCellBase* cell = grid->SetColumnCellType(2, test.cellClass);
                ASSERT_NE(cell, nullptr) << test.kind << (whole ? " whole" : "");
                if (auto* combo = dynamic_cast<CGridCellCombo*>(cell)) {
                    combo->SetStyle(CGridCellCombo::DropDownList);
                    // Entry values run "" and then 1 to 19. Compared as text, "1" < "10" < "19" <
                    // "2", which gives the combo case's order 4, 3, 2, 5, 1.
                    combo->GetItemList().push_back(std::make_unique<CListEntry>(QStringLiteral("---"), QString()));
                    for (int i = 1; i < 20; ++i)
                        combo->GetItemList().push_back(
                            std::make_unique<CListEntry>(QStringLiteral("Entry %1").arg(i), QString::number(i)));
                }
            }
            // Plain text sorts by characters: "", "99", "990", "B", "a", "b", giving rows 6, 5, 4,
            // 2, 3, 1.
            ASSERT_TRUE(grid->SortByColumn(2, 1)) << test.kind << (whole ? " whole" : "");
            EXPECT_EQ(Shown(), test.ascending) << test.kind << (whole ? " whole" : "");
            ASSERT_TRUE(grid->SortByColumn(2, 2)) << test.kind << (whole ? " whole" : "");
            // Reversing the descending result gives the ascending one only where no two values are
            // equal.
            std::vector<int> descending = Shown();
            std::reverse(descending.begin(), descending.end());
            // Only equal values ("007" and "7") keep their data order both ways.
            if (std::string(test.kind) != "number") {
                EXPECT_EQ(descending, test.ascending) << test.kind << (whole ? " whole" : "");
            }
        }
    }
}
