/*
 * Checks how a list cell maps between the value it holds and the text it shows, how an option
 * cell's mark reacts to a point, and which texts a numeric cell accepts; it also draws one record
 * view's grid with every special cell kind. The combo tests share Fill's four entries. The picture
 * test builds its grid through the input fixture and sets a cell class per column. It then feeds
 * texts through the owner's function, checks the combo column and saves a grab of the grid as an
 * image.
 */
#include "CGridCellCheck.h"
#include "TestWait.h"
#include "CGridCellButton.h"
#include "CGridCellCombo.h"
#include "CGridCellNumeric.h"
#include "CGridCellOption.h"
#include "GridInputFixture.h"

#include <QDir>

namespace {

// Entry 0 holds the empty value, and the last two entries share the value "2", so the tests can
// tell that a value picks the first entry holding it (index 2, never 3).
void Fill(CGridCellCombo& combo)
{
    combo.GetItemList().push_back(std::make_unique<CListEntry>("---", ""));
    combo.GetItemList().push_back(std::make_unique<CListEntry>("Front door", "1"));
    combo.GetItemList().push_back(std::make_unique<CListEntry>("Garage", "2"));
    combo.GetItemList().push_back(std::make_unique<CListEntry>("Garage again", "2"));
}

} // namespace

TEST(CGridCellComboTest, AValueSelectsTheFirstEntryWithItAndShowsItsText)
{
    CGridCellCombo combo;
    Fill(combo);
    EXPECT_EQ(combo.GetStyle(), CGridCellCombo::DropDown);
    EXPECT_EQ(combo.GetValue(), ""); // entry 0 until told otherwise

    combo.SetValue("2");
    EXPECT_EQ(combo.GetSelectedIndex(), 2);
    EXPECT_EQ(combo.GetText(), "Garage");
    EXPECT_EQ(combo.GetValue(), "2");

    // No entry and no free text: the choice stays.
    combo.SetValue("9");
    EXPECT_EQ(combo.GetSelectedIndex(), 2);
    EXPECT_EQ(combo.GetText(), "Garage");
    EXPECT_EQ(combo.GetValue(), "2");

    // The empty value belongs to entry 0, so it selects "---" rather than clearing the choice.
    combo.SetValue("");
    EXPECT_EQ(combo.GetText(), "---");
    EXPECT_EQ(combo.GetValue(), "");

    // The list changed after it was searched: added and altered entries count.
    combo.GetItemList().push_back(std::make_unique<CListEntry>("Cellar", "3"));
    combo.SetValue("3");
    EXPECT_EQ(combo.GetText(), "Cellar");
    // Changing an entry's value in place is seen too: "7" now finds entry 1, though earlier
    // searches met it with its old value "1".
    combo.GetItemList()[1]->m_strValue = "7";
    combo.SetValue("7");
    EXPECT_EQ(combo.GetText(), "Front door");
}

TEST(CGridCellComboTest, AnEntrysTextChoosesItAndItsValue)
{
    // What an ended edit puts into the cell: the chosen entry's text.
    CGridCellCombo combo;
    Fill(combo);
    combo.SetValue("1");
    // SetText looks the text up among the entries' texts; "Garage" is entry 2, so its value "2"
    // replaces "1".
    combo.SetText("Garage");
    EXPECT_EQ(combo.GetSelectedIndex(), 2);
    EXPECT_EQ(combo.GetValue(), "2");
    // Put back after a refusal.
    combo.SetText("Front door");
    EXPECT_EQ(combo.GetValue(), "1");
    // A text that is no entry changes no choice.
    combo.SetText("Cellar");
    // The cell still shows the typed text, while the value keeps the last chosen entry's "1".
    EXPECT_EQ(combo.GetText(), "Cellar");
    EXPECT_EQ(combo.GetValue(), "1");
}

TEST(CGridCellComboTest, FreeTextKeepsAValueThatNamesNoEntry)
{
    CGridCellCombo combo;
    Fill(combo);
    // With free text allowed, a value that matches no entry's value becomes both value and text; a
    // later matching value still selects its entry.
    combo.SetAllowFreeText(true);
    combo.SetValue("Back door");
    EXPECT_EQ(combo.GetText(), "Back door");
    EXPECT_EQ(combo.GetValue(), "Back door");
    combo.SetValue("1");
    EXPECT_EQ(combo.GetText(), "Front door");
    EXPECT_EQ(combo.GetValue(), "1");

    // Without entries and without free text there is nothing to select, so both value and text
    // stay empty.
    CGridCellCombo empty;
    empty.SetValue("x");
    EXPECT_EQ(empty.GetValue(), "");
    EXPECT_EQ(empty.GetText(), "");
}

TEST(CGridCellComboTest, ACopyShowsTheSourcesEntriesWithoutOwningThem)
{
    auto source = std::make_unique<CGridCellCombo>();
    Fill(*source);
    source->SetStyle(CGridCellCombo::DropDownList);
    CGridCellCombo copy;
    // CopyFrom takes the style and reads the source's entries: "1" finds Front door although the
    // copy's own list is empty.
    copy.CopyFrom(*source);
    EXPECT_EQ(copy.GetStyle(), CGridCellCombo::DropDownList);
    copy.SetValue("1");
    EXPECT_EQ(copy.GetText(), "Front door");
    EXPECT_TRUE(copy.GetItemList().empty());
    // After UseOwnItemList the copy searches only its own, empty list, so once the source is gone
    // "2" matches nothing.
    copy.UseOwnItemList();
    source.reset();
    copy.SetValue("2"); // no entries of its own: unchanged, no dangling list
    EXPECT_EQ(copy.GetText(), "Front door");
}

TEST(CGridCellOptionTest, TheMarkTogglesOnlyUnderThePoint)
{
    CGridCellOption option;
    option.SetMargin(3);
    // With margin 3, (40, 8) lies off the mark and changes nothing. (8, 8) lies on it, and each
    // click there flips the selection; the call returns false when switching on and true when
    // switching off.
    EXPECT_FALSE(option.ToggleAt(QPoint(40, 8)));
    EXPECT_FALSE(option.IsSelectedOption());
    EXPECT_FALSE(option.ToggleAt(QPoint(8, 8)));
    EXPECT_TRUE(option.IsSelectedOption());
    EXPECT_TRUE(option.ToggleAt(QPoint(8, 8)));
    EXPECT_FALSE(option.IsSelectedOption());

    // ASCII digits and the empty text pass; a letter anywhere fails the whole text.
    EXPECT_TRUE(CGridCellNumeric::IsAcceptedText("0123"));
    EXPECT_TRUE(CGridCellNumeric::IsAcceptedText(""));
    EXPECT_FALSE(CGridCellNumeric::IsAcceptedText("12a"));
    EXPECT_FALSE(CGridCellNumeric::IsAcceptedText(QString::fromUtf8("١٢"))); // other scripts' digits
}

// Every kind of cell in one record view's grid, for the eye.
class SpecialCellPictureTest : public GridInputTest
{
};

TEST_F(SpecialCellPictureTest, EveryKindIsDrawn)
{
    Build(5, 6, QSize(420, 140));
    grid->SetColumnCellType(1, &CGridCellNumeric::GetThisClass());
    grid->SetColumnCellType(2, &CGridCellCheck::GetThisClass());
    // SetColumnCellType hands back the column's cell, whose entries and style the checks below see
    // in rows 1 and 2.
    auto* combo = static_cast<CGridCellCombo*>(grid->SetColumnCellType(3, &CGridCellCombo::GetThisClass()));
    ASSERT_NE(combo, nullptr);
    Fill(*combo);
    combo->SetStyle(CGridCellCombo::DropDownList);
    grid->SetColumnCellType(4, &CGridCellOption::GetThisClass());
    grid->SetColumnCellType(5, &CGridCellButton::GetThisClass());
    grid->SetColumnWidth(3, 110, true, false);
    // Odd data rows get value "1" and even ones "2" in the combo column, so rows 1 and 2 show
    // Front door and Garage.
    owner.text = [](int dataRow, int col) {
        switch (col) {
        case 1: return QString::number(dataRow * 17);
        case 2: return QString(dataRow % 2 ? "1" : "0");
        case 3: return QString(dataRow % 2 ? "1" : "2");
        case 4: return QString("Opt %1").arg(dataRow);
        case 5: return QString("Set");
        default: return QString();
        }
    };
    grid->Refresh();
    TestWait::Settle();
    EXPECT_EQ(grid->GetCellAt(1, 3)->GetText(), "Front door");
    EXPECT_EQ(grid->GetCellAt(2, 3)->GetText(), "Garage");
    EXPECT_EQ(grid->GetCellAt(2, 3)->GetValue(), "2");

    // The image lands in a screenshots folder under the working directory, created if missing; a
    // failed save fails the test.
    const QString folder = QDir::currentPath() + "/screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(grid->grab().save(folder + "/grid_special_cells.png"));
}
