/*
 * A scrollable grid widget that lays out rows and columns from two size axes and paints cells
 * either from real cell objects, one per position, or, in virtual mode, from display copies. Those
 * copies are made from explicit cells, shared block prototypes or per-column templates and are
 * filled by asking a notify receiver for text, state and colours. Geometry turns the scroll bar
 * values and axis offsets into cell positions. Painting fills the bands, draws four cell ranges,
 * lays grid lines over them and then trims the copy cache. Cells that are removed are retired and
 * only released on a later event-loop turn with no CellUseScope open, so cell pointers handed out
 * during a grid operation stay valid. Every count change ends the open edit, resets the selection,
 * marks the cache stale and resets the scroll bars.
 */
#include "CGridCtrl.h"

#include "CDialogSetup.h"
#include "CGridCell.h"
#include "CGridCellBase.h"
#include "CGridEditorWnd.h"
#include "CGridNotifyReceiver.h"
#include "CTitleTipWnd.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <exception>
#include <new>

namespace
{

// Sizes beyond this are refused: a row or column taller than any screen only
// breaks the scroll arithmetic.
constexpr int kMaxCellSize = 32767;

// The display cache keeps copies of positions that scrolled out of view
// until it holds this many times the visible cells (and at least
// kMinCacheEntries); then they are dropped and asked for again when shown.
constexpr std::size_t kCacheVisibleFactor = 4;
constexpr std::size_t kMinCacheEntries = 4096;

// Axis offsets and totals are summed in 64 bits; clamping maps a value beyond int range to INT_MAX
// or INT_MIN instead of letting it wrap, so a total of 3,000,000,000 pixels becomes 2147483647.
int ClampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

CGridCtrl::CGridCtrl(CDialogSetup* layoutStore, const QString& viewCode, const QString& gridKey, int rows,
                     int cols, int fixedRows, int fixedCols, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_pLayoutStore(layoutStore),
      m_strViewCode(viewCode),
      m_strGridKey(gridKey)
{
    setObjectName(QStringLiteral("QuandorGridCtrl"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    // Input: hover shows the sizing cursors before a press, the first
    // character of an input method starts an edit, and a right click is
    // the grid's own (NM_RCLICK), not a context-menu event for the view.
    setAttribute(Qt::WA_InputMethodEnabled);
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setMouseTracking(true);
    // OnDraw fills every pixel of its clip itself, also while drawing is off, so Qt need not erase
    // the viewport before each paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Wheel events on the vertical bar go to wheelEvent through eventFilter, so they scroll by
    // whole rows like wheel events over the cells instead of by the bar's own step.
    verticalScrollBar()->installEventFilter(this);
    // The bars' line and page actions are rewritten in OnVerticalAction and OnHorizontalAction so
    // that one line step moves by the height or width of a whole row or column.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnVerticalAction(action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnHorizontalAction(action); });

    m_rowHeights.Clear();
    m_colWidths.Clear();
    // Takes the palette colours into the m_cr* members before the default cells are given them
    // below; false because no default cell holds an earlier system colour yet that would have to
    // follow.
    ReadSystemColours(false);
    m_crGridLineColour = 0xC0C0C0;
    m_nRowsPerWheelNotch = QApplication::wheelScrollLines();
    m_pDefaultCellClass = &CGridCell::GetThisClass();

    // The body default cell gets the window colour and the three fixed defaults get the button
    // face; ReadSystemColours(true) later recognises exactly these values when the palette
    // changes.
    CGridDefaultCell* defaults[] = {&m_cellDefault, &m_cellFixedColDef, &m_cellFixedRowDef, &m_cellFixedRowColDef};
    for (CGridDefaultCell* cell : defaults) {
        cell->SetGrid(this);
        cell->SetTextClr(m_crWindowText);
        cell->SetBackClr(cell == &m_cellDefault ? m_crWindowColour : m_crBtnFaceColour);
    }
    // The grid background starts as the shadow colour, which lets ReadSystemColours follow it on a
    // palette change as long as no caller set another one.
    m_crGridBkColour = m_crShadowColour;

    // The counts come last because they read the defaults: SetRowCount sizes new rows from
    // m_cellDefault's height and SetColumnCount sizes new columns from m_cellFixedColDef's width.
    // The fixed counts follow the plain counts, since a fixed count above the plain one would grow
    // the grid on its own.
    SetRowCount(rows);
    SetColumnCount(cols);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedCols);
}

CGridCtrl::~CGridCtrl()
{
    // An editor still open has nobody left to report to: it closes without
    // a word instead of reaching a grid half taken apart.
    if (auto* open = dynamic_cast<CGridEditorWnd*>(m_activeEditor.data()))
        open->DiscardEdit();
    // The editor is deleted after it was told to discard, so it cannot report its end into the
    // destructor.
    delete m_activeEditor.data();
    m_dropTarget.Revoke();
}

bool CGridCtrl::CreateGrid(const QRect& rect, QWidget* parent, quint32 id, quint32 style)
{
    if (parent != parentWidget())
        setParent(parent);
    setGeometry(rect);
    m_nID = id;
    // The widget is shown only when this style bit is set; without it the grid keeps whatever
    // visibility it had.
    if (style & 0x10000000u)
        show();
    // The scroll ranges depend on the new geometry and are set up again at once.
    ResetScrollBars();
    return true;
}

void CGridCtrl::SetOwner(CGridNotifyReceiver* owner)
{
    // Whether the owner is also a QObject is remembered, so that GetReceiver can find out through
    // the guarded pointer that it was destroyed. An owner that is not a QObject cannot be checked
    // that way and is used as long as it is set.
    m_pOwner = owner;
    QObject* object = dynamic_cast<QObject*>(owner);
    m_bOwnerIsObject = object != nullptr;
    m_ownerObject = object;
}

CGridNotifyReceiver* CGridCtrl::GetReceiver() const
{
    if (m_pOwner) {
        // An owner that is a Qt object may go away before the grid does.
        if (m_bOwnerIsObject && !m_ownerObject)
            return nullptr;
        return m_pOwner;
    }
    // With no owner set, the nearest ancestor widget that implements CGridNotifyReceiver answers;
    // when there is none the Send* methods below do nothing and return their empty results.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* receiver = dynamic_cast<CGridNotifyReceiver*>(widget))
            return receiver;
    }
    return nullptr;
}

void CGridCtrl::SendDispInfo(GRID_DISPINFO& info)
{
    CGridNotifyReceiver* receiver = GetReceiver();
    if (!receiver)
        return;
    info.hdr.hwndFrom = this;
    info.hdr.idFrom = m_nID;
    // The scope keeps cells retired during the callback alive, because the receiver may call back
    // into the grid and change its cells while the caller still holds a pointer to one of them.
    CellUseScope scope(*this);
    try {
        receiver->OnGridDispInfo(info);
    } catch (const std::exception& error) {
        // The exchange runs inside a paint; an exception must not end the
        // program. The cell simply shows what the record holds.
        qWarning("Grid %u: display request failed: %s", m_nID, error.what());
    }
}

bool CGridCtrl::SendColumnTexts(GRID_COLUMNTEXTS& texts)
{
    CGridNotifyReceiver* receiver = GetReceiver();
    if (!receiver)
        return false;
    // Without a receiver, or when the request throws, the result is false, so the caller treats
    // the column texts as not supplied.
    texts.hdr = {this, m_nID, GRIDN_GETCOLUMNTEXTS};
    CellUseScope scope(*this);
    try {
        return receiver->OnGridColumnTexts(texts);
    } catch (const std::exception& error) {
        qWarning("Grid %u: column request failed: %s", m_nID, error.what());
        return false;
    }
}

// A hint names the range about to be asked for cell by cell; OnDraw, AutoSizeColumn and
// AutoSizeRow send an empty range afterwards to close it.
void CGridCtrl::SendCacheHint(const CCellRange& range)
{
    CGridNotifyReceiver* receiver = GetReceiver();
    if (!receiver)
        return;
    GRID_CACHEHINT hint;
    hint.hdr = {this, m_nID, GRIDN_CACHEHINT};
    hint.range = range;
    CellUseScope scope(*this);
    try {
        receiver->OnGridCacheHint(hint);
    } catch (const std::exception& error) {
        qWarning("Grid %u: cache hint failed: %s", m_nID, error.what());
    }
}

// ---------------------------------------------------------------------------
// Cell lifetime

CGridCtrl::CellUseScope::CellUseScope(CGridCtrl& grid) : m_grid(grid)
{
    // The depth counts nested grid operations that may hand out cell pointers; cells retired while
    // it is above zero are released only after the outermost scope has closed.
    ++m_grid.m_nCellUseDepth;
}

CGridCtrl::CellUseScope::~CellUseScope()
{
    // Only the outermost scope schedules the release, and only when cells were retired meanwhile.
    if (--m_grid.m_nCellUseDepth == 0 && m_grid.m_cache.HasRetired())
        m_grid.ScheduleRelease();
}

void CGridCtrl::ScheduleRelease()
{
    if (m_bReleaseScheduled)
        return;
    // The flag keeps many retirements within one turn of the event loop down to a single queued
    // timer.
    m_bReleaseScheduled = true;
    // Not now: whoever just received a cell pointer from the grid may still
    // be using it. The next turn of the event loop is safe, unless it runs
    // nested inside a grid operation, which the depth tells.
    QTimer::singleShot(0, this, [this]() { ReleaseRetiredCells(); });
}

void CGridCtrl::ReleaseRetiredCells()
{
    m_bReleaseScheduled = false;
    if (m_nCellUseDepth > 0)
        return;  // the closing scope schedules again
    // Retired cells are destroyed here, once no scope can still hand out a pointer to them.
    m_cache.ReleaseRetired();
}

void CGridCtrl::RetireCell(std::unique_ptr<CGridCellBase> cell)
{
    if (!cell)
        return;
    // Display copies of a list cell read the entries of the cell they were
    // copied from; none of them may outlive it in the cache.
    m_cache.MarkStale();
    m_cache.DropIfStale();
    m_cache.Retire(std::move(cell));
    // Inside an open scope nothing is scheduled here; the closing scope does it.
    if (m_nCellUseDepth == 0)
        ScheduleRelease();
}

void CGridCtrl::MarkCacheStale()
{
    // Only marks the cache; the copies are dropped at the next GetCellAt through DropIfStale, so
    // many changes in a row cost a single rebuild.
    m_cache.MarkStale();
}

// ---------------------------------------------------------------------------
// Counts

int CGridCtrl::GetFrozenColumnCount() const
{
    // Fixed columns plus the title columns of SetTitleMode, capped at the column count: 2 fixed, 1
    // title and 10 columns give 3, while 2 columns in all give 2.
    return std::min(m_nFixedCols + m_nTitleCols, m_nCols);
}

void CGridCtrl::SetTitleMode(int count, const QString& text1, const QString& text2)
{
    // A negative count is taken as no title columns.
    m_nTitleCols = std::max(count, 0);
    m_strTitleText1 = text1;
    m_strTitleText2 = text2;
    // The frozen width changes with the title columns, so both the scroll range and the picture
    // are rebuilt.
    ResetScrollBars();
    viewport()->update();
}

bool CGridCtrl::SetRowCount(int rows)
{
    if (rows < 0)
        return false;
    // The same count leaves everything as it is, also the row order, the selection and the
    // modified state that a real change resets.
    if (rows == m_nRows)
        return true;
    // Rows and columns are about to mean other records: an open edit
    // reports to the record it began on, now.
    EndActiveEdit();

    try {
        // Everything that can fail is prepared aside, so a failure leaves the
        // grid exactly as it was.
        CGridAxis heights = m_rowHeights;
        // New rows take the default cell's height; a negative default height is stored as 0 rather
        // than wrapping to a huge unsigned value.
        heights.Resize(rows, quint32(std::max(m_cellDefault.GetHeight(), 0)));
        std::vector<CellRow> newRows;
        // Only the non-virtual mode keeps a cell object for each position, so growing builds a
        // full row of m_nCols cells for each new row here; a virtual grid has no per-position
        // cells to create.
        if (!m_bVirtualMode && rows > m_nRows) {
            newRows.reserve(std::size_t(rows - m_nRows));
            for (int row = m_nRows; row < rows; ++row) {
                CellRow cells;
                cells.reserve(std::size_t(m_nCols));
                for (int col = 0; col < m_nCols; ++col)
                    cells.push_back(CreateCell(row, col));
                newRows.push_back(std::move(cells));
            }
            // After this reserve the push_backs below only move rows into space already held, so
            // nothing after this point can throw bad_alloc and leave the grid half changed.
            m_rowData.reserve(std::size_t(rows));
        }

        // The fixed rows shrink with the count: cutting 3 rows with 2 fixed down to 1 leaves 1
        // fixed row.
        m_nFixedRows = std::min(m_nFixedRows, rows);
        // A current cell in a row that no longer exists is cleared.
        if (m_idCurrentCell.row >= rows)
            m_idCurrentCell = CCellID();
        // The removed rows' cells are retired, not deleted, because a pointer to them may still be
        // in use.
        if (!m_bVirtualMode && rows < m_nRows) {
            for (int row = rows; row < m_nRows; ++row) {
                for (int col = 0; col < m_nCols; ++col)
                    DestroyCell(row, col);
            }
            m_rowData.resize(std::size_t(rows));
        }
        for (CellRow& cells : newRows)
            m_rowData.push_back(std::move(cells));
        m_rowHeights = std::move(heights);
        m_nRows = rows;
    } catch (const std::bad_alloc&) {
        return false;
    }

    // An order sorted for another row count means nothing any more; it would
    // come back into force by chance when the count returns.
    ClearRowOrder();
    // Selection, cache, scroll bars and the modified state follow every count change, in this
    // order.
    AfterCountChange();
    return true;
}

bool CGridCtrl::SetColumnCount(int cols)
{
    if (cols < 0)
        return false;
    if (cols == m_nCols)
        return true;
    // Rows and columns are about to mean other records: an open edit
    // reports to the record it began on, now.
    EndActiveEdit();
    const int oldCols = m_nCols;

    try {
        CGridAxis widths = m_colWidths;
        // New columns take the fixed-column default width, the same width the horizontal bar uses
        // as its single step.
        widths.Resize(cols, quint32(std::max(m_cellFixedColDef.GetWidth(), 0)));
        std::vector<CellRow> newCells;
        if (!m_bVirtualMode && cols > m_nCols) {
            // One vector per existing row holds that row's new cells until nothing can fail any
            // more.
            newCells.resize(std::size_t(m_nRows));
            for (int row = 0; row < m_nRows; ++row) {
                newCells[std::size_t(row)].reserve(std::size_t(cols - m_nCols));
                for (int col = m_nCols; col < cols; ++col)
                    newCells[std::size_t(row)].push_back(CreateCell(row, col));
                // Reserving now lets the appends below run without allocating.
                m_rowData[std::size_t(row)].reserve(std::size_t(cols));
            }
        }

        // The fixed columns shrink with the count in the same way as the fixed rows do in
        // SetRowCount.
        m_nFixedCols = std::min(m_nFixedCols, cols);
        if (m_idCurrentCell.col >= cols)
            m_idCurrentCell = CCellID();
        if (!m_bVirtualMode) {
            if (cols < m_nCols) {
                for (int row = 0; row < m_nRows; ++row) {
                    for (int col = cols; col < m_nCols; ++col)
                        DestroyCell(row, col);
                    // The removed cells were retired just before, so the resize only drops empty
                    // slots.
                    m_rowData[std::size_t(row)].resize(std::size_t(cols));
                }
            } else {
                for (int row = 0; row < m_nRows; ++row) {
                    for (auto& cell : newCells[std::size_t(row)])
                        m_rowData[std::size_t(row)].push_back(std::move(cell));
                }
            }
        }
        m_colWidths = std::move(widths);
        m_nCols = cols;
    } catch (const std::bad_alloc&) {
        return false;
    }

    // In virtual mode the columns are described by the template row, the titles and the item data,
    // which must follow the new count. ApplyFixedRowChange from 0 then adds header cells only at
    // positions that have no explicit cell yet.
    if (m_bVirtualMode) {
        ResizeColumnTemplates(oldCols);
        // New columns need their header cells as the fixed rows' count gave
        // them to the first ones, or their titles never show.
        ApplyFixedRowChange(0, std::min(m_nFixedRows, m_nRows));
    }
    AfterCountChange();
    return true;
}

void CGridCtrl::ResizeColumnTemplates(int oldCols)
{
    // Without a template row yet, all columns are built fresh and nothing can be kept.
    if (!m_bHasTemplateRow) {
        RebuildColumnTemplates();
        return;
    }
    // The kept columns keep their cell types, titles and item data: a view
    // that refills with one reader fewer sets up its own columns before the
    // reader columns change the count. Cells of columns that go are dropped,
    // so a column that comes back starts afresh.
    const int kept = std::min(oldCols, m_nCols);
    // Templates of columns that go are retired, because a display copy made from them may still be
    // in use.
    for (std::size_t col = std::size_t(kept); col < m_templateRow.size(); ++col)
        RetireCell(std::move(m_templateRow[col]));
    m_templateRow.resize(std::size_t(kept));
    // Titles and item data are cut back to the kept columns in step with the templates.
    while (m_arColumnTitles.size() > kept)
        m_arColumnTitles.removeLast();
    m_arColumnItemData.resize(std::size_t(kept));
    // Explicit cells and blocks exist only when columns were removed; growing keeps all of them.
    if (m_nCols < oldCols)
        DropExplicitCellsFrom(m_nCols);
    // Each new column starts with an empty title, zero item data and a template of the default
    // class, marked fixed when it lies inside the fixed columns.
    for (int col = kept; col < m_nCols; ++col) {
        m_arColumnTitles.append(QString());
        m_arColumnItemData.push_back(0);
        m_templateRow.push_back(NewCell(0, col, col < m_nFixedCols ? GVIS_FIXEDCOL_BITS : 0));
    }
}

void CGridCtrl::DropExplicitCellsFrom(int firstCol)
{
    std::vector<CellEntry> keptCells;
    keptCells.reserve(m_explicitCells.size());
    // The entries are rebuilt instead of erased in place, because m_explicitIndex stores positions
    // in the vector; after compaction the index is filled again from scratch.
    for (CellEntry& entry : m_explicitCells) {
        if (entry.col >= firstCol)
            RetireCell(std::move(entry.cell));
        else
            keptCells.push_back(std::move(entry));
    }
    m_explicitCells = std::move(keptCells);
    m_explicitIndex.clear();
    // emplace keeps the first entry of a key, the same rule AddExplicitCell follows, so duplicated
    // positions resolve as before.
    for (std::size_t i = 0; i < m_explicitCells.size(); ++i)
        m_explicitIndex.emplace(CCellID::MakeKey(m_explicitCells[i].row, m_explicitCells[i].col), i);
    std::vector<CellBlock> keptBlocks;
    for (CellBlock& block : m_explicitBlocks) {
        // Blocks are cut at the first removed column, endCol being exclusive: a block over columns
        // 3 to 7 (endCol 8) becomes 3 to 4 when column 5 is the first to go; a block starting at 5
        // or later ends up empty and is retired with its prototype.
        block.endCol = std::min(block.endCol, firstCol);
        if (block.firstCol < block.endCol)
            keptBlocks.push_back(std::move(block));
        else
            RetireCell(std::move(block.prototype));
    }
    m_explicitBlocks = std::move(keptBlocks);
}

void CGridCtrl::RebuildColumnTemplates()
{
    // The old templates are retired rather than deleted, since display copies made from them may
    // still be used.
    for (auto& cell : m_templateRow)
        RetireCell(std::move(cell));
    m_templateRow.clear();
    m_arColumnTitles.clear();
    m_arColumnItemData.clear();

    // The flag is set before the loop, so a grid whose first template fails to be created still
    // counts as having a template row.
    m_bHasTemplateRow = true;
    m_arColumnTitles.reserve(m_nCols);
    for (int col = 0; col < m_nCols; ++col)
        m_arColumnTitles.append(QString());
    m_arColumnItemData.assign(std::size_t(m_nCols), 0);
    m_templateRow.reserve(std::size_t(m_nCols));
    for (int col = 0; col < m_nCols; ++col) {
        auto cell = NewCell(0, col, col < m_nFixedCols ? GVIS_FIXEDCOL_BITS : 0);
        // A failed creation stops the loop and leaves the template row shorter than m_nCols;
        // GetCellAt, GetItemState and SetColumnCellType check the row's size before they index it.
        if (!cell)
            break;
        m_templateRow.push_back(std::move(cell));
    }
}

bool CGridCtrl::SetFixedRowCount(int fixedRows)
{
    if (fixedRows < 0)
        return false;
    if (fixedRows == m_nFixedRows)
        return true;
    // More fixed rows than rows grows the grid first; when that fails the fixed count stays as it
    // was.
    if (fixedRows > m_nRows && !SetRowCount(fixedRows))
        return false;
    // A current cell that would lie in the fixed band is cleared, as fixed cells cannot be
    // current.
    if (m_idCurrentCell.row >= 0 && m_idCurrentCell.row < fixedRows)
        m_idCurrentCell = CCellID();
    const int oldCount = m_nFixedRows;
    m_nFixedRows = fixedRows;
    // The old count is passed so that only the rows between the two counts are changed.
    ApplyFixedRowChange(oldCount, fixedRows);
    AfterCountChange();
    return true;
}

bool CGridCtrl::SetFixedColumnCount(int fixedCols)
{
    if (fixedCols < 0)
        return false;
    if (fixedCols == m_nFixedCols)
        return true;
    // More fixed columns than columns grows the grid first; when that fails nothing changes.
    if (fixedCols > m_nCols && !SetColumnCount(fixedCols))
        return false;
    // A current cell that would lie in the fixed columns is cleared.
    if (m_idCurrentCell.col >= 0 && m_idCurrentCell.col < fixedCols)
        m_idCurrentCell = CCellID();
    const int oldCount = m_nFixedCols;
    m_nFixedCols = fixedCols;
    ApplyFixedColumnChange(oldCount, fixedCols);
    AfterCountChange();
    return true;
}

void CGridCtrl::ApplyFixedRowChange(int oldCount, int newCount)
{
    // In virtual mode only rows entering the fixed band are handled, and each position there gets
    // an explicit cell with the fixed-row bits unless it already has one.
    if (m_bVirtualMode) {
        // The display copies of the walk the other mode does would be thrown
        // away with the stale cache at once; only the explicit cells stay.
        for (int row = oldCount; row < newCount; ++row) {
            for (int col = 0; col < m_nCols; ++col) {
                if (!FindExplicitCell(row, col)) {
                    const quint32 bits = GVIS_FIXEDROW_BITS | (col < m_nFixedCols ? GVIS_FIXEDCOL_BITS : 0);
                    if (auto cell = NewCell(row, col, bits))
                        AddExplicitCell(row, col, std::move(cell));
                }
            }
        }
        return;
    }
    // Rows between the two counts switch their fixed-row bits: going from 1 to 3 fixed rows sets
    // them on rows 1 and 2, going from 3 to 1 clears them on the same rows.
    const bool growing = newCount > oldCount;
    for (int row = std::min(oldCount, newCount); row < std::max(oldCount, newCount); ++row) {
        for (int col = 0; col < m_nCols; ++col) {
            CGridCellBase* cell = GetCellAt(row, col);
            if (!cell)
                continue;
            quint32 state = cell->GetState() & ~GVIS_FIXEDROW_BITS;
            if (growing)
                state |= GVIS_FIXEDROW_BITS;
            // The fixed-column bits are set again for columns that are still fixed, since the
            // state is rebuilt from the cleared value.
            if (col < m_nFixedCols)
                state |= GVIS_FIXEDCOL_BITS;
            // The state goes through SetItemState, which also keeps the selection map in step with
            // the selected bit.
            SetItemState(row, col, state);
            // Cells that change band drop their own colours, so they take the colours of their new
            // default cell, and their text is centred.
            cell->SetBackClr(CLR_DEFAULT);
            cell->SetTextClr(CLR_DEFAULT);
            cell->SetFormat(cell->GetFormat() | DT_CENTER | DT_VCENTER);
        }
    }
}

void CGridCtrl::ApplyFixedColumnChange(int oldCount, int newCount)
{
    if (m_bVirtualMode) {
        // Fixed rows get cells of their own; the data rows, alike in every
        // row, share one prototype until one of them is asked for.
        for (int row = 0; row < std::min(m_nFixedRows, m_nRows); ++row) {
            for (int col = oldCount; col < newCount; ++col) {
                if (!FindExplicitCell(row, col)) {
                    if (auto cell = NewCell(row, col, GVIS_FIXEDCOL_BITS | GVIS_FIXEDROW_BITS))
                        AddExplicitCell(row, col, std::move(cell));
                }
            }
        }
        // Data rows get one block for all of them: with 1 fixed row, 100 rows and fixed columns
        // going from 0 to 2, a single prototype made at (1, 0) serves rows 1 to 99 in columns 0
        // and 1 until GetCell gives one position a cell of its own.
        if (newCount > oldCount && m_nRows > m_nFixedRows) {
            if (auto prototype = NewCell(m_nFixedRows, oldCount, GVIS_FIXEDCOL_BITS))
                m_explicitBlocks.push_back(CellBlock{m_nFixedRows, m_nRows, oldCount, newCount, std::move(prototype)});
        }
        return;
    }
    // Columns between the two counts switch their fixed-column bits in the same way as
    // ApplyFixedRowChange does for rows.
    const bool growing = newCount > oldCount;
    for (int row = 0; row < m_nRows; ++row) {
        for (int col = std::min(oldCount, newCount); col < std::max(oldCount, newCount); ++col) {
            CGridCellBase* cell = GetCellAt(row, col);
            if (!cell)
                continue;
            quint32 state = cell->GetState() & ~GVIS_FIXEDCOL_BITS;
            if (growing)
                state |= GVIS_FIXEDCOL_BITS;
            if (row < m_nFixedRows)
                state |= GVIS_FIXEDROW_BITS;
            SetItemState(row, col, state);
            cell->SetBackClr(CLR_DEFAULT);
            cell->SetTextClr(CLR_DEFAULT);
            cell->SetFormat(cell->GetFormat() | DT_CENTER | DT_VCENTER);
        }
    }
}

void CGridCtrl::AfterCountChange()
{
    // The selection is reset first, because positions may now stand for other records.
    ResetSelectedRange();
    MarkCacheStale();
    ResetScrollBars();
    // The whole grid counts as modified and any sort column is dropped.
    SetCellModified(true, -1, -1);
    if (m_bAllowDraw)
        viewport()->update();
}

// ---------------------------------------------------------------------------
// Cells

std::unique_ptr<CGridCellBase> CGridCtrl::NewCell(int row, int col, quint32 stateBits)
{
    // Without a cell class, or when the class cannot create a cell, callers receive null and must
    // skip that position.
    if (!m_pDefaultCellClass)
        return nullptr;
    std::unique_ptr<CGridCellBase> cell = m_pDefaultCellClass->CreateObject();
    if (!cell)
        return nullptr;
    cell->SetGrid(this);
    cell->SetCoords(row, col);
    // The bits are added to what the class gives a new cell, so a class that starts read-only
    // stays read-only.
    cell->SetState(cell->GetState() | stateBits);
    // The text format comes from the default cell chosen for this cell; the other properties are
    // left as the class made them.
    if (const CGridDefaultCell* defaultCell = cell->GetDefaultCell())
        cell->SetFormat(defaultCell->GetFormat());
    return cell;
}

std::unique_ptr<CGridCellBase> CGridCtrl::CreateCell(int row, int col)
{
    // A position in the fixed rows gets the fixed-row bits and one in the fixed columns the
    // fixed-column bits; a corner position gets both.
    const quint32 bits = (row < m_nFixedRows ? GVIS_FIXEDROW_BITS : 0) | (col < m_nFixedCols ? GVIS_FIXEDCOL_BITS : 0);
    return NewCell(row, col, bits);
}

void CGridCtrl::DestroyCell(int row, int col)
{
    // Clearing the state first also takes the position out of the selection map.
    SetItemState(row, col, 0);
    // The bounds are checked again because a row may already be shorter than m_nCols.
    if (std::size_t(row) < m_rowData.size() && std::size_t(col) < m_rowData[std::size_t(row)].size())
        RetireCell(std::move(m_rowData[std::size_t(row)][std::size_t(col)]));
}

CGridCellBase* CGridCtrl::FindExplicitCell(int row, int col, bool* shared) const
{
    // Explicit cells of single positions take precedence over blocks; among overlapping blocks the
    // first one in the vector wins. *shared tells the caller that the returned cell is a block
    // prototype serving many positions.
    if (shared)
        *shared = false;
    const auto it = m_explicitIndex.find(CCellID::MakeKey(row, col));
    if (it != m_explicitIndex.end())
        return m_explicitCells[it->second].cell.get();
    for (const CellBlock& block : m_explicitBlocks) {
        if (row >= block.firstRow && row < block.endRow && col >= block.firstCol && col < block.endCol) {
            if (shared)
                *shared = true;
            return block.prototype.get();
        }
    }
    return nullptr;
}

CGridCellBase* CGridCtrl::AddExplicitCell(int row, int col, std::unique_ptr<CGridCellBase> cell)
{
    CGridCellBase* added = cell.get();
    // The entry is appended at the end, so the positions stored in m_explicitIndex for older
    // entries stay valid.
    m_explicitCells.push_back(CellEntry{row, col, std::move(cell)});
    // The first entry of a position is the one that counts.
    m_explicitIndex.emplace(CCellID::MakeKey(row, col), m_explicitCells.size() - 1);
    return added;
}

CGridCellBase* CGridCtrl::GetCell(int row, int col)
{
    // Only a virtual grid hands out cells for change; a non-virtual grid, or a negative position,
    // gives null.
    if (!m_bVirtualMode || row < 0 || col < 0)
        return nullptr;
    bool shared = false;
    CGridCellBase* found = FindExplicitCell(row, col, &shared);
    // A position with a cell of its own returns it directly; a position covered only by a block,
    // or by nothing, gets one made below.
    if (found && !shared)
        return found;
    std::unique_ptr<CGridCellBase> cell;
    if (shared) {
        // The caller may change it: the position gets a cell of its own.
        cell = found->GetRuntimeClass().CreateObject();
        if (!cell)
            return nullptr;
        // The new cell copies the prototype, so the position starts looking like its block and
        // then drifts away from it alone.
        cell->CopyFrom(*found);
        cell->SetGrid(this);
        cell->SetCoords(row, col);
        cell->SetState(found->GetState());
    } else {
        // A position with neither gets a fresh cell of the default class with only the
        // fixed-column bits.
        cell = NewCell(row, col, col < m_nFixedCols ? GVIS_FIXEDCOL_BITS : 0);
        if (!cell)
            return nullptr;
    }
    return AddExplicitCell(row, col, std::move(cell));
}

int CGridCtrl::GetDataRow(int row) const
{
    // Row 0 is the header and never sorted; row r from 1 on maps through m_arRowOrder[r - 1] + 1.
    // The order counts only while its size equals m_nRows - 1, otherwise -1 means that the
    // displayed row is the data row. With 4 rows and the order {2, 0, 1}, displayed row 1 shows
    // data row 3.
    if (row > 0 && row < m_nRows && m_arRowOrder.size() == std::size_t(m_nRows - 1))
        return int(m_arRowOrder[std::size_t(row - 1)]) + 1;
    return -1;
}

int CGridCtrl::GetDisplayedRow(int dataRow) const
{
    if (dataRow < 0 || dataRow >= m_nRows)
        return -1;
    // The inverse table is used only when both tables match the row count; otherwise the data row
    // is shown where it stands.
    if (dataRow > 0 && m_arRowOrder.size() == std::size_t(m_nRows - 1)
        && m_arDisplayOfData.size() == m_arRowOrder.size())
        return int(m_arDisplayOfData[std::size_t(dataRow - 1)]) + 1;
    return dataRow;
}

quint32 CGridCtrl::PositionState(int row, int col) const
{
    // These bits depend only on where a position stands, not on any cell object; cached copies get
    // them again on each use, because a copy may have been made while the position had another
    // selection or focus.
    quint32 state = 0;
    if (IsCellSelected(row, col))
        state |= GVIS_SELECTED;
    if (row < m_nFixedRows)
        state |= GVIS_FIXEDROW_BITS;
    if (col < m_nFixedCols)
        state |= GVIS_FIXEDCOL_BITS;
    if (m_idCurrentCell == CCellID(row, col))
        state |= GVIS_FOCUSED;
    return state;
}

CGridCellBase* CGridCtrl::GetCellAt(int row, int col)
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return nullptr;
    // The data row is read once here for the explicit-cell lookup and for the exchange with the
    // owner.
    const int dataRow = GetDataRow(row);

    // In non-virtual mode the stored object is returned as it is, with no copy and no request to
    // the owner.
    if (!m_bVirtualMode) {
        if (std::size_t(row) >= m_rowData.size() || std::size_t(col) >= m_rowData[std::size_t(row)].size())
            return nullptr;
        return m_rowData[std::size_t(row)][std::size_t(col)].get();
    }

    // The scope keeps cells retired while a copy is made or the owner answers, such as a template
    // replaced from a callback, alive until the caller is done.
    CellUseScope scope(*this);
    m_cache.DropIfStale();
    const quint64 key = CCellID::MakeKey(row, col);
    constexpr quint32 kPositionBits = GVIS_SELECTED | GVIS_FIXEDROW_BITS | GVIS_FIXEDCOL_BITS | GVIS_FOCUSED;
    // A cached copy keeps what the owner gave it and only has its position bits renewed, so the
    // owner is not asked again until the cache is dropped.
    if (CGridCellBase* cached = m_cache.Find(key)) {
        cached->SetState((cached->GetState() & ~kPositionBits) | PositionState(row, col));
        return cached;
    }

    bool shared = false;
    // Explicit cells are looked up by data row, so a cell set on a record follows that record when
    // the rows are sorted.
    CGridCellBase* source = FindExplicitCell(dataRow >= 0 ? dataRow : row, col, &shared);
    if (source) {
        if (row == 0 && shared)
            source = GetCell(row, col);  // the title goes into a cell of its own
    }
    if (source) {
        source->UseOwnItemList();
        // A header position with a cell of its own is filled from the column titles and never
        // asked for; the copy is cached like any other.
        if (row == 0) {
            // A header with a cell of its own shows the column title and is
            // never asked for.
            source->SetText(GetColumnTitle(col));
            source->SetFormat(source->GetFormat() | DT_CENTER | DT_VCENTER);
            CGridCellBase* copy = MakeDisplayCopy(key, *source);
            if (copy) {
                copy->SetCoords(row, col);
                copy->SetState((copy->GetState() & ~kPositionBits) | PositionState(row, col));
            }
            return copy;
        }
    } else if (m_bHasTemplateRow && std::size_t(col) < m_templateRow.size() && m_templateRow[std::size_t(col)]) {
        source = m_templateRow[std::size_t(col)].get();
        source->UseOwnItemList();
    }
    if (!source)
        return nullptr;

    // A copy is made and filled from the owner only on a cache miss; the next call for the same
    // position finds it in the cache.
    CGridCellBase* copy = MakeDisplayCopy(key, *source);
    if (!copy)
        return nullptr;
    ExchangeWithOwner(*copy, row, col, dataRow);
    return copy;
}

CGridCellBase* CGridCtrl::MakeDisplayCopy(quint64 key, CGridCellBase& source)
{
    // When the cache already holds the source itself under this key it is returned as it is,
    // instead of being copied over itself.
    if (m_cache.Find(key) == &source)
        return &source;
    std::unique_ptr<CGridCellBase> copy = source.GetRuntimeClass().CreateObject();
    if (!copy)
        return nullptr;
    // The copy takes the source's content; the cache owns it from here on and drops it when it
    // goes stale or is trimmed.
    copy->Assign(source);
    copy->SetGrid(this);
    return m_cache.Insert(key, std::move(copy));
}

void CGridCtrl::ExchangeWithOwner(CGridCellBase& copy, int row, int col, int dataRow, bool withColours)
{
    copy.SetCoords(row, col);
    // Colours from an earlier exchange are cleared, so a copy shows the defaults unless the owner
    // gives colours again.
    copy.ResetDisplayColours();

    GRID_DISPINFO info;
    info.hdr.code = GRIDN_GETCELLTEXT;
    // An unsorted grid passes the displayed row as the data row.
    info.dataRow = dataRow >= 0 ? dataRow : row;
    info.row = row;
    info.column = col;
    info.reserved = -1;
    // The owner receives the position bits plus the copy's own read-only bit and may change any of
    // them; the answer becomes the copy's whole state.
    info.state = PositionState(row, col) | (copy.GetState() & GVIS_READONLY_OWN);
    info.format = copy.GetFormat();
    info.image = copy.GetImage();
    info.margin = copy.GetMargin();
    SendDispInfo(info);
    copy.SetState(info.state);

    // The colour request is sent only for columns whose item data is not zero, and it reuses the
    // same record, so its state answer replaces the first one.
    if (withColours && GetColumnItemData(col) != 0) {
        info.hdr.code = GRIDN_GETCELLCOLOR;
        SendDispInfo(info);
        copy.SetState(info.state);
        copy.SetDisplayColours(info.backColour, info.textColour);
    }
    copy.SetFormat(info.format);
    copy.SetImage(info.image);
    copy.SetMargin(info.margin);
    copy.SetText(info.displayText);
    copy.SetValue(info.valueText);
    // A list cell shows what its owner says it shows, also when its list
    // (built when it last opened) holds no such entry.
    if (!info.displayText.isNull())
        copy.SetText(info.displayText);
    // The grid and the data row are set last, as the owner's answer may have changed the data row
    // in the record.
    copy.SetGrid(this);
    copy.SetDataRow(info.dataRow);
}

bool CGridCtrl::SetCellType(int row, int col, const CGridCellClass* cellClass)
{
    // Changing the class of a single position works only in virtual mode, for a position inside
    // the grid and for a class that can be created and derives from CGridCellBase.
    if (!m_bVirtualMode || row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || !cellClass
        || !cellClass->IsCreatable() || !cellClass->IsDerivedFrom(CGridCellBase::GetThisClass()))
        return false;
    // GetCell gives the position a cell of its own, also when it was served by a block or a
    // template before.
    CGridCellBase* old = GetCell(row, col);
    if (!old)
        return false;
    // The same class already in place counts as done and keeps the cell's content.
    if (&old->GetRuntimeClass() == cellClass)
        return true;
    std::unique_ptr<CGridCellBase> cell = cellClass->CreateObject();
    if (!cell)
        return false;
    // The new cell takes the old one's content, item list, position and state, so only its class
    // changes.
    cell->CopyFrom(*old);
    cell->UseOwnItemList();
    cell->SetGrid(this);
    cell->SetCoords(old->GetRow(), old->GetColumn());
    cell->SetState(old->GetState());
    // GetCell gave the position's first entry, which the index names.
    const auto it = m_explicitIndex.find(CCellID::MakeKey(row, col));
    if (it == m_explicitIndex.end() || m_explicitCells[it->second].cell.get() != old)
        return false;
    CellEntry& entry = m_explicitCells[it->second];
    // The old cell is retired rather than deleted: a pointer the caller received from GetCell just
    // before stays usable until the release runs.
    RetireCell(std::move(entry.cell));
    entry.cell = std::move(cell);
    return true;
}

CGridCellBase* CGridCtrl::SetColumnCellType(int col, const CGridCellClass* cellClass)
{
    if (!m_bVirtualMode || col < 0 || col >= m_nCols || !cellClass || !cellClass->IsCreatable()
        || !cellClass->IsDerivedFrom(CGridCellBase::GetThisClass()))
        return nullptr;
    // Without a template for the column there is nothing to replace, and null is returned.
    if (!m_bHasTemplateRow || std::size_t(col) >= m_templateRow.size() || !m_templateRow[std::size_t(col)])
        return nullptr;
    std::unique_ptr<CGridCellBase> cell = cellClass->CreateObject();
    if (!cell)
        return nullptr;
    CGridCellBase* old = m_templateRow[std::size_t(col)].get();
    cell->CopyFrom(*old);
    cell->UseOwnItemList();
    cell->SetGrid(this);
    cell->SetCoords(old->GetRow(), old->GetColumn());
    cell->SetState(old->GetState());
    // Retiring the old template also marks the cache stale, so copies of the old class are made
    // again from the new template.
    RetireCell(std::move(m_templateRow[std::size_t(col)]));
    m_templateRow[std::size_t(col)] = std::move(cell);
    // The new template is returned for the caller to set up further.
    return m_templateRow[std::size_t(col)].get();
}

bool CGridCtrl::SetDefaultCellType(const CGridCellClass* cellClass)
{
    if (!cellClass || !cellClass->IsCreatable() || !cellClass->IsDerivedFrom(CGridCellBase::GetThisClass()))
        return false;
    // Only cells created after this call take the new class; existing cells and templates keep
    // theirs.
    m_pDefaultCellClass = cellClass;
    return true;
}

CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedCol)
{
    if (fixedRow && fixedCol)
        return &m_cellFixedRowColDef;
    if (fixedRow)
        return &m_cellFixedRowDef;
    if (fixedCol)
        return &m_cellFixedColDef;
    return &m_cellDefault;
}

const CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedCol) const
{
    // The non-const overload changes nothing, so removing const here only selects the same member.
    return const_cast<CGridCtrl*>(this)->GetDefaultCell(fixedRow, fixedCol);
}

void CGridCtrl::SetAllDefaultCellProperty(int height, bool alsoFixed)
{
    // Only the height is set; the fixed defaults follow only when alsoFixed is true.
    m_cellDefault.SetHeight(height);
    if (alsoFixed) {
        m_cellFixedColDef.SetHeight(height);
        m_cellFixedRowDef.SetHeight(height);
        m_cellFixedRowColDef.SetHeight(height);
    }
}

quint32 CGridCtrl::GetItemState(int row, int col)
{
    // A non-virtual grid answers with its cell object's state, or 0 for a position that has none.
    if (!m_bVirtualMode) {
        const CGridCellBase* cell = ExistingCell(row, col);
        return cell ? cell->GetState() : 0;
    }
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return 0;
    constexpr quint32 kPositionBits = GVIS_SELECTED | GVIS_FIXEDROW_BITS | GVIS_FIXEDCOL_BITS | GVIS_FOCUSED;
    // A position shown since the last refresh answers with its copy, which
    // carries what the owner added; any other with the bits a copy would
    // start from, so no copy is made and the owner is not asked.
    if (!m_cache.IsStale()) {
        if (const CGridCellBase* cached = m_cache.Find(CCellID::MakeKey(row, col)))
            return (cached->GetState() & ~kPositionBits) | PositionState(row, col);
    }
    const int dataRow = GetDataRow(row);
    const CGridCellBase* source = FindExplicitCell(dataRow >= 0 ? dataRow : row, col);
    // A header with a cell of its own answers with that cell's own bits plus the position's bits,
    // as a header copy would carry them.
    if (source && row == 0)
        return (source->GetState() & ~kPositionBits) | PositionState(row, col);
    if (!source && m_bHasTemplateRow && std::size_t(col) < m_templateRow.size())
        source = m_templateRow[std::size_t(col)].get();
    if (!source)
        return 0;
    // Any other position answers with the bits a fresh copy of the source's class would have, plus
    // the position's bits.
    return PositionState(row, col) | (OwnBitsOfCopies(*source) & GVIS_READONLY_OWN);
}

quint32 CGridCtrl::OwnBitsOfCopies(const CGridCellBase& source)
{
    // A copy takes no state from its source: what it has is what its class
    // gives it when made (a button is read-only).
    const CGridCellClass* cellClass = &source.GetRuntimeClass();
    // The answer is cached per class, so at most one sample cell is created for each class.
    const auto it = m_copyStateByClass.find(cellClass);
    if (it != m_copyStateByClass.end())
        return it->second;
    const std::unique_ptr<CGridCellBase> sample = cellClass->CreateObject();
    const quint32 state = sample ? sample->GetState() : 0;
    m_copyStateByClass.emplace(cellClass, state);
    return state;
}

bool CGridCtrl::SetItemState(int row, int col, quint32 state)
{
    // Positions outside the grid never enter the selection: they would be
    // counted as selected rows that do not exist.
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return false;
    // The selection map is changed before the cell is looked for, so a position that yields no
    // cell still ends up selected or not as asked.
    if (state & GVIS_SELECTED)
        m_SelectedCellMap.Insert(row, col);
    else
        m_SelectedCellMap.Remove(row, col);
    // In virtual mode this makes or finds the display copy and sets its state; a later refresh
    // replaces that copy, while the selection itself stays in m_SelectedCellMap.
    CGridCellBase* cell = GetCellAt(row, col);
    if (!cell)
        return false;
    cell->SetState(state);
    return true;
}

bool CGridCtrl::IsCellSelected(int row, int col) const
{
    // A virtual grid keeps its selection only in the map; a non-virtual one reads the cell's own
    // bit.
    if (m_bVirtualMode)
        return m_SelectedCellMap.Contains(row, col);
    const CGridCellBase* cell = ExistingCell(row, col);
    return cell && (cell->GetState() & GVIS_SELECTED) != 0;
}

QString CGridCtrl::GetItemText(int row, int col)
{
    CGridCellBase* cell = GetCellAt(row, col);
    return cell ? cell->GetText() : QString();
}

void CGridCtrl::ResetSelectedRange()
{
    // Only a non-virtual grid has cell objects that carry the selected and focused bits; virtual
    // copies get them from PositionState each time.
    if (!m_bVirtualMode) {
        for (const CCellID& cell : m_SelectedCellMap.Cells()) {
            if (CGridCellBase* object = ExistingCell(cell.row, cell.col))
                object->SetState(object->GetState() & ~GVIS_SELECTED);
        }
        if (CGridCellBase* focus = ExistingCell(m_idCurrentCell.row, m_idCurrentCell.col))
            focus->SetState(focus->GetState() & ~GVIS_FOCUSED);
    }
    // The previous selection, the current cell and the start of a drag selection are cleared
    // together with the selection.
    m_SelectedCellMap.Clear();
    m_PrevSelectedCellMap.Clear();
    m_idCurrentCell = CCellID();
    m_SelectionStartCell = CCellID();
}

void CGridCtrl::SetCellModified(bool modified, int row, int col)
{
    // Any change to the sort column, or a change to the whole grid (col below 0), ends the sorted
    // state; that column's header cell is repainted.
    if (col < 0 || col == m_nSortColumn) {
        if (m_nSortColumn >= 0)
            InvalidateCell(0, m_nSortColumn);
        m_nSortColumn = -1;
    }
    // A single position gets or loses its mark; setting a mark also marks the grid, clearing one
    // leaves the grid's flag as it was.
    if (row >= 0 && col >= 0) {
        if (modified) {
            SetItemState(row, col, GetItemState(row, col) | GVIS_MODIFIED);
            m_bModified = true;
        } else {
            SetItemState(row, col, GetItemState(row, col) & ~GVIS_MODIFIED);
        }
    } else {
        m_bModified = modified;
    }
    // Reached only while the grid's flag is false, for example after SetCellModified(false, -1,
    // -1): then every cell object that exists loses GVIS_MODIFIED.
    if (m_bModified)
        return;
    // Only cell objects that exist can carry the mark; a virtual grid's
    // positions without a copy have nothing to clear.
    auto clear = [](CGridCellBase& cell) { cell.SetState(cell.GetState() & ~GVIS_MODIFIED); };
    for (CellRow& cells : m_rowData) {
        for (auto& cell : cells) {
            if (cell)
                clear(*cell);
        }
    }
    m_cache.ForEach(clear);
    for (CellEntry& entry : m_explicitCells)
        clear(*entry.cell);
    for (CellBlock& block : m_explicitBlocks)
        clear(*block.prototype);
}

void CGridCtrl::GetSelectedRows(QList<uint>* rows, bool dataRows)
{
    if (!rows)
        return;
    rows->clear();
    for (int row : m_SelectedCellMap.Rows()) {
        // Entries of rows beyond the current count are skipped.
        if (row >= m_nRows)
            continue;
        // With dataRows the rows are mapped through the sort order; an unsorted grid gives the
        // displayed row.
        const int dataRow = dataRows ? GetDataRow(row) : -1;
        rows->append(uint(dataRow >= 0 ? dataRow : row));
    }
}

// ---------------------------------------------------------------------------
// Columns and mode

bool CGridCtrl::SetColumnTitle(int col, const QString& title)
{
    // Titles exist only in virtual mode, one for each column of the template row.
    if (!m_bVirtualMode || col < 0 || col >= m_arColumnTitles.size())
        return false;
    m_arColumnTitles[col] = title;
    return true;
}

QString CGridCtrl::GetColumnTitle(int col) const
{
    if (col < 0 || col >= m_arColumnTitles.size())
        return QString();
    return m_arColumnTitles.at(col);
}

void CGridCtrl::SetColumnItemData(int col, quint32 data)
{
    // Both the column count and the item data's own size are checked; outside them setting does
    // nothing and reading gives 0.
    if (col < 0 || col >= m_nCols || std::size_t(col) >= m_arColumnItemData.size())
        return;
    m_arColumnItemData[std::size_t(col)] = data;
}

quint32 CGridCtrl::GetColumnItemData(int col) const
{
    if (col < 0 || col >= m_nCols || std::size_t(col) >= m_arColumnItemData.size())
        return 0;
    return m_arColumnItemData[std::size_t(col)];
}

void CGridCtrl::SetVirtualMode(bool on)
{
    // ClearAll runs first, so after a switch the grid has no rows and no columns in either mode.
    ClearAll();
    m_bVirtualMode = on;
    if (!on)
        return;
    // Old templates are retired, and the row is marked present though empty; a later
    // SetColumnCount then takes the ResizeColumnTemplates path and adds one template for each new
    // column.
    for (auto& cell : m_templateRow)
        RetireCell(std::move(cell));
    m_templateRow.clear();
    m_bHasTemplateRow = true;
    m_arColumnTitles.clear();
    m_arColumnItemData.clear();
    for (int col = 0; col < m_nCols; ++col)
        m_arColumnTitles.append(QString());
    m_arColumnItemData.assign(std::size_t(m_nCols), 0);
    // Selecting whole fixed rows or columns is turned off for a virtual grid.
    m_bFixedRowSelection = false;
    m_bFixedColumnSelection = false;
}

bool CGridCtrl::ClearAll()
{
    // The open edit reports before its position disappears.
    EndActiveEdit();
    ResetSelectedRange();
    // Only the non-virtual cell objects are retired here; the explicit cells and the template row
    // are left for SetVirtualMode or the column setters.
    for (CellRow& cells : m_rowData) {
        for (auto& cell : cells)
            RetireCell(std::move(cell));
    }
    m_rowData.clear();
    m_rowHeights.Clear();
    m_colWidths.Clear();
    m_nRows = 0;
    m_nCols = 0;
    m_nFixedRows = 0;
    m_nFixedCols = 0;
    ClearRowOrder();
    AfterCountChange();
    return true;
}

// ---------------------------------------------------------------------------
// Sizes

int CGridCtrl::GetFixedRowHeight() const
{
    // Offset(n) is used as the pixel start of index n, the sum of the first n sizes, so this is
    // the height of all fixed rows together.
    return ClampToInt(m_rowHeights.Offset(m_nFixedRows));
}

int CGridCtrl::GetFixedColumnWidth(bool withTitleColumns) const
{
    return ClampToInt(m_colWidths.Offset(withTitleColumns ? GetFrozenColumnCount() : m_nFixedCols));
}

int CGridCtrl::GetVirtualHeight() const
{
    return ClampToInt(m_rowHeights.Total());
}

int CGridCtrl::GetVirtualWidth() const
{
    return ClampToInt(m_colWidths.Total());
}

bool CGridCtrl::SetRowHeight(int row, int height, bool store)
{
    // Heights run from 0 to kMaxCellSize; anything else is refused.
    if (row < 0 || height < 0 || height > kMaxCellSize)
        return false;
    // Each fixed row keeps its own height; the store call records the height as the fixed rows'
    // height.
    if (row < m_nFixedRows) {
        m_rowHeights.SetSize(row, quint32(height));
        if (store && m_pLayoutStore)
            m_pLayoutStore->SetRowHeight(m_strViewCode, m_strGridKey, true, height);
    } else {
        // With shared heights every data row takes the height from the first data row on, and so
        // does the default cell, so rows added later get the same height.
        if (m_bSharedRowHeight) {
            // Also with no data rows yet: the height is the one new rows get.
            SetAllDefaultCellProperty(height, false);
            m_rowHeights.SetSizeFrom(m_nFixedRows, quint32(height));
        } else {
            // Without shared heights only an existing row can be set.
            if (row >= m_nRows)
                return false;
            m_rowHeights.SetSize(row, quint32(height));
        }
        if (store && m_pLayoutStore)
            m_pLayoutStore->SetRowHeight(m_strViewCode, m_strGridKey, false, height);
    }
    ResetScrollBars();
    if (m_bAllowDraw)
        viewport()->update();
    return true;
}

bool CGridCtrl::SetColumnWidth(int col, int width, bool asGiven, bool store)
{
    if (col < 0 || col >= m_nCols || (m_bVirtualMode && col >= m_arColumnTitles.size()))
        return false;
    if (width < -1 || width > kMaxCellSize)
        return false;
    // -1 always means "as wide as the header text", given or not: stored as a
    // width it would wrap to four billion pixels.
    if (width == -1 || (!asGiven && width != 0 && m_bColumnAutoWidth)) {
        // When width is -1 and the header measures 85, 85 is stored; with no header cell the
        // fixed-column default width is used. With auto width, a given 40 becomes 85 while a given
        // 120 stays 120.
        int measured = -1;
        if (CGridCellBase* header = GetCellAt(0, col))
            measured = std::min(header->GetCellExtent().width(), kMaxCellSize);
        if (width == -1 && measured < 0)
            measured = m_cellFixedColDef.GetWidth();
        width = std::max(width, measured);
    }
    m_colWidths.SetSize(col, quint32(width));
    if (store && m_pLayoutStore)
        m_pLayoutStore->SetColumnWidth(m_strViewCode, m_strGridKey, QString::number(col), width);
    ResetScrollBars();
    if (m_bAllowDraw)
        viewport()->update();
    return true;
}

bool CGridCtrl::AutoSizeColumn(int col)
{
    if (col < 0 || col >= m_nCols)
        return false;
    // The scope keeps every copy made while measuring alive for the length of the loop.
    CellUseScope scope(*this);
    // The hint tells the owner the whole column is about to be asked for, row by row.
    SendCacheHint(CCellRange(0, col, m_nRows - 1, col));
    int width = 0;
    for (int row = 0; row < m_nRows; ++row) {
        if (CGridCellBase* cell = GetCellAt(row, col))
            width = std::max(width, cell->GetCellExtent().width());
    }
    SendCacheHint(CCellRange());
    // The widest cell wins, capped at kMaxCellSize; a column with no cells gets width 0.
    m_colWidths.SetSize(col, quint32(std::min(width, kMaxCellSize)));
    ResetScrollBars();
    // Refresh drops the copies measured here, so the column is drawn from fresh requests.
    Refresh();
    return true;
}

bool CGridCtrl::AutoSizeRow(int row)
{
    if (row < 0 || row >= m_nRows)
        return false;
    CellUseScope scope(*this);
    SendCacheHint(CCellRange(row, 0, row, m_nCols - 1));
    int height = 0;
    for (int col = 0; col < m_nCols; ++col) {
        if (CGridCellBase* cell = GetCellAt(row, col))
            height = std::max(height, cell->GetCellExtent().height());
    }
    SendCacheHint(CCellRange());
    height = std::min(height, kMaxCellSize);
    // With shared heights a data row's new height applies to all data rows and to rows added
    // later; a fixed row keeps its own.
    if (row >= m_nFixedRows && m_bSharedRowHeight)
        SetRowHeight(row, height, false);
    else
        m_rowHeights.SetSize(row, quint32(height));
    ResetScrollBars();
    Refresh();
    return true;
}

// ---------------------------------------------------------------------------
// Positions

CGridGeometry CGridCtrl::Geometry() const
{
    // The scroll values are pixel offsets into the part beyond the fixed rows and frozen columns;
    // each call builds a new snapshot from the current sizes.
    return CGridGeometry(m_rowHeights, m_colWidths, m_nFixedRows, GetFrozenColumnCount(),
                         QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
}

CCellID CGridCtrl::GetTopLeftNonFixedCell() const
{
    return Geometry().TopLeftNonFixedCell();
}

bool CGridCtrl::GetCellOrigin(int row, int col, QPoint* origin) const
{
    return Geometry().CellOrigin(row, col, origin);
}

bool CGridCtrl::GetCellRect(int row, int col, QRect* rect) const
{
    QPoint origin;
    if (!GetCellOrigin(row, col, &origin))
        return false;
    if (rect)
        *rect = QRect(origin, QSize(GetColumnWidth(col), GetRowHeight(row)));
    return true;
}

bool CGridCtrl::GetCellRangeRect(const CCellRange& range, QRect* rect) const
{
    QPoint topLeft;
    QPoint bottomRight;
    if (!GetCellOrigin(range.minRow, range.minCol, &topLeft)
        || !GetCellOrigin(range.maxRow, range.maxCol, &bottomRight))
        return false;
    // QRect(topLeft, bottomRight) includes both corners, hence the -1: a single cell at (10, 20)
    // sized 50 by 18 ends at (59, 37).
    bottomRight += QPoint(GetColumnWidth(range.maxCol) - 1, GetRowHeight(range.maxRow) - 1);
    if (rect)
        *rect = QRect(topLeft, bottomRight);
    return true;
}

CCellRange CGridCtrl::GetVisibleNonFixedCellRange(QRect* rect) const
{
    return Geometry().VisibleNonFixedCellRange(rect);
}

CCellRange CGridCtrl::GetUnobstructedNonFixedCellRange() const
{
    return Geometry().UnobstructedNonFixedCellRange();
}

bool CGridCtrl::IsCellVisible(int row, int col) const
{
    QPoint origin;
    if (!GetCellOrigin(row, col, &origin))
        return false;
    const QRect client = viewport()->rect();
    // Only the origin is checked against the right and bottom edges, so a cell counts as visible
    // as soon as its top-left corner lies inside the client area.
    return origin.x() < client.width() && origin.y() < client.height();
}

CCellID CGridCtrl::GetCellFromPoint(QPoint point, bool allowFixed) const
{
    return Geometry().CellFromPoint(point, allowFixed);
}

QPoint CGridCtrl::GetCellOffsetFromOrigin(int row, int col, QPoint point) const
{
    QPoint origin;
    if (!GetCellOrigin(row, col, &origin))
        return QPoint(-1, -1);
    // (-1, -1) stands for a cell that has no origin.
    return point - origin;
}

// ---------------------------------------------------------------------------
// Scrolling

int CGridCtrl::VerticalPage() const
{
    // The part of the client below the fixed rows, never negative.
    return std::max(viewport()->height() - GetFixedRowHeight(), 0);
}

int CGridCtrl::HorizontalPage() const
{
    return std::max(viewport()->width() - GetFixedColumnWidth(true), 0);
}

void CGridCtrl::ResetScrollBars()
{
    // The flag stops re-entry while the bars are being set; with drawing off the ranges stay as
    // they are until SetRedraw resets them.
    if (!m_bAllowDraw || m_bInResize)
        return;
    m_bInResize = true;
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    // maximumViewportSize is the size with no bars shown, so the need for each bar is worked out
    // from scratch.
    const QSize full = maximumViewportSize();
    const qint64 fixedHeight = GetFixedRowHeight();
    const qint64 frozenWidth = GetFixedColumnWidth(true);

    // A client too small to show anything beyond the fixed part gets no scrolling at all.
    if (full.isEmpty() || full.width() <= frozenWidth || full.height() <= fixedHeight) {
        vertical->setRange(0, 0);
        horizontal->setRange(0, 0);
        m_bInResize = false;
        return;
    }

    const qint64 scrollHeight = m_rowHeights.Total() - fixedHeight;
    const qint64 scrollWidth = m_colWidths.Total() - frozenWidth;
    const int barWidth = vertical->sizeHint().width();
    const int barHeight = horizontal->sizeHint().height();
    // A bar is needed when the scrollable part does not fit beside the fixed
    // part; one bar can make the other necessary, in either order.
    bool needVertical = scrollHeight > full.height() - fixedHeight;
    bool needHorizontal = scrollWidth > full.width() - frozenWidth - (needVertical ? barWidth : 0);
    if (needHorizontal && !needVertical) {
        needVertical = scrollHeight > full.height() - barHeight - fixedHeight;
        if (needVertical)
            needHorizontal = scrollWidth > full.width() - barWidth - frozenWidth;
    }
    // The pages are at least 1 pixel, so the page steps and maxima below stay meaningful.
    const qint64 pageHeight = std::max<qint64>(full.height() - (needHorizontal ? barHeight : 0) - fixedHeight, 1);
    const qint64 pageWidth = std::max<qint64>(full.width() - (needVertical ? barWidth : 0) - frozenWidth, 1);

    // The page is the part below the fixed rows (right of the frozen
    // columns): at the maximum the last row ends at the client bottom.
    const int verticalMax = needVertical ? ClampToInt(std::max<qint64>(scrollHeight - pageHeight, 0)) : 0;
    const int horizontalMax = needHorizontal ? ClampToInt(std::max<qint64>(scrollWidth - pageWidth, 0)) : 0;
    vertical->setPageStep(ClampToInt(pageHeight));
    // The bar's own single step is the default row height; OnVerticalAction replaces it with the
    // height of the row concerned.
    vertical->setSingleStep(std::max(m_cellDefault.GetHeight(), 1));
    vertical->setRange(0, verticalMax);
    horizontal->setPageStep(ClampToInt(pageWidth));
    horizontal->setSingleStep(std::max(m_cellFixedColDef.GetWidth(), 1));
    horizontal->setRange(0, horizontalMax);
    m_bInResize = false;
}

void CGridCtrl::OnVerticalAction(int action)
{
    // Any scroll ends the open edit, since its editor stands over the cell's old place.
    EndActiveEdit();
    QScrollBar* bar = verticalScrollBar();
    // As Qt defines actionTriggered, the bar has moved sliderPosition for the action but not yet
    // its value; setSliderPosition below replaces that move.
    const int position = bar->value();
    const CCellID topLeft = GetTopLeftNonFixedCell();
    const int firstRow = m_nFixedRows;
    int target = position;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        if (position > 0 && topLeft.row > firstRow) {
            const qint64 topOffset = m_rowHeights.Offset(topLeft.row);
            // The nearest earlier row that takes space.
            const int row = topOffset > m_rowHeights.Offset(firstRow) ? m_rowHeights.IndexAt(topOffset - 1) : firstRow;
            target = std::max(position - std::max(GetRowHeight(row), 0), 0);
        }
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        if (position < bar->maximum()) {
            // The row that occupies the top-left row's start pixel is the one scrolled past, so
            // one step moves by exactly its height.
            const int row = m_rowHeights.IndexAt(m_rowHeights.Offset(topLeft.row));
            if (row >= 0 && row < m_nRows)
                target = position + GetRowHeight(row);
        }
        break;
    case QAbstractSlider::SliderPageStepSub:
        if (position > 0)
            target = std::max(position - VerticalPage(), 0);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        if (position < bar->maximum())
            target = std::min(position + VerticalPage(), bar->maximum());
        break;
    default:
        // Thumb moves, top and bottom: the bar's own position stands.
        return;
    }
    // The target is clamped to the bar's range before it replaces the position the action set.
    bar->setSliderPosition(std::clamp(target, 0, bar->maximum()));
}

void CGridCtrl::OnHorizontalAction(int action)
{
    EndActiveEdit();
    QScrollBar* bar = horizontalScrollBar();
    const int position = bar->value();
    const CCellID topLeft = GetTopLeftNonFixedCell();
    const int firstCol = GetFrozenColumnCount();
    int target = position;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        if (position > 0 && topLeft.col > firstCol) {
            const qint64 leftOffset = m_colWidths.Offset(topLeft.col);
            // The nearest earlier column that takes space, found as for rows; the frozen columns
            // are the lower limit.
            const int col = leftOffset > m_colWidths.Offset(firstCol) ? m_colWidths.IndexAt(leftOffset - 1) : firstCol;
            target = std::max(position - std::max(GetColumnWidth(col), 0), 0);
        }
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        if (position < bar->maximum()) {
            // The column at the left edge of the scrolled part is the one scrolled past.
            const int col = m_colWidths.IndexAt(m_colWidths.Offset(topLeft.col));
            if (col >= 0 && col < m_nCols)
                target = position + GetColumnWidth(col);
        }
        break;
    case QAbstractSlider::SliderPageStepSub:
        if (position > 0)
            target = std::max(position - HorizontalPage(), 0);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        if (position < bar->maximum())
            target = std::min(position + HorizontalPage(), bar->maximum());
        break;
    default:
        return;
    }
    // The target is clamped to the bar's range before it replaces the position the action set.
    bar->setSliderPosition(std::clamp(target, 0, bar->maximum()));
}

void CGridCtrl::scrollContentsBy(int, int)
{
    // The tip would stand over another cell now.
    HideTitleTip();
    m_titleTipCell = CCellID();
    // The content is laid out from the top-left cell, row by row: only a new
    // top-left cell changes what is shown.
    const CCellID topLeft = GetTopLeftNonFixedCell();
    // The base class is not called and no pixels are moved; the scrolled band is repainted whole
    // whenever the top-left cell changes.
    if (topLeft.row != m_lastTopLeft.row)
        UpdateScrollableBand(true);
    if (topLeft.col != m_lastTopLeft.col)
        UpdateScrollableBand(false);
    m_lastTopLeft = topLeft;
}

void CGridCtrl::UpdateScrollableBand(bool vertical)
{
    if (!m_bAllowDraw)
        return;
    const QRect client = viewport()->rect();
    if (vertical) {
        const int top = GetFixedRowHeight();
        viewport()->update(QRect(0, top, client.width(), client.height() - top));
    } else {
        // The horizontal band starts after the fixed columns only, so the title columns are
        // repainted as well.
        const int left = GetFixedColumnWidth(false);
        viewport()->update(QRect(left, 0, client.width() - left, client.height()));
    }
}

void CGridCtrl::wheelEvent(QWheelEvent* event)
{
    HideTitleTip();
    // The scroll area's own handling would scroll a second time.
    ScrollByWheel(event->angleDelta().y());
    event->accept();
}

bool CGridCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CGridCtrl::ScrollByWheel(int delta)
{
    // No delta, or no rows for each notch, scrolls nothing; a negative value means whole pages for
    // each notch.
    if (delta == 0 || m_nRowsPerWheelNotch == 0)
        return;
    // Scrolling by wheel also ends the open edit, as any other scroll does.
    EndActiveEdit();
    const bool pages = m_nRowsPerWheelNotch < 0;
    // Smooth wheels and touchpads send parts of a notch; what does not make a
    // whole line yet is kept for the next event in the same direction.
    if ((delta > 0) != (m_nWheelRemainder > 0))
        m_nWheelRemainder = 0;
    m_nWheelRemainder += pages ? delta : delta * m_nRowsPerWheelNotch;
    // Qt gives 120 for one notch. With 3 rows for each notch, a delta of 40 adds 120 and makes one
    // step; a delta of 30 adds 90 and makes none, and the next 30 brings 180, one step with 60
    // kept.
    int steps = m_nWheelRemainder / 120;
    m_nWheelRemainder -= steps * 120;
    // A positive delta scrolls up, towards the first rows.
    const bool up = steps > 0;
    // The steps are capped at the row count, so one large delta cannot queue more actions than
    // there are rows.
    steps = std::min(std::abs(steps), std::max(m_nRows, 1));
    const auto action = pages ? (up ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd)
                              : (up ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
    // Each action goes through OnVerticalAction via actionTriggered, so every step moves by one
    // whole row or page.
    for (int i = 0; i < steps; ++i)
        verticalScrollBar()->triggerAction(action);
}

void CGridCtrl::resizeEvent(QResizeEvent*)
{
    // The base handler is not called; the open edit ends, since its editor would no longer fit its
    // cell.
    EndActiveEdit();
    ResetScrollBars();
    // The drop target is registered on the first resize or show, once the widget has been placed.
    if (!m_dropTarget.IsRegistered())
        m_dropTarget.Register(this);
}

void CGridCtrl::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    ResetScrollBars();
    if (!m_dropTarget.IsRegistered())
        m_dropTarget.Register(this);
}

void CGridCtrl::SetRedraw(bool allow, bool resetScrollBars)
{
    // Turning drawing back on marks the cache stale, so changes made meanwhile are asked for
    // again.
    if (allow && !m_bAllowDraw) {
        MarkCacheStale();
        viewport()->update();
    }
    // The flag is set before the bars are reset, so ResetScrollBars works only when drawing has
    // just been allowed.
    m_bAllowDraw = allow;
    if (resetScrollBars)
        ResetScrollBars();
}

void CGridCtrl::SetGridLines(int mode)
{
    m_nGridLines = mode;
    MarkCacheStale();
    if (m_bAllowDraw)
        viewport()->update();
}

void CGridCtrl::EnsureCellVisible(int row, int col)
{
    if (!m_bAllowDraw || row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return;
    // Setting the bar values can take the keyboard focus away; the widget that held it gets it
    // back at the end.
    QPointer<QWidget> focus = QApplication::focusWidget();
    const CCellID topLeft = GetTopLeftNonFixedCell();

    // Straight to the position the line steps would end at: the first
    // top-left row (column) that shows the whole cell, or the cell itself at
    // the top (left) when it is larger than the page.
    if (row >= m_nFixedRows) {
        const qint64 base = m_rowHeights.Offset(m_nFixedRows);
        const qint64 start = m_rowHeights.Offset(row);
        const qint64 end = m_rowHeights.Offset(row + 1);
        const qint64 page = VerticalPage();
        qint64 newTop = -1;
        if (row < topLeft.row)
            newTop = start;
        else if (end > m_rowHeights.Offset(topLeft.row) + page)
            newTop = m_rowHeights.Offset(std::min(m_rowHeights.LowerBound(end - page), row));
        if (newTop >= 0)
            verticalScrollBar()->setValue(ClampToInt(newTop - base));
    }
    const int frozenCols = GetFrozenColumnCount();
    if (col >= frozenCols) {
        const qint64 base = m_colWidths.Offset(frozenCols);
        const qint64 start = m_colWidths.Offset(col);
        const qint64 end = m_colWidths.Offset(col + 1);
        const qint64 page = HorizontalPage();
        qint64 newLeft = -1;
        if (col < topLeft.col)
            newLeft = start;
        else if (end > m_colWidths.Offset(topLeft.col) + page)
            newLeft = m_colWidths.Offset(std::min(m_colWidths.LowerBound(end - page), col));
        if (newLeft >= 0)
            horizontalScrollBar()->setValue(ClampToInt(newLeft - base));
    }
    if (focus && QApplication::focusWidget() != focus)
        focus->setFocus();
}

bool CGridCtrl::InvalidateCell(int row, int col)
{
    // A hidden cell, or drawing turned off, gives false and no repaint.
    if (!m_bAllowDraw || !IsCellVisible(row, col))
        return false;
    QRect rect;
    if (!GetCellRect(row, col, &rect))
        return false;
    viewport()->update(rect);
    return true;
}

// ---------------------------------------------------------------------------
// Painting

void CGridCtrl::Refresh()
{
    // The cache is marked stale, so every shown position is asked for again when the viewport is
    // next painted.
    MarkCacheStale();
    if (m_bAllowDraw)
        viewport()->update();
}

bool CGridCtrl::RedrawCell(int row, int col)
{
    return InvalidateCell(row, col);
}

void CGridCtrl::SetEvenRowShading(bool on, COLORREF colour)
{
    m_bShadeEvenRows = on;
    m_crShadeColour = colour;
    if (m_bAllowDraw)
        viewport()->update();
}

void CGridCtrl::SetGridBkColor(COLORREF colour)
{
    m_crGridBkColour = colour;
    if (m_bAllowDraw)
        viewport()->update();
}

void CGridCtrl::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    OnDraw(painter, event->rect());
    // The tracker is drawn after the cells, so it stays on top of them.
    DrawTracker(painter);
}

void CGridCtrl::OnDraw(QPainter& painter, const QRect& clip)
{
    if (clip.isEmpty())
        return;
    if (!m_bAllowDraw) {
        // Nothing may be drawn now, but the pixels must not be left undefined.
        painter.fillRect(clip, QColorFromColorref(m_crGridBkColour));
        return;
    }
    // The scope keeps every copy made during this paint alive until the paint has finished.
    CellUseScope scope(*this);
    const QRect client = viewport()->rect();
    const int fixedHeight = GetFixedRowHeight();
    const int fixedWidth = GetFixedColumnWidth(false);
    const int frozenWidth = GetFixedColumnWidth(true);
    const int frozenCols = GetFrozenColumnCount();
    const CCellID topLeft = GetTopLeftNonFixedCell();
    const CCellRange visible = GetVisibleNonFixedCellRange();
    // scrollContentsBy compares the next top-left cell with this one, the one last drawn.
    m_lastTopLeft = topLeft;

    // cellsRight is where the drawn cells end: with a client 600 wide, frozen columns 100 wide and
    // 350 pixels of columns from the top-left one on, cellsRight is 450 and the rest is grid
    // background.
    const qint64 scrollWidth = m_colWidths.Total() - m_colWidths.Offset(std::min(topLeft.col, m_nCols));
    const qint64 scrollHeight = m_rowHeights.Total() - m_rowHeights.Offset(std::min(topLeft.row, m_nRows));
    const int cellsRight = ClampToInt(std::min<qint64>(client.width(), frozenWidth + std::max<qint64>(scrollWidth, 0)));
    const int cellsBottom =
        ClampToInt(std::min<qint64>(client.height(), fixedHeight + std::max<qint64>(scrollHeight, 0)));

    // 1. The bands the cells stand on, and the grid background beyond them.
    auto background = [](const CGridDefaultCell& cell, const QColor& fallback) {
        const COLORREF colour = cell.GetBackClr();
        return IsDefaultColor(colour) ? fallback : QColorFromColorref(colour);
    };
    const QColor button = palette().color(QPalette::Button);
    const QColor base = palette().color(QPalette::Base);
    const int headerRight = std::min(fixedWidth, cellsRight);
    const int headerBottom = std::min(fixedHeight, cellsBottom);
    // The four bands take their default cell's background, falling back to the palette's button
    // colour or, for the body, its base colour.
    painter.fillRect(QRect(0, 0, headerRight, headerBottom), background(m_cellFixedRowColDef, button));
    painter.fillRect(QRect(headerRight, 0, cellsRight - headerRight, headerBottom), background(m_cellFixedRowDef, button));
    painter.fillRect(QRect(0, headerBottom, headerRight, cellsBottom - headerBottom), background(m_cellFixedColDef, button));
    painter.fillRect(QRect(headerRight, headerBottom, cellsRight - headerRight, cellsBottom - headerBottom),
                     background(m_cellDefault, base));
    const QColor gridBackground = QColorFromColorref(m_crGridBkColour);
    painter.fillRect(QRect(cellsRight, 0, client.width() - cellsRight, client.height()), gridBackground);
    painter.fillRect(QRect(0, cellsBottom, cellsRight, client.height() - cellsBottom), gridBackground);

    // 2.-3. The cells: corner, frozen columns, fixed rows, body.
    if (m_bVirtualMode)
        SendCacheHint(visible);
    // The corner comes first, then the frozen columns of the visible rows, then the fixed rows of
    // the visible columns, then the body; only the last two calls may shade even rows.
    DrawCellRange(painter, clip, 0, m_nFixedRows - 1, 0, frozenCols - 1, QPoint(0, 0), false, false);
    DrawCellRange(painter, clip, visible.minRow, visible.maxRow, 0, frozenCols - 1, QPoint(0, fixedHeight), true,
                  false);
    DrawCellRange(painter, clip, 0, m_nFixedRows - 1, visible.minCol, visible.maxCol, QPoint(frozenWidth, 0),
                  false, false);
    DrawCellRange(painter, clip, visible.minRow, visible.maxRow, visible.minCol, visible.maxCol,
                  QPoint(frozenWidth, fixedHeight), false, true);

    // 4.-5. Grid lines over the last pixel column and row of each cell.
    const QColor lineColour = QColorFromColorref(m_crGridLineColour);
    const bool vertical = m_nGridLines == GVL_VERT || m_nGridLines == GVL_BOTH;
    const bool horizontal = m_nGridLines == GVL_HORZ || m_nGridLines == GVL_BOTH;
    // Title columns get vertical lines across the data rows; the fixed columns before them get
    // none.
    if (m_nTitleCols > 0 && vertical) {
        for (int col = m_nFixedCols; col < frozenCols; ++col) {
            if (GetColumnWidth(col) > 0) {
                // A line covers the last pixel column of its column, at the next column's offset
                // minus 1.
                const int x = ClampToInt(m_colWidths.Offset(col + 1)) - 1;
                painter.fillRect(QRect(x, fixedHeight, 1, cellsBottom - fixedHeight), lineColour);
            }
        }
    }
    if (horizontal || vertical) {
        int y = fixedHeight;
        // Horizontal lines cover the title columns and the body but not the fixed columns; rows of
        // height 0 draw no line.
        for (int row = visible.minRow; row <= visible.maxRow && row < m_nRows && y < cellsBottom; ++row) {
            const int height = std::max(GetRowHeight(row), 0);
            y += height;
            if (horizontal && height > 0) {
                if (m_nTitleCols > 0)
                    painter.fillRect(QRect(fixedWidth, y - 1, frozenWidth - fixedWidth, 1), lineColour);
                painter.fillRect(QRect(frozenWidth, y - 1, cellsRight - frozenWidth, 1), lineColour);
            }
        }
        int x = frozenWidth;
        // The loop runs only while vertical lines are wanted, and columns of width 0 draw no line.
        for (int col = visible.minCol; vertical && col <= visible.maxCol && col < m_nCols && x < cellsRight; ++col) {
            const int width = std::max(GetColumnWidth(col), 0);
            x += width;
            if (width > 0)
                painter.fillRect(QRect(x - 1, fixedHeight, 1, cellsBottom - fixedHeight), lineColour);
        }
    }

    // 6. The separator between the title columns and the scrolled ones.
    if (m_nTitleCols > 0 && frozenWidth >= 2)
        painter.fillRect(QRect(frozenWidth - 2, 0, 2, cellsBottom), Qt::black);

    // 7.
    if (m_bVirtualMode) {
        // The empty range closes the hint, and the cache is trimmed only after every copy of this
        // paint is done.
        SendCacheHint(CCellRange());
        TrimDisplayCache(visible);
    }
}

void CGridCtrl::DrawCellRange(QPainter& painter, const QRect& clip, int firstRow, int lastRow, int firstCol,
                              int lastCol, QPoint origin, bool shadeTitleCols, bool shadeBody)
{
    int y = origin.y();
    // The counts are read on every turn: an owner may change them while it
    // answers a display request.
    for (int row = firstRow; row <= lastRow && row < m_nRows; ++row) {
        // The counts and sizes are read again on every turn, as the loop condition already does.
        const int height = GetRowHeight(row);
        if (height <= 0)
            continue;
        if (y > clip.bottom())
            break;
        // Rows and columns outside the clip are skipped but still advance the position, so later
        // cells land where they belong.
        if (y + height - 1 >= clip.top()) {
            const bool evenRow = (row % 2) == 0;
            int x = origin.x();
            for (int col = firstCol; col <= lastCol && col < m_nCols; ++col) {
                const int width = GetColumnWidth(col);
                if (width <= 0)
                    continue;
                if (x > clip.right())
                    break;
                if (x + width - 1 >= clip.left()) {
                    if (CGridCellBase* cell = GetCellAt(row, col)) {
                        // Shading follows the row index, header row 0 included; in the
                        // frozen-column range only title columns are shaded, in the body every
                        // column, in the corner and fixed rows none.
                        const bool shaded = m_bShadeEvenRows && evenRow
                                            && ((shadeTitleCols && col >= m_nFixedCols) || shadeBody);
                        // A cached copy may have been made for another position or sort, so it
                        // gets the current coordinates before drawing.
                        cell->SetCoords(row, col);
                        cell->Draw(&painter, row, col, QRect(x, y, width, height), shaded,
                                   shaded ? m_crShadeColour : 0);
                    }
                }
                x += width;
            }
        }
        y += height;
    }
}

void CGridCtrl::TrimDisplayCache(const CCellRange& visible)
{
    // The visible count includes the fixed rows and frozen columns: 30 visible rows and 1 fixed by
    // 10 visible columns and 2 frozen gives 31 × 12 = 372 cells, so the limit is max(4096, 1488) =
    // 4096.
    const std::size_t visibleCells = std::size_t(std::max(visible.maxRow - visible.minRow + 1 + m_nFixedRows, 1))
                                     * std::size_t(std::max(visible.maxCol - visible.minCol + 1 + GetFrozenColumnCount(), 1));
    if (m_cache.Size() <= std::max(kMinCacheEntries, kCacheVisibleFactor * visibleCells))
        return;
    // Only what is on screen shows cached content; a position scrolled back
    // into view is simply asked for again.
    const int frozenCols = GetFrozenColumnCount();
    const CCellID focus = m_idCurrentCell;
    m_cache.RetireUnless([&](quint64 key) {
        // The key is read back with the row in its low 32 bits and the column in its high 32 bits.
        const int row = int(quint32(key & 0xFFFFFFFFu));
        const int col = int(quint32(key >> 32));
        // The current cell's copy always stays, also when it has scrolled out of view.
        if (row == focus.row && col == focus.col)
            return true;
        const bool rowShown = row < m_nFixedRows || (row >= visible.minRow && row <= visible.maxRow);
        const bool colShown = col < frozenCols || (col >= visible.minCol && col <= visible.maxCol);
        return rowShown && colShown;
    });
    // The removed copies are retired and released on a later turn, as the paint's own scope has
    // not closed yet.
    ScheduleRelease();
}

void CGridCtrl::ReadSystemColours(bool followDefaults)
{
    const QPalette& colours = palette();
    const COLORREF text = ColorrefFromQColor(colours.color(QPalette::Text));
    const COLORREF window = ColorrefFromQColor(colours.color(QPalette::Base));
    const COLORREF face = ColorrefFromQColor(colours.color(QPalette::Button));
    const COLORREF shadow = ColorrefFromQColor(colours.color(QPalette::Dark));
    // A default cell whose colour still equals the stored system colour takes the new one; a
    // colour a caller set stays, and so does a grid background other than the shadow colour.
    if (followDefaults) {
        // Default cells that showed the system colours follow them; colours a
        // caller set stay.
        CGridDefaultCell* defaults[] = {&m_cellDefault, &m_cellFixedColDef, &m_cellFixedRowDef,
                                        &m_cellFixedRowColDef};
        for (CGridDefaultCell* cell : defaults) {
            if (cell->GetTextClr() == m_crWindowText)
                cell->SetTextClr(text);
            const COLORREF oldBack = cell == &m_cellDefault ? m_crWindowColour : m_crBtnFaceColour;
            if (cell->GetBackClr() == oldBack)
                cell->SetBackClr(cell == &m_cellDefault ? window : face);
        }
        if (m_crGridBkColour == m_crShadowColour)
            m_crGridBkColour = shadow;
    }
    // The new colours are stored only after the comparison, because it needs the old values.
    m_crWindowText = text;
    m_crWindowColour = window;
    m_crBtnFaceColour = face;
    m_crShadowColour = shadow;
}

void CGridCtrl::ApplyFontToDefaultCells()
{
    const GridLogFont logFont{font(), 0};
    CGridDefaultCell* defaults[] = {&m_cellDefault, &m_cellFixedColDef, &m_cellFixedRowDef, &m_cellFixedRowColDef};
    for (CGridDefaultCell* cell : defaults)
        cell->SetFont(&logFont);
    // The cached copies carry the old font, so they are dropped and asked for again.
    MarkCacheStale();
    if (m_bAllowDraw)
        viewport()->update();
}

void CGridCtrl::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // A palette or style change reads the system colours again and lets the defaults that
        // showed them follow; the wheel setting is read again as well.
        ReadSystemColours(true);
        m_nRowsPerWheelNotch = QApplication::wheelScrollLines();
        if (m_bAllowDraw)
            viewport()->update();
        break;
    case QEvent::FontChange:
        // A font change goes to the four default cells only; cells with a font of their own keep
        // it.
        ApplyFontToDefaultCells();
        break;
    default:
        break;
    }
}
