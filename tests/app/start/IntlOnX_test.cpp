// The program on an X display of its own with a window manager, while WIN.INI's international
// settings change under it: the information line's date and clock take the new formats right
// after each change, however the file was written (another program's replacement by rename and
// write in place, the program's own write), without waiting for the next minute or day. The
// parent test starts Xvfb and openbox and runs the display's tests (disabled when run alone) in a
// second run of this program on that display.
#include <gtest/gtest.h>

#include <QDate>
#include <QEvent>
#include <QLocale>
#include <QObject>
#include <QTime>
#include <filesystem>
#include <functional>

#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "shell/ui/ATelvanApp.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/support/UiTestSupport.h"

// A namespace of its own: the test programs compile their files in batches.
namespace intl_on_x {

TEST(IntlOnX, TheInformationLineFollowsWinIniOnADesktop) {
    RunTestsOnADesktop("IntlOnXDisplay.DISABLED_*", "1024x768x24");
}

class IntlOnXDisplay : public ProgramOnXTest {
protected:
    IntlOnXDisplay() : ProgramOnXTest("orlotvn-intl-onx") {}

    void SetUp() override {
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::remove(theWinIni.GetFullPath());
        MakeClub();
    }
    void TearDown() override { std::filesystem::remove(theWinIni.GetFullPath()); }

    // Another program writes WIN.INI (its path is $WIN for the script).
    static bool AnotherProgram(const QString& script) {
        return uitest::AnotherProgramWrites(script, theWinIni.GetFullPath());
    }
};

// The time of day now, as the clock writes it: "14:05" on a 24-hour clock, else "2:05" with the
// AM or PM text.
QString ClockNow(bool hour24, const QString& am, const QString& pm) {
    const QTime now = QTime::currentTime();
    const int hour = hour24 ? now.hour() : (now.hour() % 12 == 0 ? 12 : now.hour() % 12);
    QString text = QStringLiteral("%1:%2").arg(hour).arg(now.minute(), 2, 10, QChar('0'));
    if (!hour24) text += QLatin1Char(' ') + (now.hour() < 12 ? am : pm);
    return text;
}

// Today in a date picture of the settings ("yyyy-MM-dd dddd"), with English names.
QString DateNow(const QString& picture) { return QLocale::c().toString(QDate::currentDate(), picture); }

TEST_F(IntlOnXDisplay, DISABLED_TheDateAndClockPanesTakeEachChangeOfTheSettingsAtOnce) {
    Run run;
    AMainFrame* frame = StartOnClub(run, [](AMainFrame* f) { return f->StatusBar() != nullptr; });
    ASSERT_NE(frame, nullptr);
    AStatusBar* bar = frame->StatusBar();
    // No WIN.INI: the defaults, a 12-hour clock with its AM or PM text.
    EXPECT_TRUE(WaitOnDisplay([&] {
        return !bar->DateText().isEmpty() && bar->TimeText().trimmed() == ClockNow(false, "AM", "PM");
    })) << bar->DateText().toStdString() << " / " << bar->TimeText().toStdString();

    // Another program replaces the file by rename with a 24-hour clock and an ISO long date.
    ASSERT_TRUE(AnotherProgram("printf '[Intl]\\niTime=1\\nsLongDate=yyyy-MM-dd dddd\\n' > \"$WIN.new\" && "
                               "mv \"$WIN.new\" \"$WIN\""));
    EXPECT_TRUE(WaitOnDisplay([&] {
        const QString date = bar->DateText();
        return (date == DateNow("yyyy-MM-dd dddd") || date == DateNow("yyyy-MM-dd ddd")) &&
               bar->TimeText().trimmed() == ClockNow(true, "", "");
    })) << bar->DateText().toStdString() << " / " << bar->TimeText().toStdString();
    uitest::SaveScreenshot(bar, "intl_information_line_iso");

    // An editor writes it in place: a day-first date, a 12-hour clock with longer AM and PM
    // texts, for which the clock's pane grows so that they show whole.
    ASSERT_TRUE(AnotherProgram("printf '[Intl]\\ns1159=vorm.\\ns2359=nachm.\\nsLongDate=dd.MM.yyyy\\n' > \"$WIN\""));
    EXPECT_TRUE(WaitOnDisplay([&] {
        return bar->DateText() == DateNow("dd.MM.yyyy") && bar->TimeText().trimmed() == ClockNow(false, "vorm.", "nachm.");
    })) << bar->DateText().toStdString() << " / " << bar->TimeText().toStdString();
    uitest::SaveScreenshot(bar, "intl_information_line_german");

    // The program's own write.
    ASSERT_TRUE(theWinIni.WriteString("Intl", "sLongDate", "d MMMM yyyy"));
    EXPECT_TRUE(WaitOnDisplay([&] {
        return bar->DateText() == DateNow("d MMMM yyyy") || bar->DateText() == DateNow("d MMM yyyy");
    })) << bar->DateText().toStdString();
}

// The List window's Calls list writes each row's next call in the settings' formats: after
// another program's change of them, the rows on the screen take the new formats at once, without
// the list being filled again; the rows and the caret stay where they were.
TEST_F(IntlOnXDisplay, DISABLED_TheCallsListTakesTheNewFormatsAtOnce) {
    const std::string calls = (dir / "Calls.db").string();
    {
        Run made;
        ASSERT_TRUE(made.app.InitInstance({"-e"}));
        MakeQuietDatabase(calls, "Calls", [](ADBFileSet&, ADatabase& db) {
            const struct {
                const char* last;
                CalTime next;
            } contacts[] = {{"Adams", CalTime(0, 30, 9, 12, 1, 2027)}, {"Baker", CalTime(0, 5, 14, 3, 2, 2027)}};
            for (const auto& c : contacts) {
                MRecord r;
                r.SetIgnoreRights(1);
                r.SetLastName(c.last);
                r.SetNextCall(static_cast<int32_t>(c.next.GetTime()));
                ASSERT_TRUE(db.AddRecord(r)) << c.last;
            }
        });
    }
    // The database opens on its Calls list, over the calls of 2027.
    theIniFile.WriteInt(calls.c_str(), "ListViewType", 4);
    theIniFile.WriteString(calls.c_str(), "ListDateFrom", "1/1/2027");
    theIniFile.WriteString(calls.c_str(), "ListDateThru", "12/31/2027");
    Run run;
    ASSERT_TRUE(run.app.InitInstance({calls}));
    AListPane* list = run.windows.ListPane();
    ASSERT_NE(list, nullptr);
    auto row = [&](int index) {
        MString t1, t2, t3;
        list->View().GetListBox().GetRowTexts(index, t1, t2, t3);
        return (t1 + t2).ToStdString();
    };
    ASSERT_TRUE(WaitOnDisplay([&] { return run.app.MainFrame()->isActiveWindow() && list->isVisible(); }));
    ASSERT_EQ(list->View().GetListType(), 4);
    ASSERT_EQ(list->View().GetListBox().GetRowCount(), 2);
    EXPECT_EQ(row(0), "1/12/27 9:30 AM   Adams");
    EXPECT_EQ(row(1), "2/3/27 2:05 PM   Baker");
    // The Record window follows the first row, the current entry.
    ASSERT_TRUE(WaitOnDisplay([&] { return list->View().GetCurrentEntry() == 0; }));
    // The list's paints from the change on.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    list->viewport()->installEventFilter(&paints);

    ASSERT_TRUE(AnotherProgram("printf '[Intl]\\nsShortDate=yyyy-MM-dd\\niTime=1\\n' > \"$WIN.new\" && mv \"$WIN.new\" \"$WIN\""));
    paints.count = 0;
    EXPECT_TRUE(WaitOnDisplay([&] { return row(0) == "2027-01-12 9:30   Adams" && paints.count > 0; }))
        << row(0) << ", " << paints.count << " paints";
    EXPECT_EQ(row(1), "2027-02-03 14:05   Baker");
    EXPECT_EQ(list->View().GetListBox().GetRowCount(), 2);
    EXPECT_EQ(list->View().GetCurrentEntry(), 0);
    EXPECT_EQ(list->View().GetListBox().GetSelectedCount(), 1);
    uitest::SaveScreen("intl_calls_list_iso");
}

}  // namespace intl_on_x
