// The event filter's bounds, as the reading dialog writes them.
#include "CEventDateFilter.h"
#include "CReadEventsDlg.h"

#include <gtest/gtest.h>

TEST(EventDateFilter, WholeDatesWithInclusiveBounds)
{
    struct Case
    {
        const char* from;
        const char* to;
        int d, m, y;
        bool passes;
    } cases[] = {
        // Within a range across months: the piecewise rule lost this one.
        {"150324", "100524", 20, 4, 2024, true},
        // After the range: the piecewise rule kept this one.
        {"010324", "200524", 10, 7, 2024, false},
        // Across the year end: the piecewise rule passed nothing at all.
        {"151223", "150124", 20, 12, 2023, true},
        {"151223", "150124", 10, 1, 2024, true},
        {"151223", "150124", 16, 1, 2024, false},
        {"151223", "150124", 14, 12, 2023, false},
        // Both bounds inclusive.
        {"150324", "100524", 15, 3, 2024, true},
        {"150324", "100524", 10, 5, 2024, true},
        {"150324", "100524", 14, 3, 2024, false},
        {"150324", "100524", 11, 5, 2024, false},
        // A one-day range (the pickers left untouched: today).
        {"050324", "050324", 5, 3, 2024, true},
        {"050324", "050324", 5, 3, 2023, false},
        // Bounds follow the events' century rule.
        {"010199", "311200", 1, 6, 1999, true},
        {"010199", "311200", 1, 6, 2000, true},
        {"010199", "311200", 1, 6, 2070, false},
        // From after to: nothing.
        {"100524", "150324", 20, 4, 2024, false},
    };
    for (const Case& c : cases) {
        const CEventDateFilter filter(true, c.from, c.to);
        ASSERT_TRUE(filter.IsOn());
        EXPECT_EQ(filter.Passes(c.d, c.m, c.y), c.passes) << c.from << "-" << c.to << " " << c.d << "." << c.m << "." << c.y;
    }
}

TEST(EventDateFilter, OffOrUnreadableBoundsPassEverything)
{
    const struct
    {
        bool on;
        const char* from;
        const char* to;
    } cases[] = {{false, "150324", "100524"}, {true, "", "100524"}, {true, "150324", ""}, {true, "15032", "100524"},
                 {true, "1503AB", "100524"}};
    for (const auto& c : cases) {
        const CEventDateFilter filter(c.on, c.from, c.to);
        EXPECT_FALSE(filter.IsOn()) << c.from << "-" << c.to;
        EXPECT_TRUE(filter.Passes(1, 1, 1990));
    }
}

TEST(EventDateFilter, DialogTextsAreTheFilterBounds)
{
    EXPECT_EQ(CReadEventsDlg::DateText(QDate(2024, 3, 5)), "050324");
    EXPECT_EQ(CReadEventsDlg::DateText(QDate(2000, 12, 31)), "311200");
    EXPECT_EQ(CEventDateFilter::BoundKey("050324"), 20240305);
    EXPECT_EQ(CEventDateFilter::BoundKey("050371"), 19710305);
}
