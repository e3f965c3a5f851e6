#include "foundation/ui/MIntlWatcher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/MIniFile.h"
#include "foundation/ui/MCalendar.h"
#include "foundation/ui/MDateDialog.h"
#include "foundation/ui/MDilIndicators.h"
#include "foundation/ui/MEdit.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/support/UiTestSupport.h"

namespace {

// Waits, events flowing, until `done` holds (at most 10 s); whether it holds.
bool WaitForTheWindows(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) uitest::Pump(10);
    return done();
}

// Another program changes the settings: a shell given WIN.INI's path as $WIN.
bool AnotherProgramWrites(const QString& script) {
    return uitest::AnotherProgramWrites(script, theWinIni.GetFullPath());
}

// A date and a clock indicator on a window of their own, as a status bar shows them.
struct DateAndClock {
    DateAndClock() {
        parent.resize(400, 40);
        date->setGeometry(0, 0, 400, 20);
        time->setGeometry(0, 20, 400, 20);
        parent.show();
    }
    bool Exposed() { return QTest::qWaitForWindowExposed(&parent); }
    QWidget parent;
    MDilDate* date = new MDilDate(&parent);
    MDilTime* time = new MDilTime(&parent);
};

class IntlWatcher : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(theWinIni.GetFullPath());
        MIntlWatcher::Instance().CheckNow();
    }
    void TearDown() override {
        std::filesystem::remove(theWinIni.GetFullPath());
        MIntlWatcher::Instance().CheckNow();
    }
    MIntlWatcher& watcher = MIntlWatcher::Instance();
};

// Sunday 13 December 1998, 14:05: the date and the clock take every change of WIN.INI's formats
// at once, however the file is changed, without waiting for the next minute or day (the clock
// stands still here, so only the change can move them).
TEST_F(IntlWatcher, EveryWayOfChangingTheFileReachesTheDateAndTheClock) {
    MScriptedClock clock(CalTime(0, 5, 14, 13, 12, 1998, 0, 0).GetTime());
    DateAndClock shown;
    ASSERT_TRUE(shown.Exposed());
    MDilDate* date = shown.date;
    MDilTime* time = shown.time;
    ASSERT_EQ(date->Text(), "Sunday, December 13, 1998");
    ASSERT_EQ(time->Text(), "2:05 PM");

    int held = -1;  // WIN.INI as another program holds it open
    struct Step {
        const char* how;
        std::function<bool()> change;
        const char* date;
        const char* time;
    } steps[] = {
        {"the program's own write", [] { return theWinIni.WriteString("Intl", "iTime", "1"); },
         "Sunday, December 13, 1998", "14:05"},
        {"written in place by another program",
         [] { return AnotherProgramWrites("printf '[Intl]\\nsLongDate=yyyy-MM-dd dddd\\n' > \"$WIN\""); },
         "1998-12-13 Sunday", "2:05 PM"},
        {"replaced by rename",
         [] { return AnotherProgramWrites("printf '[intl]\\niTime=1\\nsLongDate=d MMMM yyyy\\n' > \"$WIN.new\" && mv \"$WIN.new\" \"$WIN\""); },
         "13 December 1998", "14:05"},
        {"written in place after the replacement",
         [] { return AnotherProgramWrites("printf '[Intl]\\ns2359=nachm.\\n' > \"$WIN\""); },
         "Sunday, December 13, 1998", "2:05 nachm."},
        {"deleted", [] { return AnotherProgramWrites("rm \"$WIN\""); }, "Sunday, December 13, 1998", "2:05 PM"},
        {"made again", [] { return AnotherProgramWrites("printf '[Intl]\\nsLongDate=dd.MM.yyyy\\n' > \"$WIN\""); },
         "13.12.1998", "2:05 PM"},
        {"replaced while another program holds the old file open",
         [&held] {
             held = ::open(theWinIni.GetFullPath().c_str(), O_RDONLY | O_CLOEXEC);
             return held >= 0 && AnotherProgramWrites("printf '[Intl]\\niTime=1\\n' > \"$WIN.new\" && mv \"$WIN.new\" \"$WIN\"");
         },
         "Sunday, December 13, 1998", "14:05"},
        {"written in place while the old file is still held",
         [] { return AnotherProgramWrites("printf '[Intl]\\niTime=1\\niTLZero=1\\nsTime=h\\n' > \"$WIN\""); },
         "Sunday, December 13, 1998", "14h05"},
    };
    for (const Step& step : steps) {
        const int before = watcher.Broadcasts();
        ASSERT_TRUE(step.change()) << step.how;
        EXPECT_TRUE(WaitForTheWindows([&] { return date->Text() == step.date && time->Text().trimmed() == step.time; }))
            << step.how << ": " << date->Text().toStdString() << " / " << time->Text().toStdString();
        EXPECT_GT(watcher.Broadcasts(), before) << step.how;
    }
    if (held >= 0) ::close(held);
}

// Only a change of a value that windows show reaches them, and the events of one change make one
// notice: writes of the other settings files are not even read, a write of another section of
// WIN.INI is read but tells no window, and a burst of writes makes one reading.
TEST_F(IntlWatcher, NothingIsReadOrToldWithoutAChangeThatMatters) {
    ASSERT_TRUE(AnotherProgramWrites("printf '[Intl]\\niTime=1\\n' > \"$WIN\""));
    ASSERT_TRUE(WaitForTheWindows([&] { return GetCalTimeIntl().hour24; }));
    const int reads = watcher.Reads(), broadcasts = watcher.Broadcasts();
    // Every write of another settings file replaces it in the same directory: the watcher hears
    // of it (the kernel has queued the events by the time the write returns), but WIN.INI is as
    // it was.
    MIniFile other("ORLOTVN.INI");
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(other.WriteInt("ORLO Telvan", "Counter", i));
    QCoreApplication::processEvents();
    watcher.CheckNow();
    EXPECT_EQ(watcher.Reads(), reads) << "the other file's writes were read";
    ASSERT_TRUE(theWinIni.WriteString("Extensions", "txt", "editor ^.txt"));
    ASSERT_TRUE(WaitForTheWindows([&] { return watcher.Reads() > reads; }));
    EXPECT_EQ(watcher.Reads(), reads + 1);
    EXPECT_EQ(watcher.Broadcasts(), broadcasts);

    // Twenty writes in a row, before the program hears of any: one reading, one notice.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(theWinIni.WriteString("Intl", "sShortDate", i % 2 ? "d.M.yy" : "yy-M-d"));
    ASSERT_TRUE(WaitForTheWindows([&] { return watcher.Broadcasts() > broadcasts; }));
    EXPECT_EQ(watcher.Reads(), reads + 2);
    EXPECT_EQ(watcher.Broadcasts(), broadcasts + 1);
    EXPECT_EQ(CalTime(0, 0, 0, 7, 3, 2005, 0, 0).Format("%D"), "7.3.05");
}

// Another program puts something that is not a file in place of WIN.INI: a fifo that nothing
// writes, a link to /dev/zero. The watcher hears of it and looks, the windows go on turning
// (the watcher's look never waits), the date and the clock keep the formats in force and no
// window is told of a change; a file put back is followed at once.
TEST_F(IntlWatcher, SomethingThatIsNotAFileInItsPlaceChangesNothingAndHoldsNothingUp) {
    MScriptedClock clock(CalTime(0, 5, 14, 13, 12, 1998, 0, 0).GetTime());
    DateAndClock shown;
    ASSERT_TRUE(shown.Exposed());
    MDilDate* date = shown.date;
    MDilTime* time = shown.time;
    ASSERT_TRUE(AnotherProgramWrites("printf '[Intl]\\niTime=1\\nsLongDate=yyyy-MM-dd dddd\\n' > \"$WIN\""));
    ASSERT_TRUE(WaitForTheWindows([&] { return date->Text() == "1998-12-13 Sunday" && time->Text().trimmed() == "14:05"; }));

    for (const char* replacement : {"mkfifo \"$WIN\"", "ln -s /dev/zero \"$WIN\""}) {
        SCOPED_TRACE(replacement);
        const int reads = watcher.Reads(), broadcasts = watcher.Broadcasts();
        ASSERT_TRUE(AnotherProgramWrites(QStringLiteral("rm \"$WIN\" && ") + replacement));
        // The windows are watched from the moment the other program has ended: until then this
        // thread only waited for it (the test's own wait, as long as a busy system takes to
        // start a shell), and the watcher hears of the change once events flow again.
        uitest::WindowLife life(&shown.parent);
        EXPECT_TRUE(WaitForTheWindows([&] { return watcher.Reads() > reads; })) << "the watcher did not look";
        uitest::Pump(200);
        EXPECT_LT(life.LongestGap(), 500) << "the windows stood still";
        EXPECT_EQ(watcher.Broadcasts(), broadcasts);
        EXPECT_EQ(date->Text(), "1998-12-13 Sunday");
        EXPECT_EQ(time->Text().trimmed(), "14:05");
    }
    ASSERT_TRUE(AnotherProgramWrites("rm \"$WIN\" && printf '[Intl]\\nsLongDate=dd.MM.yyyy\\n' > \"$WIN\""));
    EXPECT_TRUE(WaitForTheWindows([&] { return date->Text() == "13.12.1998" && time->Text().trimmed() == "2:05 PM"; }))
        << date->Text().toStdString() << " / " << time->Text().toStdString();
}

// The other windows that show the international settings follow them while they are open: the
// number boxes take the new separators, the clock control its 12- or 24-hour form, and the date
// and time dialog shows or hides its AM and PM buttons.
TEST_F(IntlWatcher, NumberBoxesClockAndDateTimeDialogFollowTheSettings) {
    QWidget parent;
    MEditInt number(&parent);
    number.SetRange(0, 99999);
    parent.show();
    uitest::Type(&number, "1;5");
    EXPECT_EQ(number.text(), "15");
    ASSERT_TRUE(AnotherProgramWrites("printf '[intl]\\nsDecimal=;\\nsThousand=_\\n' > \"$WIN.new\" && mv \"$WIN.new\" \"$WIN\""));
    number.clear();
    ASSERT_TRUE(WaitForTheWindows([&] {
        number.clear();
        uitest::Type(&number, "1;5_0");
        return number.text() == "1;5_0";
    }));

    MDateTimeDialog dialog(nullptr, CalTime(0, 0, 14, 1, 3, 2000, 0, 0));
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        auto* clockControl = uitest::ControlAs<MClock>(d, IDC_DATE_CLOCK);
        EXPECT_TRUE(uitest::Control(d, IDC_DATE_PM)->isVisible());
        EXPECT_EQ(clockControl->Text(), "02:00");
        EXPECT_TRUE(AnotherProgramWrites("printf '[intl]\\niTime=1\\nsTime=.\\n' > \"$WIN\""));
        EXPECT_TRUE(WaitForTheWindows([&] { return !uitest::Control(d, IDC_DATE_PM)->isVisible(); }));
        EXPECT_FALSE(uitest::Control(d, IDC_DATE_AM)->isVisible());
        EXPECT_EQ(clockControl->Text(), "14.00");
        EXPECT_TRUE(AnotherProgramWrites("rm \"$WIN\""));
        EXPECT_TRUE(WaitForTheWindows([&] { return uitest::Control(d, IDC_DATE_PM)->isVisible(); }));
        EXPECT_EQ(clockControl->Text(), "02:00");
        uitest::Click(d, IDCANCEL);
    });
}

}  // namespace
