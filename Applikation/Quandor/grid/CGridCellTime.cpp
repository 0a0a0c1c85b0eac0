/*
 * Makes time cells sort by the key CSortKey::Time builds from their value.
 */
#include "CGridCellTime.h"

#include "CSortKey.h"

IMPLEMENT_GRIDCELL(CGridCellTime, CGridCell)

QString CGridCellTime::SortKeyOf(const QString& value) const
{
    return CSortKey::Time(value);
}
