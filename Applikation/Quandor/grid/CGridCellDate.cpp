/*
 * Date cells sort by CSortKey::Date's key for their value.
 */
#include "CGridCellDate.h"

#include "CSortKey.h"

IMPLEMENT_GRIDCELL(CGridCellDate, CGridCell)

QString CGridCellDate::SortKeyOf(const QString& value) const
{
    return CSortKey::Date(value);
}
