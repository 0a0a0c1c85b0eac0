#pragma once

#include "CGridCell.h"

// A text cell that shows a time "HH:MM" and sorts by it, not by its text.
class CGridCellTime : public CGridCell
{
    DECLARE_GRIDCELL(CGridCellTime)

public:
    QString SortKeyOf(const QString& value) const override;
};
