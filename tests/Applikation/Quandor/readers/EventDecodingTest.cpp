// The reading dialog's dates are the bounds the event filter reads.
#include "CEventDateFilter.h"
#include "CReadEventsDlg.h"

#include <gtest/gtest.h>

TEST(EventDateFilter, DialogTextsAreTheFilterBounds)
{
    EXPECT_EQ(CReadEventsDlg::DateText(QDate(2024, 3, 5)), "050324");
    EXPECT_EQ(CReadEventsDlg::DateText(QDate(2000, 12, 31)), "311200");
    EXPECT_EQ(CEventDateFilter::BoundKey("050324"), 20240305);
    EXPECT_EQ(CEventDateFilter::BoundKey("050371"), 19710305);
}
