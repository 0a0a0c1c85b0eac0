#include "CGridCellTime.h"

#include "CSortKey.h"

IMPLEMENT_GRIDCELL(CGridCellTime, CGridCell)

QString CGridCellTime::GetSortKey() const
{
    return CSortKey::Time(GetValue());
}
