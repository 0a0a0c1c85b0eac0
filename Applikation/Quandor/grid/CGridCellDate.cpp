#include "CGridCellDate.h"

#include "CSortKey.h"

IMPLEMENT_GRIDCELL(CGridCellDate, CGridCell)

QString CGridCellDate::GetSortKey() const
{
    return CSortKey::Date(GetValue());
}
