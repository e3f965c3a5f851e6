#include "foundation/MCalendarGrid.h"

#include <gtest/gtest.h>


#include "foundation/MDateChooser.h"
#include "foundation/MIniFile.h"
#include "platform/ScriptedServices.h"

namespace {

CalTime Day(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return CalTime(s, mi, h, d, m, y, 0, 0); }

class CalendarTest : public testing::Test {
protected:
    // The default international settings: WIN.INI without [Intl].
    void SetUp() override { theWinIni.DeleteSection("Intl"); }
};

TEST_F(CalendarTest, CellsOfAMonth) {
    struct Case {
        CalTime date;
        int first, last, selected, rows;
    } cases[] = {
        {Day(2000, 1, 15), 7, 37, 21, 6},   // starts on a Saturday, 31 days: the sixth row is needed
        {Day(2015, 2, 1), 1, 28, 1, 4},     // a Sunday the 1st, not a leap year: exactly four rows
        {Day(2004, 2, 29), 1, 29, 29, 5},   // leap February
        {Day(1998, 12, 13), 3, 33, 15, 5},
    };
    for (const auto& c : cases) {
        MCalendarGrid grid(c.date);
        EXPECT_EQ(grid.FirstCell(), c.first);
        EXPECT_EQ(grid.LastCell(), c.last);
        EXPECT_EQ(grid.SelectedCell(), c.selected);
        EXPECT_EQ(grid.GetSelectedDay(), c.date.GetDay());
        EXPECT_EQ(grid.RowsUsed(), c.rows);
    }
    MCalendarGrid grid(Day(2000, 1, 15));
    EXPECT_EQ(grid.DayOfCell(6), 0);
    EXPECT_EQ(grid.DayOfCell(7), 1);
    EXPECT_EQ(grid.DayOfCell(38), 0);
}

TEST_F(CalendarTest, ArrowKeysStayWithinTheMonth) {
    MCalendarGrid grid(Day(1998, 12, 1));  // cells 3..33
    EXPECT_EQ(grid.CellForKey(kVkLeft), 0);   // the 1st: nothing
    EXPECT_EQ(grid.CellForKey(kVkUp), 0);
    EXPECT_EQ(grid.CellForKey(kVkRight), 4);
    EXPECT_EQ(grid.CellForKey('A'), 0);
    grid.SetDate(Day(1998, 12, 5));
    EXPECT_EQ(grid.CellForKey(kVkUp), 3);     // from the 5th up: the 1st
    grid.SetDate(Day(1998, 12, 27));
    EXPECT_EQ(grid.CellForKey(kVkDown), 33);  // within the last week: the last day
    grid.SetDate(Day(1998, 12, 31));
    EXPECT_EQ(grid.CellForKey(kVkRight), 0);
}

TEST_F(CalendarTest, HitTestNeverDividesByZeroAndClampsIntoTheSheet) {
    struct Case {
        int x, y, w, h, cell;
    } cases[] = {
        {0, 0, 140, 120, 1},
        {139, 119, 140, 120, 42},
        {25, 25, 140, 120, 9},      // second row, second column
        {141, 10, 143, 120, 7},     // the spare pixels right of the last column
        {10, 119, 140, 125, 36},    // and below the last row
        {3, 3, 6, 120, 0},          // narrower than seven cells: no cell, no division by zero
        {3, 3, 140, 5, 0},
        {3, 3, 0, 0, 0},
        {-1, 5, 140, 120, 0},
        {140, 5, 140, 120, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCalendarGrid::CellAt(c.x, c.y, c.w, c.h), c.cell) << c.x << "," << c.y << " in " << c.w << "x" << c.h;

    MCalendarGrid grid(Day(2000, 1, 15));  // cells 7..37, 15th in 21
    EXPECT_EQ(grid.CellForClick(5, 5, 140, 120), 0);     // empty cell before the 1st
    EXPECT_EQ(grid.CellForClick(125, 5, 140, 120), 7);   // the 1st
    EXPECT_EQ(grid.CellForClick(125, 45, 140, 120), 0);  // the selected day
    EXPECT_EQ(grid.CellForClick(45, 105, 140, 120), 0);  // cell 38: after the last day
}

TEST_F(CalendarTest, HighlightRectangle) {
    EXPECT_EQ(MCalendarGrid::HighlightRect(1, 20, 20), (MCellRect{2, 2, 21, 21}));
    EXPECT_EQ(MCalendarGrid::HighlightRect(9, 20, 15), (MCellRect{22, 17, 41, 31}));
}

TEST_F(CalendarTest, ClockKeysAndText) {
    MClockFace clock(Day(1998, 12, 31, 23, 30), true);
    EXPECT_EQ(clock.Text(":"), "23:30");
    ASSERT_TRUE(clock.KeyDown(kVkUp));  // hour half: past midnight into the next day
    EXPECT_EQ(clock.Text(":"), "00:30");
    EXPECT_EQ(clock.GetTime().GetYear(), 1999);
    EXPECT_EQ(clock.GetTime().GetDay(), 1);
    EXPECT_TRUE(clock.KeyDown(kVkLeft));
    EXPECT_FALSE(clock.HourHasFocus());
    EXPECT_EQ(clock.Text(":"), "00:30");  // left and right only switch the half
    clock.KeyDown(kVkDown);
    EXPECT_EQ(clock.Text(":"), "00:29");
    EXPECT_FALSE(clock.KeyDown('X'));
    clock.Click(10, 100);
    EXPECT_TRUE(clock.HourHasFocus());
    clock.Click(50, 100);
    EXPECT_FALSE(clock.HourHasFocus());

    MClockFace pm(Day(1998, 12, 31, 13, 5), false);
    EXPECT_EQ(pm.Text(":"), "01:05");
    pm.Set24Hour(true);
    EXPECT_EQ(pm.Text("."), "13.05");
    EXPECT_EQ(pm.Text("%"), "13%05");
    EXPECT_EQ(pm.Text("::"), "");  // no room for a longer separator
}

TEST_F(CalendarTest, DateChooserSteps) {
    MDateChooser value(Day(1999, 1, 31, 14, 0));
    value.StepMonths(1);
    EXPECT_EQ(value.Value().GetDay(), 28);
    value.SetValue(Day(2004, 1, 31));
    value.StepMonths(1);
    EXPECT_EQ(value.Value().GetDay(), 29);
    value.StepYears(1);
    EXPECT_EQ(value.Value().GetYear(), 2005);
    EXPECT_EQ(value.Value().GetDay(), 28);
    EXPECT_EQ(value.MonthCaption(), "February, 2005");
    value.SelectDay(3);
    EXPECT_EQ(value.Value().GetDay(), 3);
    EXPECT_EQ(value.Value().GetMonth(), 2);

    value.SetValue(Day(2005, 2, 3, 14, 0));
    EXPECT_FALSE(value.SetAfternoon());  // PM at 14:00 changes nothing
    EXPECT_TRUE(value.SetMorning());     // AM at 14:00 gives 02:00 the same day
    EXPECT_EQ(value.Value().GetHour(), 2);
    EXPECT_EQ(value.Value().GetDay(), 3);
    value.StepMinutes(-3);
    EXPECT_EQ(value.Value().GetHour(), 1);
    EXPECT_EQ(value.Value().GetMinute(), 57);
}

TEST_F(CalendarTest, NowIsTheNextWholeMinute) {
    MScriptedClock clock(Day(2001, 5, 6, 10, 15, 42).GetTime());
    MDateChooser value(Day(1990, 1, 1));
    value.Now();
    EXPECT_EQ(value.Value().GetHour(), 10);
    EXPECT_EQ(value.Value().GetMinute(), 16);
    EXPECT_EQ(value.Value().GetSecond(), 0);
    value.Today();
    EXPECT_EQ(value.Value().GetMinute(), 15);
    EXPECT_EQ(value.Value().GetSecond(), 0);
    EXPECT_EQ(value.Value().GetDay(), 6);
}

}  // namespace
