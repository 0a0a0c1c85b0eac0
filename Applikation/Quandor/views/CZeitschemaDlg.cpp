/*
 * Shows the time schemas in a grid that reads straight from the handler's tblZeitschema cache.
 * With m_nFilterID 0 it is an overview with one row per schema (number and name). Otherwise it
 * shows the kRowsPerSchema rows of one schema, with hour and minute combos for from and to and a
 * check per weekday. Every cell is mapped to a cache index by CacheRowOf. Renames, cell edits,
 * adds, copies, resets and deletes go through a CZeitschemaStore that FollowHandler keeps bound to
 * the current handler. Context-menu commands run queued after the right click, refill the grid and
 * update the context's tree children. The built-in (protected) schema is greyed and can't be
 * renamed, edited, reset or deleted.
 */
#include "CZeitschemaDlg.h"

#include "CAppContext.h"
#include "CBusyScope.h"
#include "CDialogRunner.h"
#include "CFerrold_Handler.h"
#include "CGridCellCheck.h"
#include "CGridCellCombo.h"
#include "CGridCellNumeric.h"
#include "CGridCtrl.h"
#include "CLanguageHandler.h"
#include "CRecordViewMenu.h"
#include "CNotice.h"
#include "CShowMessage.h"
#include "CZeitschemaRules.h"
#include "CZeitschemaStore.h"
#include "CtblZeitschema.h"
#include "GridConstants.h"
#include "GridRecords.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>

namespace {

// Columns 1 to 14: title text and width with one schema shown and in the
// overview (0 hides the column).
struct Column
{
    // Language text id of the column's title.
    unsigned int title;
    // Column width while one schema is shown; 0 hides the column.
    int oneSchema;
    // Column width in the overview; 0 hides the column.
    int overview;
};
// Entry i describes grid column i + 1. The name column (3) is 115 wide in both modes, and columns
// 4 to 14 (times and weekdays) show only for one schema. Column 2 is 0 in both modes, so it is
// always hidden.
constexpr Column kLayout[] = {{20, 30, 30}, {31, 0, 0},  {28, 115, 115}, {34, 45, 0}, {35, 45, 0},
                               {36, 45, 0},  {37, 45, 0}, {38, 35, 0},    {39, 35, 0}, {40, 35, 0},
                               {41, 35, 0},  {42, 35, 0}, {43, 35, 0},    {44, 35, 0}};
// The cache holds this many consecutive rows per schema, and all of the index arithmetic below
// divides or multiplies by it.
constexpr int kRowsPerSchema = CZeitschemaStore::kRowsPerSchema;
// Background for cells this view doesn't let the user change (see OnGetCellColor).
constexpr COLORREF kGrey = 0xB9B9B9;

// Language texts.
constexpr unsigned int kFullAccessText = 81;
constexpr unsigned int kInsertText = 61;
constexpr unsigned int kDeleteText = 62;
constexpr unsigned int kDeleteManyText = 67;
constexpr unsigned int kDeleteAllText = 63;
constexpr unsigned int kResetText = 204;
constexpr unsigned int kCopyText = 206;
constexpr unsigned int kAskDeleteAllText = 64;
constexpr unsigned int kAskDeleteManyText = 68;
constexpr unsigned int kAskDeleteOneText = 69;
constexpr unsigned int kAskResetText = 207;
constexpr unsigned int kNotFoundText = 79;
constexpr unsigned int kDoneText = 173;
constexpr unsigned int kDatabaseFailedText = 83;
constexpr unsigned int kCheckDatabaseText = 84;
constexpr unsigned int kBuiltInText = 283;
constexpr unsigned int kNotDeletedText = 300;

} // namespace

// The store starts without a handler; FollowHandler replaces it before a command or a fill uses
// it.
CZeitschemaDlg::CZeitschemaDlg(CAppContext& context, QWidget* parent)
    : CGridBaseDlg(context, parent)
    , m_pStore(std::make_unique<CZeitschemaStore>(nullptr))
{
    setObjectName(QStringLiteral("CZeitschemaDlg"));
    SetHeading(18, QString());
}

CZeitschemaDlg::~CZeitschemaDlg() = default;

void CZeitschemaDlg::FollowHandler()
{
    // A restore replaces the handler; the last command's outcome stays
    // readable as long as the handler does.
    CFerrold_Handler* db = GetDBHandler();
    // The store is only replaced when the handler pointer differs, so ReportFailure reads
    // LastFailure and LastError from the same store the command just used.
    if (!m_pStore || m_pStore->Handler() != db)
        m_pStore = std::make_unique<CZeitschemaStore>(db);
}

int CZeitschemaDlg::ShowSchemas(quint32 schemaNumber)
{
    // The filter is the schema's 1-based position in cache order, with 0 meaning the overview.
    // CacheRowOf, the colours and the edits all compute from it.
    m_nFilterID = schemaNumber;
    FollowHandler();
    SetHeading(18, ShownName(int(schemaNumber) - 1));
    FillGrid(kGridId, kColumns);
    // Always reports success; FillGrid gives no outcome back.
    return 1;
}

QString CZeitschemaDlg::ShownName(int schema) const
{
    return ShownName(m_pStore ? m_pStore->Name(schema) : QString());
}

QString CZeitschemaDlg::ShownName(const QString& name) const
{
    // Only the English language (1) swaps the stored full-access name for language text 81; every
    // other language shows the name as stored.
    CLanguageHandler* language = GetLanguage();
    const bool english = language && language->GetAktivLanguage() == 1;
    return english && CtblZeitschema::IsFullAccessName(name) ? Text(kFullAccessText) : name;
}

void CZeitschemaDlg::SetColumnTitles()
{
    // Titles and the heading are taken from the language texts each time, so calling this again
    // shows them in the active language.
    SetHeading(18, m_nFilterID == 0 ? QString() : ShownName(int(m_nFilterID) - 1));
    if (CGridCtrl* grid = GetGrid()) {
        for (int col = 1; col <= 14; ++col)
            grid->SetColumnTitle(col, Text(kLayout[col - 1].title));
        grid->Refresh();
    }
}

void CZeitschemaDlg::FillGrid(quint32 gridId, int columns)
{
    // When DeferRefill postpones the fill, nothing here runs now, not even ending the open edit.
    if (DeferRefill(gridId, columns))
        return;
    // The rows are about to show other records: an open edit is stored
    // for the record it was typed on first.
    EndGridEdit();
    CFerrold_Handler* db = GetDBHandler();
    if (!db)
        return;
    FollowHandler();
    const bool overview = m_nFilterID == 0;
    // One header row plus the data rows: in the overview one per schema (5 schemas give 6 rows),
    // otherwise the schema's kRowsPerSchema rows.
    const int rows = overview ? m_pStore->SchemaCount() + 1 : kRowsPerSchema + 1;
    InitGrid(QStringLiteral("04"), gridId, columns, rows);
    CGridCtrl* grid = GetGrid();
    if (!grid)
        return;
    // Column 1 is numeric, columns 2 and 8 to 14 are checks, 4 to 7 are combos, and column 3 keeps
    // the default cell type.
    for (int col = 1; col <= 14; ++col) {
        const Column& column = kLayout[col - 1];
        if (col == 1) {
            grid->SetColumnCellType(col, &CGridCellNumeric::GetThisClass());
        } else if (col == 2 || col >= 8) {
            grid->SetColumnCellType(col, &CGridCellCheck::GetThisClass());
        } else if (col >= 4) {
            // The cell made now would show its predecessor's choices; it
            // gets its own, made afresh by every fill.
            auto* combo = dynamic_cast<CGridCellCombo*>(grid->SetColumnCellType(col, &CGridCellCombo::GetThisClass()));
            if (combo) {
                combo->UseOwnItemList();
                combo->SetStyle(CGridCellCombo::DropDownList);
                CGridItemArray& items = combo->GetItemList();
                items.clear();
                // Even columns (4, 6) are hours with 24 entries; odd ones (5, 7) are minutes with
                // 60 entries.
                const int count = col % 2 == 0 ? 24 : 60;
                for (int v = 0; v < count; ++v) {
                    // Zero-padded to two digits, so v = 7 gives "07" as both text and value.
                    const QString two = QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
                    items.push_back(std::make_unique<CListEntry>(two, two, 0, 0));
                }
            }
        }
        // A shown column is at least as wide as its title, in either
        // language and font; a hidden one stays at 0.
        const int width = overview ? column.overview : column.oneSchema;
        SetupColumn(col, Text(column.title), width, width == 0, true);
    }
    ResetSortState();
    // The stored layout is loaded after the columns are set up, so its widths override the
    // defaults from kLayout; the loop below undoes that for hidden columns.
    LoadGridLayout(QStringLiteral("04"));
    // A width stored for one mode must not show the other mode's hidden
    // columns: the overview shows only the number and the name, and the
    // change mark is never shown.
    for (int col = 2; col <= 14; ++col) {
        if ((overview ? kLayout[col - 1].overview : kLayout[col - 1].oneSchema) == 0)
            grid->SetColumnWidth(col, 0, true, false);
    }
    grid->Refresh();
}

// Data row 0 is the header, so d is the 0-based data row and anything below it maps to -1.
int CZeitschemaDlg::CacheRowOf(int dataRow) const
{
    const int d = dataRow - 1;
    if (d < 0 || !m_pStore)
        return -1;
    // In the overview a row shows its schema's first cache row, so d times kRowsPerSchema. With
    // one schema only its first kRowsPerSchema rows map, offset by the schema's position. For
    // example, with four rows per schema, filter 3 and data row 2 give 1 + 4 * 2 = 9. The qint64
    // keeps a large filter value from overflowing.
    const qint64 index = m_nFilterID == 0 ? qint64(kRowsPerSchema) * d
                                          : (d < kRowsPerSchema ? d + qint64(kRowsPerSchema) * (qint64(m_nFilterID) - 1)
                                                                : -1);
    // Only whole schemas count: a schema number beyond them shows nothing.
    return index >= 0 && index < qint64(m_pStore->SchemaCount()) * kRowsPerSchema ? int(index) : -1;
}

// Takes a displayed row, which sorting can move, and gives the schema's 0-based position, or -1
// for the header or rows beyond the cache.
int CZeitschemaDlg::SchemaOfRow(int row) const
{
    CGridCtrl* grid = GetGrid();
    if (!grid || row < 1)
        return -1;
    const int mapped = grid->GetDataRow(row);
    // A negative mapping means the grid has no data row for it, and the displayed row is then used
    // as the data row.
    const int dataRow = mapped >= 0 ? mapped : row;
    const int index = CacheRowOf(dataRow);
    return index < 0 ? -1 : index / kRowsPerSchema;
}

void CZeitschemaDlg::OnGetCellText(GRID_DISPINFO* info)
{
    CFerrold_Handler* db = GetDBHandler();
    if (!info || info->row < 1 || info->column < 1 || info->column > 14 || !db)
        return;
    // Rows past the cache stay blank rather than reading outside it.
    const int index = CacheRowOf(info->dataRow);
    if (index < 0)
        return;
    const CtblZeitschema::structZeitschema* row = db->Get_Ptr_To_tblZeitschema()->Get_Zeitschema(index);
    // Columns 8 to 14 show Monday to Sunday in this order.
    const int weekdays[] = {row->Montag, row->Dienstag, row->Mittwoch, row->Donnerstag,
                            row->Freitag, row->Samstag, row->Sonntag};
    switch (info->column) {
    case 1: info->valueText = QString::number(row->nNr); break;
    case 2: info->valueText = QString::number(row->UpdateOK); break;
    case 3: info->valueText = ShownName(row->Bezeichnung); break;
    // From and to are stored as one text each: the first two characters are the hour and the rest
    // the minutes, so "0730" shows "07" and "30".
    case 4: info->valueText = row->Von.left(2); break;
    case 5: info->valueText = row->Von.mid(2); break;
    case 6: info->valueText = row->Bis.left(2); break;
    case 7: info->valueText = row->Bis.mid(2); break;
    default: info->valueText = QString::number(weekdays[info->column - 8]); break;
    }
}

void CZeitschemaDlg::OnGetCellColor(GRID_DISPINFO* info)
{
    if (!info || info->row < 1 || info->column < 1 || info->column > 14 || !m_pStore)
        return;
    const bool overview = m_nFilterID == 0;
    const int index = CacheRowOf(info->dataRow);
    // In the overview the schema follows from the row; with one schema shown it is the filter's
    // position for every row.
    const int schema = overview ? (index < 0 ? -1 : index / kRowsPerSchema) : int(m_nFilterID) - 1;
    // The built-in schema is grey wherever it shows, whatever its name's
    // text in the active language.
    const bool builtIn = schema >= 0 && m_pStore->FirstRow(schema) && m_pStore->IsProtected(schema);
    // Greyed: the built-in schema, rows past the cache, every overview column except the name, and
    // the number, mark and name columns of a single schema. The last test compares the text
    // OnGetCellText has already placed in valueText.
    const bool grey = builtIn || index < 0 || (overview && info->column != 3) || (!overview && info->column <= 3)
                      || (overview && info->valueText == Text(kFullAccessText));
    if (grey)
        SetCellColors(true, info, kGrey, 0);
}

QList<qint32> CZeitschemaDlg::SelectedDeletable() const
{
    QList<qint32> identities;
    // Deleting works from the overview only; with one schema shown the list stays empty.
    if (m_nFilterID != 0 || !m_pStore)
        return identities;
    for (int row : SelectedRows()) {
        const int schema = SchemaOfRow(row);
        // Selected by keys or Ctrl+A, the built-in schema is still not
        // deleted.
        if (schema >= 0 && !m_pStore->IsProtected(schema))
            identities << m_pStore->Identity(schema);
    }
    return identities;
}

// When a click leaves the built-in schema in the selection, the selection is replaced by the other
// rows. It is left untouched when the built-in schema isn't selected.
void CZeitschemaDlg::OnGridClick(GRID_NOTIFY* notify)
{
    CGridCtrl* grid = GetGrid();
    if (!notify || !grid || m_nFilterID != 0 || !m_pStore)
        return;
    QList<uint> keep;
    bool builtInSelected = false;
    for (int row : SelectedRows()) {
        const int schema = SchemaOfRow(row);
        if (schema >= 0 && m_pStore->IsProtected(schema))
            builtInSelected = true;
        else
            keep << uint(row);
    }
    if (builtInSelected)
        grid->SelectRows(&keep);
}

// selectedRows is capped at 2 by the caller, because the texts only tell none, one and many apart.
CRecordViewMenu CZeitschemaDlg::ContextMenu(int selectedRows) const
{
    CRecordViewMenu menu({ID_INSERT_ENTRY, ID_DELETE_ENTRY, CRecordViewMenu::kSeparator, ID_RESET_ENTRY,
                          ID_COPY_AND_INSERT_ENTRY, CRecordViewMenu::kSeparator, ID_DELETE_ALL_ENTRIES});
    CGridCtrl* grid = GetGrid();
    const bool clicked = m_nClickedSchemaId != 0;
    // Resolved by identity, because a refill since the click can have moved the schema to another
    // row.
    const int clickedSchema = clicked ? m_pStore->SchemaOfIdentity(m_nClickedSchemaId) : -1;
    const bool clickedProtected = clickedSchema >= 0 && m_pStore->IsProtected(clickedSchema);
    menu.Modify(ID_INSERT_ENTRY, Text(kInsertText), true);
    menu.Modify(ID_DELETE_ENTRY, Text(selectedRows >= 2 ? kDeleteManyText : kDeleteText), selectedRows > 0);
    // Reset and copy act on the right-clicked schema: none below the rows,
    // and the built-in schema is never reset (a copy of it is a new schema).
    menu.Modify(ID_RESET_ENTRY, Text(kResetText), selectedRows > 0 && clicked && !clickedProtected);
    menu.Modify(ID_COPY_AND_INSERT_ENTRY, Text(kCopyText), selectedRows > 0 && clicked);
    // Delete all is enabled only with at least two data rows below the header.
    menu.Modify(ID_DELETE_ALL_ENTRIES, Text(kDeleteAllText), grid && grid->GetRowCount() > 2);
    return menu;
}

void CZeitschemaDlg::OnGridRClick(GRID_NOTIFY* notify)
{
    CGridCtrl* grid = GetGrid();
    if (!notify || !grid || m_nFilterID != 0 || !m_pStore)
        return;
    // A row without a data mapping falls back to its displayed row, as SchemaOfRow does.
    const int row = notify->dataRow >= 0 ? notify->dataRow : notify->row;
    const int index = CacheRowOf(row);
    // Stored 0-based, one less than the data row.
    m_nClickedRow = row - 1;
    // A click below the schemas clears the clicked schema, and that disables reset and copy in the
    // menu.
    if (index >= 0) {
        m_strClickedSchema = m_pStore->Name(index / kRowsPerSchema);
        m_nClickedSchemaId = m_pStore->Identity(index / kRowsPerSchema);
    } else {
        m_strClickedSchema.clear();
        m_nClickedSchemaId = 0;
    }
    const int selected = int(std::min<std::size_t>(SelectedRows().size(), 2));
    // Track gives 0 when the menu is dismissed, and then nothing is queued.
    const int command = ContextMenu(selected).Track(this, MenuPoint(notify));
    // The commands refill the grid; the grid is still inside its notification.
    if (command != 0)
        QMetaObject::invokeMethod(this, [this, command] { OnCommand(command); }, Qt::QueuedConnection);
}

void CZeitschemaDlg::OnCommand(int command)
{
    // Any other id is ignored.
    switch (command) {
    case ID_INSERT_ENTRY: OnInsertEntry(); break;
    case ID_DELETE_ENTRY: OnDeleteEntry(); break;
    case ID_DELETE_ALL_ENTRIES: OnDeleteAllEntries(); break;
    case ID_RESET_ENTRY: OnResetEntry(); break;
    case ID_COPY_AND_INSERT_ENTRY: OnCopyAndInsertEntry(); break;
    default: break;
    }
}

void CZeitschemaDlg::ReportFailure(const CZeitschemaStore& store)
{
    // A failure to open the database has its own notice; otherwise the store's error text is
    // shown, and nothing at all when it has none.
    if (store.LastFailure() == CZeitschemaStore::Failure::Open)
        CNotice::ShowOpenFailure();
    else if (!store.LastError().isEmpty())
        CNotice::ShowDatabaseError(store.LastError());
}

bool CZeitschemaDlg::StoreEditedCell(GRID_NOTIFY* notify)
{
    CGridCtrl* grid = GetGrid();
    if (!notify || notify->row < 1 || !grid)
        return false;
    FollowHandler();
    const int column = notify->column;
    QString value = notify->text2;
    // Columns 4 to 7 are checked from text1 against a limit of 23 for hours and 59 for minutes. A
    // value that fails rejects the edit, and the field's two-digit form is stored.
    if (column >= 4 && column <= 7) {
        const std::optional<QString> two = CZeitschemaRules::TwoDigitField(notify->text1, column % 2 == 0 ? 23 : 59);
        if (!two)
            return false;
        value = *two;
    }
    const int index = CacheRowOf(notify->dataRow);
    if (m_nFilterID == 0) {
        // In the overview only the name is stored; an edit of any other column is accepted without
        // a write and the grid is redrawn from the cache.
        if (column != 3) {
            grid->Refresh();
            return true;
        }
        const int schema = index < 0 ? -1 : index / kRowsPerSchema;
        if (schema < 0 || m_pStore->IsProtected(schema))
            return false;
        // An unchanged name is accepted without writing anything.
        if (value == m_pStore->Name(schema))
            return true;
        if (!NameFits(value))
            return false;
        // NameProblem returns a language text id for the notice, 0 when the name is acceptable
        // among the other schemas' names.
        if (const unsigned int problem = CZeitschemaRules::NameProblem(value, m_pStore->NamesExcept(schema))) {
            CNotice::ShowNotice(problem);
            return false;
        }
        // Taken before the rename so that the tree child can be found by its identity.
        const qint32 identity = m_pStore->Identity(schema);
        if (!m_pStore->Rename(schema, value)) {
            ReportFailure(*m_pStore);
            return false;
        }
        Context().RenameSchemaChild(identity, value);
        grid->Refresh();
        return true;
    }
    // With one schema shown, the number, mark and name columns are not stored; the redraw brings
    // back the cached values.
    if (column <= 3) {
        grid->Refresh();
        return true;
    }
    const int schema = int(m_nFilterID) - 1;
    if (index < 0 || m_pStore->IsProtected(schema) || column > 14)
        return false;
    // index % kRowsPerSchema is the row within the schema, 0 to kRowsPerSchema - 1.
    if (!m_pStore->StoreCell(schema, index % kRowsPerSchema, column, value)) {
        ReportFailure(*m_pStore);
        return false;
    }
    grid->Refresh();
    return true;
}

void CZeitschemaDlg::AfterRowsChanged()
{
    // Whatever a command did or failed to do, the grid shows the cache.
    FillGrid(kGridId, kColumns);
}

// Identity 0 means the add failed. The failure is reported first, then the grid is refilled in
// either case, and a tree child is added only on success.
bool CZeitschemaDlg::ShowAdded(qint32 identity, const QString& name)
{
    if (identity == 0)
        ReportFailure(*m_pStore);
    AfterRowsChanged();
    if (identity == 0)
        return false;
    Context().AddSchemaChild(identity, name);
    return true;
}

void CZeitschemaDlg::OnInsertEntry()
{
    FollowHandler();
    CLanguageHandler* language = GetLanguage();
    const QString prefix = CZeitschemaRules::NewNamePrefix(language ? language->GetAktivLanguage() : 0);
    // NamesExcept(-1) gives every schema's name, so the new name differs from all of them; the
    // random generator supplies the suffix candidates.
    const QString name = CZeitschemaRules::UniqueName(prefix, m_pStore->NamesExcept(-1),
                                                      [] { return QRandomGenerator::global()->generate(); });
    if (!ShowAdded(m_pStore->Add(name), name))
        return;
    // Scrolls to the bottom of the refilled grid.
    if (CGridCtrl* grid = GetGrid())
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
}

void CZeitschemaDlg::OnCopyAndInsertEntry()
{
    FollowHandler();
    const int schema = m_pStore->SchemaOfIdentity(m_nClickedSchemaId);
    if (schema < 0)
        return;
    const QString from = m_pStore->Name(schema);
    // The copy is named after its source with a '_' and made unique among all names.
    const QString name = CZeitschemaRules::UniqueName(from + QLatin1Char('_'), m_pStore->NamesExcept(-1),
                                                      [] { return QRandomGenerator::global()->generate(); });
    if (!ShowAdded(m_pStore->Copy(schema, name), name))
        return;
    CShowMessage notice(Text(kDoneText), this);
    CDialogRunner::DoModal(notice);
}

void CZeitschemaDlg::OnResetEntry()
{
    FollowHandler();
    const int schema = m_pStore->SchemaOfIdentity(m_nClickedSchemaId);
    if (schema < 0)
        return;
    // The built-in schema is refused with a notice before the confirmation is asked.
    if (m_pStore->IsProtected(schema)) {
        CNotice::ShowNotice(kBuiltInText);
        return;
    }
    if (!CNotice::Confirm(kAskResetText))
        return;
    if (!m_pStore->Reset(schema)) {
        ReportFailure(*m_pStore);
        return;
    }
    // The number of rows is unchanged by a reset, so a redraw is enough and no refill is needed.
    if (CGridCtrl* grid = GetGrid())
        grid->Refresh();
    CShowMessage notice(Text(kDoneText), this);
    CDialogRunner::DoModal(notice);
}

void CZeitschemaDlg::OnDeleteEntry()
{
    FollowHandler();
    const int selected = int(SelectedRows().size());
    const QList<qint32> identities = SelectedDeletable();
    // Rows were selected but every one is the built-in schema, so there is nothing to delete.
    if (selected > 0 && identities.isEmpty()) {
        CNotice::ShowNotice(kBuiltInText);
        return;
    }
    // The plural question is chosen by the number of deletable schemas, not by the number of
    // selected rows.
    if (!CNotice::Confirm(identities.size() > 1 ? kAskDeleteManyText : kAskDeleteOneText))
        return;
    CBusyScope busy(&Context());
    m_bBusy = 1;
    // The guard clears m_bBusy on every way out of this method.
    const auto notBusy = qScopeGuard([this] { m_bBusy = 0; });
    const CZeitschemaStore::DeleteOutcome outcome = m_pStore->Delete(identities);
    // Schemas not found are gone from the database too, so their tree children are removed along
    // with the deleted ones.
    RemoveTreeChildren(outcome);
    AfterRowsChanged();
    // After the refill: nothing is painted from rows the command removed.
    if (outcome.openFailed)
        ReportFailure(*m_pStore);
    if (!outcome.notFound.isEmpty())
        CNotice::ShowNotice(kNotFoundText);
    // Each reason once, then how many schemas stayed.
    QStringList reasons = outcome.errors;
    reasons.removeDuplicates();
    for (const QString& reason : std::as_const(reasons))
        CNotice::ShowDatabaseError(reason);
    if (!outcome.failed.isEmpty())
        CNotice::ShowCount(kNotDeletedText, outcome.failed.size());
}

void CZeitschemaDlg::RemoveTreeChildren(const CZeitschemaStore::DeleteOutcome& outcome)
{
    for (qint32 identity : outcome.deleted + outcome.notFound)
        Context().RemoveSchemaChild(identity);
}

void CZeitschemaDlg::OnDeleteAllEntries()
{
    FollowHandler();
    if (!CNotice::Confirm(kAskDeleteAllText))
        return;
    CBusyScope busy(&Context());
    m_bBusy = 1;
    const auto notBusy = qScopeGuard([this] { m_bBusy = 0; });
    // The built-in schema is kept; the outcome's lists are handled as in OnDeleteEntry, except
    // that only one failure report is shown.
    const CZeitschemaStore::DeleteOutcome outcome = m_pStore->DeleteAllButProtected();
    RemoveTreeChildren(outcome);
    AfterRowsChanged();
    if (outcome.openFailed || !outcome.errors.isEmpty())
        ReportFailure(*m_pStore);
}

void CZeitschemaDlg::hideEvent(QHideEvent* event)
{
    CGridBaseDlg::hideEvent(event);
    // When the view is hidden, the sorted column's header colour is reset and the selection is
    // cleared.
    if (m_nSortColumn >= 0 && m_nSortColumn <= 15 && GetGrid()) {
        SetHeaderColour(m_nSortColumn, CLR_DEFAULT);
        GetGrid()->SelectRows(nullptr);
    }
}
