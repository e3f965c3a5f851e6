/*
 * Drives the date dialog and the date-and-time dialog modally through their own controls, then
 * reads the result back from the dialog object. Each uitest::RunModal call takes two callables:
 * one runs DoModal, the other gets the open dialog's widget, works its controls and ends it.
 * Checks inside the second see the live controls, while checks after the call see what the dialog
 * kept. The fixture removes WIN.INI's Intl section around each test, because the clock's 12- or
 * 24-hour form depends on it.
 */
#include "foundation/ui/MDateDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include "foundation/MIniFile.h"
#include "foundation/ui/MCalendar.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/support/UiTestSupport.h"

namespace {

// CalTime takes its fields from the second upwards; this puts them in reading order. At(2004, 1,
// 31) becomes CalTime(0, 0, 0, 31, 1, 2004, 0, 0).
CalTime At(int y, int m, int d, int h = 0, int mi = 0) { return CalTime(0, mi, h, d, m, y, 0, 0); }

QString Caption(QWidget* d) { return uitest::ControlAs<QLabel>(d, IDC_DATE_MONTH)->text(); }

class DateDialogs : public testing::Test {
protected:
    void SetUp() override { theWinIni.DeleteSection("Intl"); }
    // The last test writes iTime=1; left in place, it would reach whatever reads the Intl section
    // next.
    void TearDown() override { theWinIni.DeleteSection("Intl"); }
};

TEST_F(DateDialogs, DateDialogPagesPicksAndReturnsTheDate) {
    MDateDialog dialog(nullptr, At(2004, 1, 31), "Select Next Call");
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Select Next Call");
        EXPECT_EQ(Caption(d), "January, 2004");
        uitest::Click(d, IDC_DATE_NEXT_MONTH);
        EXPECT_EQ(Caption(d), "February, 2004");
        // February has no 31st, so the selected day drops to the month's last, the 29th in 2004.
        EXPECT_EQ(uitest::ControlAs<MCalendar>(d, IDC_DATE_CALENDAR)->GetSelectedDay(), 29);
        uitest::Click(d, IDC_DATE_NEXT_YEAR);
        // 2005 is no leap year, so the day drops again, from 29 to 28.
        EXPECT_EQ(Caption(d), "February, 2005");
        auto* calendar = uitest::ControlAs<MCalendar>(d, IDC_DATE_CALENDAR);
        calendar->setFocus();
        uitest::Key(calendar, Qt::Key_Left);  // the 28th becomes the 27th
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(dialog.IsCleared());
    EXPECT_EQ(dialog.GetDate().GetYear(), 2005);
    EXPECT_EQ(dialog.GetDate().GetMonth(), 2);
    EXPECT_EQ(dialog.GetDate().GetDay(), 27);

    MDateDialog cleared(nullptr, At(2004, 1, 31));
    // Clear ends the dialog with IDOK as well, so a caller must ask IsCleared() to tell an erased
    // date from a chosen one.
    EXPECT_EQ(uitest::RunModal([&] { return cleared.DoModal(); }, [](QWidget* d) { uitest::Click(d, IDC_DATE_CLEAR); }),
              IDOK);
    EXPECT_TRUE(cleared.IsCleared());
}

TEST_F(DateDialogs, DateTimeDialogKeepsTheTimeTheClockShows) {
    MDateTimeDialog dialog(nullptr, At(1998, 12, 31, 23, 30));
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [](QWidget* d) {
        auto* clock = uitest::ControlAs<MClock>(d, IDC_DATE_CLOCK);
        ASSERT_NE(clock, nullptr);
        EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_DATE_PM)->isChecked());
        clock->setFocus();
        uitest::Key(clock, Qt::Key_Up);  // 00:30 the next day, through the clock's own keys
        // The hour step carries through day, month and year, and the calendar's caption follows
        // the clock.
        EXPECT_EQ(Caption(d), "January, 1999");
        EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_DATE_AM)->isChecked());
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetDateTime().GetHour(), 0);
    EXPECT_EQ(dialog.GetDateTime().GetMinute(), 30);
    EXPECT_EQ(dialog.GetDateTime().GetDay(), 1);
    EXPECT_EQ(dialog.GetDateTime().GetYear(), 1999);
}

TEST_F(DateDialogs, DateTimeButtonsStepHoursMinutesAndHalvesOfTheDay) {
    // The time is 10:15:42, so Now has seconds to round up: it must give 10:16:00.
    MScriptedClock now(At(2001, 5, 6, 10, 15).GetTime() + 42);
    MDateTimeDialog dialog(nullptr, At(2000, 3, 1, 14, 0));
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        uitest::Click(d, IDC_DATE_PM);  // at 14:00: nothing
        EXPECT_EQ(uitest::ControlAs<MClock>(d, IDC_DATE_CLOCK)->GetTime().GetHour(), 14);
        uitest::Click(d, IDC_DATE_AM);  // 02:00 the same day
        EXPECT_EQ(uitest::ControlAs<MClock>(d, IDC_DATE_CLOCK)->GetTime().GetHour(), 2);
        uitest::Click(d, IDC_DATE_HOUR_DOWN);
        uitest::Click(d, IDC_DATE_HOUR_DOWN);
        uitest::Click(d, IDC_DATE_HOUR_DOWN);  // back over midnight into February
        EXPECT_EQ(Caption(d), "February, 2000");
        uitest::Click(d, IDC_DATE_MINUTE_UP);
        // 02:00 less three hours is 23:00 on 29 February; one minute more is 23:01, shown as
        // "11:01" without an AM or PM mark.
        EXPECT_EQ(uitest::ControlAs<MClock>(d, IDC_DATE_CLOCK)->Text(), "11:01");
        uitest::SaveScreenshot(d, "datetime_dialog");
        uitest::Click(d, IDC_DATE_NOW);  // the next whole minute
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetDateTime().GetHour(), 10);
    EXPECT_EQ(dialog.GetDateTime().GetMinute(), 16);
    EXPECT_EQ(dialog.GetDateTime().GetSecond(), 0);

    theWinIni.WriteString("Intl", "iTime", "1");
    MDateTimeDialog hour24(nullptr, At(2000, 3, 1, 14, 0));
    uitest::RunModal([&] { return hour24.DoModal(); }, [](QWidget* d) {
        EXPECT_FALSE(uitest::Control(d, IDC_DATE_AM)->isVisible());
        EXPECT_EQ(uitest::ControlAs<MClock>(d, IDC_DATE_CLOCK)->Text(), "14:00");
        uitest::Click(d, IDCANCEL);
    });
}

}  // namespace
