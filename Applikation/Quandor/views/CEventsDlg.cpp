/*
 * Shows the events table in a grid, either all events or only those of one reader. ShowEvents sets
 * the reader filter, re-reads the event cache when a quick look at the table shows it is out of
 * step, sets the heading and fills the grid. FillGrid collects the cache indexes that match the
 * filter, sizes the grid from them and resets the lookup cache. OnGetCellText then formats each
 * cell on demand from the cache row that CacheRow gives for the grid row. The only change offered
 * is deleting everything shown: CRecordDeleter updates the cache and then refills the grid.
 */
#include "CEventsDlg.h"

#include "CAppContext.h"
#include "CBusyScope.h"
#include "CFerrold_Handler.h"
#include "CGridCellDate.h"
#include "CGridCellNumeric.h"
#include "CGridCellTime.h"
#include "CGridCtrl.h"
#include "CtblEvents.h"
#include "CtblLeser.h"
#include "CRecordDeleter.h"
#include "CNotice.h"
#include "GridRecords.h"

namespace {

// A text ID for the column heading, resolved through Text, and the column's starting width.
struct Column
{
    unsigned int title;
    int width;
};
// Columns 1 to 10.
constexpr Column kLayout[] = {{20, 60}, {21, 110}, {73, 110}, {14, 110}, {22, 70},
                               {23, 50}, {24, 110}, {25, 140}, {26, 110}, {27, 160}};

// The reader's present name; "---" for a reader no longer there.
QString ReaderNameOf(CFerrold_Handler& db, qint32 readerId)
{
    // A linear search of the reader cache by ID, where the first match wins.
    CtblLeser* readers = db.Get_Ptr_To_tblLeser();
    for (int i = 0; i < readers->GetAnz_Leser(); ++i) {
        if (readers->Get_Leser(i)->ID_Leser == readerId)
            return readers->Get_Leser(i)->Bezeichnung;
    }
    return QStringLiteral("---");
}

} // namespace

CEventsDlg::CEventsDlg(CAppContext& context, QWidget* parent)
    : CGridBaseDlg(context, parent)
    , m_lookups(context)
{
    setObjectName(QStringLiteral("CEventsDlg"));
    // The heading has no reader name until ShowEvents supplies one.
    SetHeading(17, QString());
}

void CEventsDlg::ShowEvents(quint32 readerId)
{
    // 0 means no filter: every event is shown, and column 4 shows the reader name stored with the
    // event.
    m_nFilterID = readerId;
    // Events a reading stored without re-reading the cache (a run that
    // ended early) must not stay hidden: a cheap look at the table tells.
    if (CFerrold_Handler* db = GetDBHandler()) {
        CtblEvents* events = db->Get_Ptr_To_tblEvents();
        int count = 0;
        qint32 largest = 0;
        const int cached = events->GetAnz_Events();
        // The cache is re-read when the row count differs or the largest key differs. For example,
        // with 5 cached events whose largest key is 12 and 5 stored events whose largest key is
        // 14, rows were replaced, so the cache is re-read. If ReadKeyRange fails, the cache is
        // kept as it is.
        if (events->ReadKeyRange(&count, &largest)
            && (count != cached || (cached > 0 && largest != events->GetMajorID_Events())))
            events->_Requery();
    }
    SetHeading(17, ReaderName(readerId));
    FillGrid(kGridId, kColumns);
    m_bKeepColumnWidths = 1;
}

void CEventsDlg::SetColumnTitles()
{
    CGridBaseDlg::SetColumnTitles();
    if (CGridCtrl* grid = GetGrid()) {
        // Grid columns 1 to 10 map to kLayout[0] to kLayout[9].
        for (int col = 1; col <= 10; ++col)
            grid->SetColumnTitle(col, Text(kLayout[col - 1].title));
        grid->Refresh();
    }
}

void CEventsDlg::FillGrid(quint32 gridId, int columns)
{
    if (DeferRefill(gridId, columns))
        return;
    // The rows are about to show other records: an open edit is stored
    // for the record it was typed on first.
    EndGridEdit();
    // Keys may have changed in place since the last fill.
    m_lookups.Reset();
    CFerrold_Handler* db = GetDBHandler();
    CtblEvents* events = db ? db->Get_Ptr_To_tblEvents() : nullptr;
    const int cached = events ? events->GetAnz_Events() : 0;
    // Row 0 is the heading row, which OnGetCellText skips. For example, 3 matching events out of 8
    // give a grid of 4 rows.
    int rows = cached + 1;
    m_arFilteredRows.clear();
    if (m_nFilterID != 0) {
        for (int i = 0; i < cached; ++i) {
            // The cast lets the signed reader ID be compared with the unsigned filter.
            if (quint32(events->Get_Event(i)->Leser_ID) == m_nFilterID)
                m_arFilteredRows.push_back(i);
        }
        rows = int(m_arFilteredRows.size()) + 1;
    }
    InitGrid(QStringLiteral("01"), gridId, columns, rows);
    CGridCtrl* grid = GetGrid();
    if (!grid)
        return;
    // Equal values in the sorted column keep the time's order.
    grid->SetSecondarySortColumn(6);
    for (int col = 1; col <= 10; ++col)
        SetupColumn(col, Text(kLayout[col - 1].title), kLayout[col - 1].width, true, true);
    // Sorted by what they stand for, not by their text.
    grid->SetColumnCellType(1, &CGridCellNumeric::GetThisClass());
    grid->SetColumnCellType(5, &CGridCellDate::GetThisClass());
    grid->SetColumnCellType(6, &CGridCellTime::GetThisClass());
    ResetSortState();
    LoadGridLayout(QStringLiteral("01"));
    grid->Refresh();
}

void CEventsDlg::OnGetCellText(GRID_DISPINFO* info)
{
    CFerrold_Handler* db = GetDBHandler();
    if (!info || info->row < 1 || info->column < 1 || !db)
        return;
    CtblEvents* events = db->Get_Ptr_To_tblEvents();
    // A negative index leaves the cell empty.
    const int index = CacheRow(info->dataRow, events->GetAnz_Events());
    if (index < 0)
        return;
    const CtblEvents::structEvents* event = events->Get_Event(index);
    switch (info->column) {
    case 1: info->valueText = QString::number(event->nNr); break;
    case 2: info->valueText = event->Transpondernummer; break;
    case 3: {
        // Read from the person's side; "---" for none.
        const auto* transponder = m_lookups.TransponderByNumber(event->Transpondernummer);
        const auto* person = transponder ? m_lookups.PersonHolding(transponder->ID_Transponder) : nullptr;
        info->valueText = person ? person->Name : QStringLiteral("---");
        break;
    }
    // When filtered, the reader's present name is looked up; when unfiltered, the name stored with
    // the event is shown.
    case 4: info->valueText = m_nFilterID == 0 ? event->LeserName.ToString() : ReaderNameOf(*db, event->Leser_ID); break;
    // The text is split as two characters, dot, two characters, dot, the rest: "ABCDEFGH" becomes
    // "AB.CD.EFGH".
    case 5: info->valueText = event->Datum.left(2) + u'.' + event->Datum.mid(2, 2) + u'.' + event->Datum.mid(4); break;
    // For example, "1430" becomes "14:30".
    case 6: info->valueText = event->Uhrzeit.left(2) + u':' + event->Uhrzeit.mid(2); break;
    case 7: info->valueText = event->Binaerwert1; break;
    case 8: info->valueText = event->Event1; break;
    case 9: info->valueText = event->Binaerwert2; break;
    case 10: info->valueText = event->Event2; break;
    default: break;
    }
}

void CEventsDlg::OnGetCellColor(GRID_DISPINFO* info)
{
    // Only data cells of the ten columns are colored; the heading row and column 0 are left alone.
    if (info && info->row >= 1 && info->column >= 1 && info->column <= 10)
        SetCellColors(true, info, 0xB9B9B9, 0);
}

CRecordViewMenu CEventsDlg::ContextMenu() const
{
    CRecordViewMenu menu({CRecordViewMenu::ID_INSERT, CRecordViewMenu::ID_DELETE, CRecordViewMenu::ID_DELETE_ALL});
    // Events are never added or deleted one by one here.
    menu.Modify(CRecordViewMenu::ID_INSERT, Text(61), false);
    menu.Modify(CRecordViewMenu::ID_DELETE, Text(62), false);
    // "Delete all" is enabled only when at least one data row is below the heading.
    menu.Modify(CRecordViewMenu::ID_DELETE_ALL, Text(63), GetGrid() && GetGrid()->GetRowCount() > 1);
    return menu;
}

void CEventsDlg::OnGridRClick(GRID_NOTIFY* notify)
{
    if (!notify)
        return;
    // Only the "delete all" choice acts, since the other two entries are disabled.
    if (ContextMenu().Track(this, MenuPoint(notify)) == CRecordViewMenu::ID_DELETE_ALL)
        OnDeleteAll();
}

void CEventsDlg::OnDeleteAll()
{
    CFerrold_Handler* db = GetDBHandler();
    // Nothing happens without a database handler or the user's confirmation.
    if (!db || !CNotice::Confirm(64))
        return;
    CtblEvents* events = db->Get_Ptr_To_tblEvents();
    CRecordDeleter deleter(*events, 75);
    deleter.waitCursor = CBusyScope::WaitCursor(&Context());
    deleter.busyFlag = &m_bBusy;
    // A null set means every row was deleted, so the whole cache is cleared; otherwise only the
    // rows with deleted keys are removed.
    deleter.updateCaches = [events](const QSet<qint32>* deleted) {
        if (!deleted)
            events->RemoveAllData();
        else
            events->RemoveIf([deleted](const CtblEvents::structEvents& row) { return deleted->contains(row.ID_Events); });
    };
    deleter.reread = [events] { events->_Requery(); };
    deleter.refill = [this] { FillGrid(kGridId, kColumns); };
    // Unfiltered, the whole table is deleted; filtered, only the keys of the shown rows are
    // deleted.
    if (m_nFilterID == 0) {
        deleter.DeleteAll();
        return;
    }
    // Every row shown, selected or not: the filtered list holds exactly them.
    deleter.DeleteKeys(ShownKeys(events->GetAnz_Events(), [events](int i) { return events->Get_Event(i)->ID_Events; }));
}
