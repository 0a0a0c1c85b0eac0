#pragma once

#include "CGridCell.h"

// A text cell that shows a date "DD.MM.YYYY" and sorts by it, not by its text.
class CGridCellDate : public CGridCell
{
    DECLARE_GRIDCELL(CGridCellDate)

public:
    QString SortKeyOf(const QString& value) const override;
};
