/*
 * Numeric cells open an in-place editor with ES_NUMBER added to the format's alignment style, and
 * sort by CSortKey::Number's key for the value.
 */
#include "CGridCellNumeric.h"

#include "CInPlaceEdit.h"
#include "CSortKey.h"

IMPLEMENT_GRIDCELL(CGridCellNumeric, CGridCell)

bool CGridCellNumeric::IsAcceptedText(const QString& text)
{
    // Every character must be 0–9: "12" passes, while "-1" and "1.5" fail. An empty text passes.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString CGridCellNumeric::SortKeyOf(const QString& value) const
{
    return CSortKey::Number(value);
}

bool CGridCellNumeric::Edit(int row, int col, QRect rect, QPoint, quint32 id, const CGridEditKey& key)
{
    // An editor that is already open takes the key, so no second one is made.
    if (ForwardToOpenEditor(key))
        return true;
    if (!GetGrid())
        return false;
    auto* editor = new CInPlaceEdit(GetGrid(), rect, EditStyleFromFormat() | CInPlaceEdit::ES_NUMBER, id, row, col,
                                    GetText(), key);
    // The limit and validation are set before AttachEditor marks the cell as edited.
    editor->SetTextLimit(GetTextLimit());
    editor->SetValidation(GetValidation());
    AttachEditor(editor, row, col);
    return true;
}
