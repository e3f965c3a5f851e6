// The program on an X display of its own with a window manager, while WIN.INI's international
// settings change under it: the information line's date and clock take the new formats right
// after each change, however the file was written (another program's replacement by rename and
// write in place, the program's own write), without waiting for the next minute or day. The
// parent test starts Xvfb and openbox and runs the display's tests (disabled when run alone) in a
// second run of this program on that display.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QTime>
#include <filesystem>
#include <functional>

#include "foundation/MIniFile.h"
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

}  // namespace intl_on_x
