/*
 * One entry is chosen, held as its index, its display text and, through SetValueText, its value
 * text, which GetValue returns. SetValue picks by value text. Clicks and keys go through m_lines,
 * which calls Select, and Select reports the new value through CGridItemLines::ReportValue. The
 * cell starts read-only, so Select refuses until the state changes.
 */
#include "CGridCellOptionList.h"

IMPLEMENT_GRIDCELL(CGridCellOptionList, CGridCell)

CGridCellOptionList::CGridCellOptionList()
{
    SetState(GVIS_READONLY);
}

void CGridCellOptionList::SetValue(const QString& value)
{
    // The value text is kept even when no entry matches. Example: "z" with no such entry makes
    // GetValue give "z", while the index and shown text keep the previous choice.
    SetValueText(value);
    const int found = m_lines.Items().FindValue(value);
    // Only an index that At resolves to an entry changes the choice.
    if (const CListEntry* entry = m_lines.At(found)) {
        m_nSelected = found;
        m_strSelectedText = entry->m_strDisplay;
    }
}

void CGridCellOptionList::CopyFrom(const CGridCellBase& source)
{
    CGridCell::CopyFrom(source);
    if (const auto* list = dynamic_cast<const CGridCellOptionList*>(&source)) {
        m_lines.Share(list->m_lines);
        m_nSelected = list->m_nSelected;
        m_strSelectedText = list->m_strSelectedText;
    }
}

bool CGridCellOptionList::Draw(QPainter* painter, int row, int col, QRect rect, bool eraseBackground, COLORREF shade)
{
    // The mark goes on the entry whose index equals m_nSelected, so the first entry is marked
    // until a value or a click chooses another.
    return m_lines.DrawCell(painter, *this, row, col, rect, eraseBackground, shade, true,
                            [this](int i) { return i == m_nSelected; });
}

bool CGridCellOptionList::GetTextRect(QRect& rect)
{
    CGridItemLines::NarrowTextRect(rect, *this);
    return CGridCell::GetTextRect(rect);
}

QSize CGridCellOptionList::GetCellExtent(QPainter* painter)
{
    return m_lines.Extent(CGridCell::GetCellExtent(painter));
}

bool CGridCellOptionList::Edit(int, int, QRect, QPoint, quint32, const CGridEditKey&)
{
    // No editor opens: entries are chosen in place by click or key.
    SetEditing(true);
    return true;
}

void CGridCellOptionList::OnClick(QPoint point)
{
    m_lines.Click(point, *this, [this](int index) { Select(index); });
}

bool CGridCellOptionList::OnKeyDown(int key, int, quint32)
{
    return m_lines.KeyDown(key, *this, [this](int index) { Select(index); });
}

void CGridCellOptionList::Select(int index)
{
    const CListEntry* entry = m_lines.At(index);
    // A read-only cell or an index without an entry changes nothing and reports nothing.
    if (IsReadOnly() || !entry)
        return;
    m_nSelected = index;
    m_strSelectedText = entry->m_strDisplay;
    // The value text is set before the report, so GetValue already gives the new value.
    SetValueText(entry->m_strValue);
    const QString value = entry->m_strValue;
    CGridItemLines::ReportValue(*this, value);
}
