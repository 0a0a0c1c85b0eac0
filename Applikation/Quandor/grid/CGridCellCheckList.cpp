/*
 * Ticked entries are kept as indices in m_lines, in the order they were ticked. SetValue turns
 * ";"-joined value texts into those indices, and GetValue and GetCheckedTexts turn them back into
 * value or display texts. Clicks and keys go through m_lines, which calls Toggle for the entry
 * hit. Toggle flips one index and reports the new value through CGridItemLines::ReportValue.
 * CopyFrom hands a display copy the source's lines and ticks.
 */
#include "CGridCellCheckList.h"

IMPLEMENT_GRIDCELL(CGridCellCheckList, CGridCell)

CGridCellCheckList::CGridCellCheckList()
{
    // Starts read-only, so Toggle refuses clicks and keys until the state changes.
    SetState(GVIS_READONLY);
}

void CGridCellCheckList::SetValue(const QString& value)
{
    // Each call starts over, and an empty value leaves nothing ticked.
    m_checked.clear();
    if (value.isEmpty())
        return;
    // Example: with entries valued "a" and "b", the value "a;x;a" ticks only a's index, once; "x"
    // names no entry and is dropped.
    for (const QString& piece : value.split(QLatin1Char(';'))) {
        const int found = m_lines.Items().FindValue(piece);
        if (found >= 0 && !m_checked.contains(uint(found)))
            m_checked.append(uint(found));
    }
}

QString CGridCellCheckList::GetValue() const
{
    QStringList values;
    // Indices that m_lines.At no longer resolves are skipped, so only existing entries appear, in
    // ticking order.
    for (const uint index : m_checked) {
        if (const CListEntry* entry = m_lines.At(int(index)))
            values.append(entry->m_strValue);
    }
    return values.join(QLatin1Char(';'));
}

QStringList CGridCellCheckList::GetCheckedTexts() const
{
    QStringList texts;
    for (const uint index : m_checked) {
        if (const CListEntry* entry = m_lines.At(int(index)))
            texts.append(entry->m_strDisplay);
    }
    return texts;
}

QString CGridCellCheckList::GetTipText() const
{
    return GetCheckedTexts().join(QLatin1Char('\n'));
}

void CGridCellCheckList::CopyFrom(const CGridCellBase& source)
{
    CGridCell::CopyFrom(source);
    // Only another check list passes on its lines and ticks.
    if (const auto* list = dynamic_cast<const CGridCellCheckList*>(&source)) {
        m_lines.Share(list->m_lines);
        m_checked = list->m_checked;
    }
}

bool CGridCellCheckList::Draw(QPainter* painter, int row, int col, QRect rect, bool eraseBackground, COLORREF shade)
{
    return m_lines.DrawCell(painter, *this, row, col, rect, eraseBackground, shade, false,
                            [this](int i) { return IsChecked(i); });
}

bool CGridCellCheckList::GetTextRect(QRect& rect)
{
    CGridItemLines::NarrowTextRect(rect, *this);
    return CGridCell::GetTextRect(rect);
}

QSize CGridCellCheckList::GetCellExtent(QPainter* painter)
{
    return m_lines.Extent(CGridCell::GetCellExtent(painter));
}

bool CGridCellCheckList::Edit(int, int, QRect, QPoint, quint32, const CGridEditKey&)
{
    // No editor opens: the cell is only marked as edited, and entries toggle in place.
    SetEditing(true);
    return true;
}

void CGridCellCheckList::OnClick(QPoint point)
{
    m_lines.Click(point, *this, [this](int index) { Toggle(index); });
}

bool CGridCellCheckList::OnKeyDown(int key, int, quint32)
{
    return m_lines.KeyDown(key, *this, [this](int index) { Toggle(index); });
}

void CGridCellCheckList::Toggle(int index)
{
    if (IsReadOnly() || !m_lines.At(index))
        return;
    // An unticked index goes to the end, so ticking order decides the value's order. Example:
    // [2,0] toggling 1 gives [2,0,1], then toggling 2 gives [0,1].
    if (!m_checked.removeOne(uint(index)))
        m_checked.append(uint(index));
    // The value is built after the change, so the report carries the new ticks.
    const QString value = GetValue();
    CGridItemLines::ReportValue(*this, value);
}
