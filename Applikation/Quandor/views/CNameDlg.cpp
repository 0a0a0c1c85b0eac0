/*
 * Shows persons in a grid, either every person or only those whose transponder's reader list holds
 * the reader chosen in Reload. FillGrid counts the matching rows, builds the fixed columns and one
 * column per reader, and gives the transponder column a list of every number. OnGetCellText then
 * reads each cell from the person cache through m_lookups. An edit goes through OnGridBeginEdit,
 * which builds the row's own list, then through StoreEditedCell to StoreName or StoreTransponder,
 * which write through CPersonStore and refresh or refill. During a paste, IndexForBatch builds
 * name and number indexes once; StoreName keeps them current, and DropEditBatch or StoreEditBatch
 * clears them.
 */
#include "CNameDlg.h"

#include "CAppContext.h"
#include "CBusyScope.h"
#include "CFerrold_Handler.h"
#include "CGridCellCombo.h"
#include "CGridCellNumeric.h"
#include "CGridCtrl.h"
#include "CLanguageHandler.h"
#include "CPersonStore.h"
#include "CNotice.h"
#include "CRecordWriter.h"
#include "CtblLeser.h"
#include "CtblPerson.h"
#include "CtblTransponder.h"
#include "CtblZeitschema.h"
#include "GridRecords.h"

#include <QScrollBar>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

// Columns 1 to 4: title text, default width and whether it is taken
// exactly; the reader columns follow.
struct Column
{
    unsigned int title;
    int width;
    bool exact;
};
// kLayout[col - 1] describes column col: 1 shows the person's nNr, 2 the name, 3 the transponder
// number and 4 the time schema's name.
constexpr Column kLayout[] = {{20, 30, true}, {32, 130, false}, {15, 90, false}, {18, 80, false}};
constexpr int kNameColumn = 2;
constexpr int kTransponderColumn = 3;
// With n readers, FillGrid asks InitGrid for kColumns + n - 1 columns; for n = 3 that is 8
// columns, 0 to 7, and the reader columns are 5, 6 and 7.
constexpr int kFirstReaderColumn = 5;
// Shown for a person with no transponder or no schema, and offered as the first choice in every
// transponder list.
const QString kNone = QStringLiteral("---");

// Null when no database handler is open; every caller checks the result before using it.
CtblPerson* PersonTable(CAppContext& context)
{
    CFerrold_Handler* db = context.Database();
    return db ? db->Get_Ptr_To_tblPerson() : nullptr;
}

CtblTransponder* TransponderTable(CAppContext& context)
{
    CFerrold_Handler* db = context.Database();
    return db ? db->Get_Ptr_To_tblTransponder() : nullptr;
}

} // namespace

CNameDlg::CNameDlg(CAppContext& context, QWidget* parent)
    : CGridBaseDlg(context, parent)
    , m_lookups(context)
{
    setObjectName(QStringLiteral("CNameDlg"));
    SetHeading(16, QString());
}

CTestSeam<CTimeStamp::Clock>& CNameDlg::ClockSeam()
{
    // A function-local static, made on the first call and shared by every view; OnNewPerson reads
    // its clock and falls back to the system clock when none is set.
    static CTestSeam<CTimeStamp::Clock> seam("CNameDlg::ClockSeam");
    return seam;
}

int CNameDlg::Reload(quint32 readerId)
{
    m_nFilterID = readerId;
    // 0 makes the next FillGrid apply the default widths from kLayout; StoreTransponder and
    // OnNewPerson set 1 instead, which passes -1 rather than a width.
    m_bKeepColumnWidths = 0;
    SetHeading(16, ReaderName(readerId));
    FillGrid(kGridId, kColumns);
    return 1;
}

void CNameDlg::SetColumnTitles()
{
    CGridBaseDlg::SetColumnTitles();
    if (CGridCtrl* grid = GetGrid()) {
        for (int col = 1; col < kFirstReaderColumn; ++col)
            grid->SetColumnTitle(col, Text(kLayout[col - 1].title));
        grid->Refresh();
    }
}

void CNameDlg::FillGrid(quint32 gridId, int columns)
{
    if (DeferRefill(gridId, columns))
        return;
    // The rows are about to show other records: an open edit is stored
    // for the record it was typed on first.
    EndGridEdit();
    CFerrold_Handler* db = GetDBHandler();
    if (!db)
        return;
    // The caches may have been read again since the last fill.
    m_lookups.Reset();
    CtblPerson* persons = db->Get_Ptr_To_tblPerson();
    CtblTransponder* transponders = db->Get_Ptr_To_tblTransponder();
    CtblLeser* readers = db->Get_Ptr_To_tblLeser();
    // A person is counted only when its transponder id is found in the lookups and that
    // transponder's reader list holds the filter id; a person with no transponder is never shown
    // under a reader.
    const int rows = FilterRows(persons->GetAnz_Person(), [&](int i) {
        const auto* transponder = m_lookups.TransponderById(persons->Get_Person(i)->Transponder_ID);
        return transponder && ReaderListHolds(transponder->Leser_IDS, qint32(m_nFilterID));
    });
    // The drop-down from SetDropDown(-1, ...) is the column-wide list; OnGridBeginEdit swaps in a
    // row-specific one when an editor opens.
    InitGrid(QStringLiteral("02"), gridId, columns + readers->GetAnz_Leser() - 1, rows);
    CGridCtrl* grid = GetGrid();
    if (!grid)
        return;
    const bool widths = m_bKeepColumnWidths == 0;
    for (int col = 1; col < kFirstReaderColumn; ++col) {
        const Column& column = kLayout[col - 1];
        SetupColumn(col, Text(column.title), widths ? column.width : -1, column.exact, col == 1 || col == 4);
    }
    // Sorted by value, not by text.
    grid->SetColumnCellType(1, &CGridCellNumeric::GetThisClass());
    // The column's own list names every transponder; a row's list (the free
    // ones and the row's own) is built when its editor opens.
    QStringList numbers;
    numbers.reserve(transponders->GetAnz_Transponder());
    for (int i = 0; i < transponders->GetAnz_Transponder(); ++i)
        numbers << transponders->Get_Transponder(i)->TransponderNummer;
    SetDropDown(-1, kTransponderColumn, kNone, numbers);
    EndReaderColumnFill(kFirstReaderColumn, QStringLiteral("02"));
}

const CtblPerson::structPerson* CNameDlg::PersonOfRow(int dataRow) const
{
    CtblPerson* persons = PersonTable(Context());
    if (!persons)
        return nullptr;
    // CacheRow turns a grid data row into a cache index and gives a negative value outside the
    // rows, which ends up as null here.
    const int index = CacheRow(dataRow, persons->GetAnz_Person());
    return index >= 0 ? persons->Get_Person(index) : nullptr;
}

void CNameDlg::OnGetCellText(GRID_DISPINFO* info)
{
    CFerrold_Handler* db = GetDBHandler();
    if (!info || info->row < 1 || info->column < 1 || !db)
        return;
    const CtblPerson::structPerson* person = PersonOfRow(info->dataRow);
    if (!person)
        return;
    // Looked up once per call and shared by column 3, column 4 and the reader columns.
    const CtblTransponder::structTransponder* transponder = m_lookups.TransponderById(person->Transponder_ID);
    switch (info->column) {
    case 1: info->valueText = QString::number(person->nNr); break;
    case kNameColumn: info->valueText = person->Name; break;
    case kTransponderColumn:
        // A person without a transponder shows the list's "---".
        info->valueText = transponder ? transponder->TransponderNummer : QString();
        info->displayText = transponder ? transponder->TransponderNummer : kNone;
        break;
    case 4: {
        // Stays "---" when the person has no transponder or no schema has the transponder's
        // Zeitfenster_ID.
        info->valueText = kNone;
        if (transponder) {
            // The callback returns false once it has taken the name of the matching schema, and
            // true for every other schema.
            db->Get_Ptr_To_tblZeitschema()->ForEachSchema([&](const CtblZeitschema::structZeitschema& row) {
                if (row.ID_Zeitschema != transponder->Zeitfenster_ID)
                    return true;
                info->valueText = row.Bezeichnung;
                return false;
            });
        }
        CLanguageHandler* language = GetLanguage();
        // The stored German name for full access is shown in English only when active language 1
        // is selected.
        if (info->valueText == CtblZeitschema::kFullAccessGerman && language && language->GetAktivLanguage() == 1)
            info->valueText = CtblZeitschema::kFullAccessEnglish;
        break;
    }
    default: {
        // A reader column shows "1" when that reader is in the transponder's reader list,
        // otherwise "0"; without a transponder it always shows "0".
        const bool on = transponder && ReaderListHolds(transponder->Leser_IDS, ReaderOfColumn(info->column));
        info->valueText = on ? QStringLiteral("1") : QStringLiteral("0");
        break;
    }
    }
}

void CNameDlg::OnGetCellColor(GRID_DISPINFO* info)
{
    // Columns 1, 4 and the reader columns are painted grey; these are the columns StoreEditedCell
    // stores nothing for.
    if (info && info->row >= 1 && (info->column == 1 || info->column == 4 || info->column >= kFirstReaderColumn))
        SetCellColors(true, info, 0xB9B9B9, 0);
}

QStringList CNameDlg::OfferedTransponders(qint32 personId) const
{
    QStringList numbers{kNone};
    CtblTransponder* transponders = TransponderTable(Context());
    for (int i = 0; transponders && i < transponders->GetAnz_Transponder(); ++i) {
        const auto* transponder = transponders->Get_Transponder(i);
        // Person_ID 0 marks a free transponder; a transponder held by another person is never
        // offered.
        if (transponder->Person_ID == 0 || transponder->Person_ID == personId)
            numbers << transponder->TransponderNummer;
    }
    return numbers;
}

qint64 CNameDlg::OnGridBeginEdit(GRID_NOTIFY* notify)
{
    if (!notify || notify->row < 1)
        return -1;
    const CtblPerson::structPerson* person = PersonOfRow(notify->dataRow);
    if (!person)
        return -1;
    // A paste needs no list to choose from: the column's own names every
    // transponder, and the write takes only one the row may have.
    if (notify->column != kTransponderColumn || InEditBatch())
        return 0;
    // The row's list, built now that it opens, not the column's: the free
    // transponders and the person's own.
    return SetDropDown(notify->dataRow, kTransponderColumn, kNone, OfferedTransponders(person->ID_Person).mid(1))
               ? 0
               : -1;
}

bool CNameDlg::StoreEditedCell(GRID_NOTIFY* notify)
{
    if (!notify || notify->row < 1)
        return false;
    const CtblPerson::structPerson* person = PersonOfRow(notify->dataRow);
    if (!person)
        return false;
    switch (notify->column) {
    case kNameColumn: return StoreName(person->ID_Person, notify->text2);
    case kTransponderColumn: return StoreTransponder(person->ID_Person, notify->text2);
    default: return true;
    }
}

bool CNameDlg::StoreName(qint32 personId, const QString& name)
{
    CtblPerson* persons = PersonTable(Context());
    // A name that NameFits rejects is refused without any notice.
    if (!persons || !NameFits(name))
        return false;
    bool taken = false;
    // In a paste the count index replaces the walk over every person. Example: pasting into 10,000
    // rows of a 10,000-person table would otherwise cost 100,000,000 comparisons.
    if (InEditBatch()) {
        IndexForBatch();
        taken = m_batchNames.value(name) > 0;
    }
    for (int i = 0; !InEditBatch() && !taken && i < persons->GetAnz_Person(); ++i)
        taken = persons->Get_Person(i)->Name == name;
    if (taken) {
        CNotice::ShowNotice(85);
        return false;
    }
    const auto* person = persons->FindByKey(personId);
    // Taken before the write, so the batch count of the old name can be lowered afterwards.
    const QString before = person ? person->Name : QString();
    CFerrold_Handler* db = GetDBHandler();
    const CRecordWriter::Result result = CPersonStore(*db).Rename(personId, name);
    // NotFound shows notice 77; any other result except Written fails with no notice.
    if (result == CRecordWriter::Result::NotFound)
        CNotice::ShowNotice(77);
    if (result != CRecordWriter::Result::Written)
        return false;
    // Keeps the index in step with the write. Example: a paste of "X" renames the first row and
    // makes the count of "X" 1, so every later row sees "X" as taken, gets notice 85 and stays
    // unchanged.
    if (m_bBatchIndexed) {
        if (--m_batchNames[before] <= 0)
            m_batchNames.remove(before);
        ++m_batchNames[name];
    }
    // Only a name changed, so the row set is unchanged and a repaint is enough.
    if (CGridCtrl* grid = GetGrid())
        grid->Refresh();
    return true;
}

bool CNameDlg::StoreTransponder(qint32 personId, const QString& number)
{
    CFerrold_Handler* db = GetDBHandler();
    if (!db)
        return false;
    CtblTransponder* transponders = db->Get_Ptr_To_tblTransponder();
    // Among the transponders the row was offered: with a number stored
    // twice, another person's transponder is never taken.
    qint32 link = 0;
    const auto offered = [personId](const CtblTransponder::structTransponder* transponder) {
        return transponder && (transponder->Person_ID == 0 || transponder->Person_ID == personId);
    };
    // m_batchNumbers lists every id stored with this number, in cache order; the first one the row
    // may take wins.
    if (!number.isEmpty() && InEditBatch()) {
        IndexForBatch();
        for (qint32 key : m_batchNumbers.value(number)) {
            if (offered(transponders->FindByKey(key))) {
                link = key;
                break;
            }
        }
    }
    for (int i = 0; !number.isEmpty() && !InEditBatch() && i < transponders->GetAnz_Transponder() && link == 0; ++i) {
        const auto* transponder = transponders->Get_Transponder(i);
        if (transponder->TransponderNummer == number && offered(transponder))
            link = transponder->ID_Transponder;
    }
    // A non-empty number that matches no offered transponder is refused; an empty number leaves
    // link 0, which removes the person's transponder.
    if (!number.isEmpty() && link == 0)
        return false;

    switch (CPersonStore(*db).SetTransponder(personId, link)) {
    case CPersonStore::LinkResult::Stored: break;
    case CPersonStore::LinkResult::PersonNotFound: CNotice::ShowNotice(77); return false;
    case CPersonStore::LinkResult::TransponderNotFound: CNotice::ShowNotice(75); return false;
    case CPersonStore::LinkResult::Failed: return false;
    }
    // The person's transponder changed, so the cached lookups are stale, and under a reader filter
    // the row may now leave or join the view, so the grid is filled again.
    m_lookups.Reset();
    m_bKeepColumnWidths = 1;
    FillGrid(kGridId, kColumns);
    return true;
}

void CNameDlg::IndexForBatch()
{
    // Built only once per paste, at its first cell; DropEditBatch resets the flag.
    if (m_bBatchIndexed)
        return;
    m_bBatchIndexed = true;
    if (CtblPerson* persons = PersonTable(Context())) {
        for (int i = 0; i < persons->GetAnz_Person(); ++i)
            ++m_batchNames[persons->Get_Person(i)->Name];
    }
    if (CtblTransponder* transponders = TransponderTable(Context())) {
        for (int i = 0; i < transponders->GetAnz_Transponder(); ++i) {
            const auto* transponder = transponders->Get_Transponder(i);
            // A number stored twice gets both ids, in cache order.
            m_batchNumbers[transponder->TransponderNummer].append(transponder->ID_Transponder);
        }
    }
}

void CNameDlg::DropEditBatch()
{
    // Resetting the flag makes the next paste build the indexes from the tables as they are then.
    m_bBatchIndexed = false;
    m_batchNames.clear();
    m_batchNumbers.clear();
}

bool CNameDlg::StoreEditBatch()
{
    // Each cell was written as it came.
    DropEditBatch();
    return true;
}

void CNameDlg::ClearTransponderAssignments(qint32 personId)
{
    if (CFerrold_Handler* db = GetDBHandler())
        CPersonStore(*db).ForgetTransponderLinks(personId);
}

CRecordViewMenu CNameDlg::ContextMenu() const
{
    CRecordViewMenu menu({CRecordViewMenu::ID_INSERT, CRecordViewMenu::ID_DELETE, CRecordViewMenu::ID_DELETE_ALL});
    const std::size_t selected = SelectedRows().size();
    // New persons can be added only in the unfiltered view. Delete uses text 67 for two or more
    // selected rows and 62 for one, and Delete all needs a row besides the header.
    menu.Modify(CRecordViewMenu::ID_INSERT, Text(61), m_nFilterID == 0);
    menu.Modify(CRecordViewMenu::ID_DELETE, Text(selected >= 2 ? 67 : 62), selected >= 1);
    menu.Modify(CRecordViewMenu::ID_DELETE_ALL, Text(63), GetGrid() && GetGrid()->GetRowCount() > 1);
    return menu;
}

void CNameDlg::OnGridRClick(GRID_NOTIFY* notify)
{
    if (!notify)
        return;
    // Any other result, including a dismissed menu, does nothing.
    switch (ContextMenu().Track(this, MenuPoint(notify))) {
    case CRecordViewMenu::ID_INSERT: OnNewPerson(); break;
    case CRecordViewMenu::ID_DELETE: OnDelete(); break;
    case CRecordViewMenu::ID_DELETE_ALL: OnDeleteAll(); break;
    default: break;
    }
}

void CNameDlg::OnNewPerson()
{
    CFerrold_Handler* db = GetDBHandler();
    if (!db || m_nFilterID != 0)
        return;
    // Seeded right before the draw: two persons made within one second get
    // one name, as they always did.
    const CTimeStamp::Clock clock = ClockSeam().Get();
    // The time is cut to whole seconds by to_time_t before it seeds rand.
    const qint64 now = qint64(std::chrono::system_clock::to_time_t(clock ? clock() : std::chrono::system_clock::now()));
    std::srand(unsigned(now));
    // rand() % 0xFFFF lies between 0 and 65534 and is written in upper-case hexadecimal; for
    // example, 255 gives "Person_FF".
    const QString name = QStringLiteral("Person_") + QString::number(std::rand() % 0xFFFF, 16).toUpper();
    // A failed Add leaves the grid as it was.
    if (!CPersonStore(*db).Add(name))
        return;
    m_bKeepColumnWidths = 1;
    FillGrid(kGridId, kColumns);
    if (CGridCtrl* grid = GetGrid()) {
        grid->ResetScrollBars();
        // Scrolls the view to its last row.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    }
}

void CNameDlg::OnDelete()
{
    CtblPerson* persons = PersonTable(Context());
    CGridCtrl* grid = GetGrid();
    const std::vector<int> rows = SelectedRows();
    // A single selected row asks with text 69, several rows with text 68.
    if (!persons || !grid || rows.empty() || !CNotice::Confirm(rows.size() < 2 ? 69 : 68))
        return;
    // Keys are taken from the rows before anything is deleted, because each delete changes which
    // person a data row shows.
    const std::vector<qint32> keys = KeysOfRows(
        rows, [this](int dataRow) { return PersonOfRow(dataRow); },
        [](const CtblPerson::structPerson& person) { return person.ID_Person; });
    DeletePersons(&keys);
}

void CNameDlg::OnDeleteAll()
{
    CtblPerson* persons = PersonTable(Context());
    if (!persons || !CNotice::Confirm(64))
        return;
    if (m_nFilterID == 0) {
        // Null tells DeletePersons to delete every person.
        DeletePersons(nullptr);
        return;
    }
    // Every person shown, selected or not.
    const auto keys = ShownKeys(persons->GetAnz_Person(), [persons](int i) { return persons->Get_Person(i)->ID_Person; });
    DeletePersons(&keys);
}

void CNameDlg::DeletePersons(const std::vector<qint32>* keys)
{
    // CPersonStore gets the busy flag, a refill to run, a wait cursor, and
    // ClearTransponderAssignments to call for each deleted person's links in the cache.
    if (CFerrold_Handler* db = GetDBHandler())
        CPersonStore(*db).Delete(
            keys, &m_bBusy, [this] { FillGrid(kGridId, kColumns); }, CBusyScope::WaitCursor(&Context()),
            [this](qint32 personId) { ClearTransponderAssignments(personId); });
}
