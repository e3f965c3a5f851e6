// The program in-process on an X display of its own with a window manager, where what the
// offscreen platform cannot show happens for real: a start as an icon restored by the window
// manager, the splash over the start against real key presses, also over the Dial Pad a start
// opens again, the Window menu activating a window from the keyboard, the Dial Pad taking the
// keyboard when it is chosen, the Dial dialog painting and taking clicks through a slow modem's
// hang-up, and a dial ended by a modem pulled out without the modem's thread spinning. The
// parent test starts Xvfb and openbox and runs the display's tests (disabled when run alone) in
// a second run of this program on that display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <sys/wait.h>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/ADatabaseUi.h"
#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MResourceText.h"
#include "foundation/ui/MDilIndicators.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "platform/ScriptedServices.h"
#include "platform/ui/QtServices.h"
#include "resources/resource_ids.h"
#include "shell/ADocumentManager.h"
#include "shell/ui/AAboutDialog.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "shell/ui/ATelvanApp.h"
#include "telephony/AModemWorker.h"
#include "telephony/MOrloComm.h"
#include "telephony/ui/ADialDialog.h"
#include "telephony/ui/ADialPadDialog.h"
#include "telephony/ui/ATelephonyCommands.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"
#include "tests/telephony/HayesModemSim.h"
#include "tests/telephony/ModemThreadCpu.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAltL = 0xffe9, kShiftL = 0xffe1, kLetterW = 0x77, kLetterD = 0x64, kDigit1 = 0x31,
                   kDigit2 = 0x32, kDigit5 = 0x35;

TEST(ProgramOnX, IconicStartSplashAndWindowMenuOnADesktop) {
    RunTestsOnADesktop("ProgramOnXDisplay.DISABLED_*", "640x480x24");
}

class ProgramOnXDisplay : public ProgramOnXTest {
protected:
    ProgramOnXDisplay() : ProgramOnXTest("orlotvn-onx") {}

    void SetUp() override {
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        // Three contacts, made in a run of the program without a database, without the
        // windows' questions.
        MakeClub();
    }

};

// Started as an icon and restored through the window manager: the information line shows its
// date and time in the room they have, the selection count whole, and a menu's hint over the
// whole line, without the window being resized first.
TEST_F(ProgramOnXDisplay, DISABLED_AStartAsAnIconRestoresItsWholeInformationLine) {
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-iconic", path}));
    AMainFrame* frame = run.app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitOnDisplay([&] { return frame->isMinimized() && frame->windowHandle()->isExposed() == false; }));
    ASSERT_TRUE(uitest::Drain());
    ASSERT_TRUE(xtest::ActivateWindow(Display(), static_cast<uint32_t>(frame->winId())));
    ASSERT_TRUE(WaitOnDisplay([&] { return !frame->isMinimized() && frame->isActiveWindow(); })) << "not restored";
    ASSERT_TRUE(uitest::Drain());

    AStatusBar* bar = frame->StatusBar();
    ASSERT_NE(bar, nullptr);
    const MDialogUnits units = MDialogUnits::ForWidget(bar);
    auto* date = bar->findChild<MDilDate*>();
    auto* time = bar->findChild<MDilTime*>();
    ASSERT_NE(date, nullptr);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(date->width(), 21 * units.baseX);
    EXPECT_GT(time->width(), 0);
    EXPECT_TRUE(date->isVisible());
    // The form each chose is the one for the room they have now.
    // The clock may pass a minute meanwhile on a busy machine: its form (digits, then AM or PM
    // when there is room) is compared, not the minute it shows.
    auto form = [](QString text) { return text.replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("9")); };
    const QString dateShown = date->Text(), timeShown = time->Text();
    date->Update();
    time->Update();
    EXPECT_EQ(dateShown, date->Text());
    EXPECT_EQ(form(timeShown), form(time->Text()));
    EXPECT_FALSE(dateShown.isEmpty());
    // The selection count, whole, right of the clock.
    EXPECT_EQ(bar->Message(), QStringLiteral("1 of 3 records selected."));
    QLabel* message = nullptr;
    for (auto* label : bar->findChildren<QLabel*>())
        if (label->text() == bar->Message() && label->isVisible()) message = label;
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->x(), time->x() + time->width());
    EXPECT_GE(message->contentsRect().width(), message->fontMetrics().horizontalAdvance(bar->Message()));
    // A hint covers the whole line.
    frame->ShowCommandHint(ID_FILE_OPEN);
    QLabel* hint = nullptr;
    for (auto* label : bar->findChildren<QLabel*>())
        if (label->text() == bar->TemporaryMessage() && label->isVisible()) hint = label;
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->width(), bar->width());
    frame->ShowCommandHint(0);
    ASSERT_TRUE(uitest::Drain());
    uitest::SaveScreenshot(frame, "restored_from_icon");
}

// The splash stays over the database the start opens; the first key pressed takes it away.
TEST_F(ProgramOnXDisplay, DISABLED_TheSplashStaysOverTheStartUntilAKeyIsPressed) {
    MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "Splash560", false);
    Run run;
    // Time enough that no idle moment takes it away during the test.
    run.app.SetSplashTime(60000);
    ASSERT_TRUE(run.app.InitInstance({path}));
    ASSERT_NE(run.app.MainFrame()->ListPane(), nullptr);
    // The start over: the main window in front, and what the start posted has come.
    ASSERT_TRUE(WaitOnDisplay([&] { return run.app.MainFrame()->isActiveWindow(); }));
    ASSERT_TRUE(uitest::Drain());
    ASSERT_NE(run.app.Splash(), nullptr) << "the splash went with the database's open";
    EXPECT_TRUE(run.app.Splash()->isVisible());
    ASSERT_TRUE(WaitOnDisplay([&] { return run.app.MainFrame()->isActiveWindow(); }));
    xtest::Keyboard keyboard(Display());
    keyboard.Chord({kShiftL});
    EXPECT_TRUE(WaitOnDisplay([&] { return run.app.Splash() == nullptr; }, 3000)) << "a key press left the splash";
}

// Alt+W and a window's number, typed on the display's keyboard: that window gets the keyboard;
// the menu marks the active window.
TEST_F(ProgramOnXDisplay, DISABLED_TheWindowMenuActivatesTheChosenWindow) {
    Run run;
    ASSERT_TRUE(run.app.InitInstance({path}));
    AMainFrame* frame = run.app.MainFrame();
    ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }));
    QWidget* list = frame->ListPane();
    QWidget* record = frame->RecordPane();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(record, nullptr);
    auto inside = [](QWidget* pane) {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == pane || pane->isAncestorOf(focus));
    };
    xtest::Keyboard keyboard(Display());
    // The entries as the menu shows them, "*" before the checked one.
    auto openWindowMenu = [&] {
        keyboard.Chord({kAltL, kLetterW});
        EXPECT_TRUE(WaitOnDisplay([&] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000));
        QStringList shown;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            for (QAction* entry : menu->actions())
                if (entry->text().startsWith("&1 ") || entry->text().startsWith("&2 "))
                    shown << (entry->isChecked() ? "*" : "") + entry->text();
        return shown;
    };
    QStringList shown = openWindowMenu();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith("&1 List")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown[1].startsWith("*&2 ") && shown[1].contains("Record")) << shown.join('|').toStdString();
    keyboard.Chord({kDigit1});
    EXPECT_TRUE(WaitOnDisplay([&] { return inside(list); }, 3000)) << "the List window did not get the keyboard";

    shown = openWindowMenu();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith("*&1 List")) << shown.join('|').toStdString();
    keyboard.Chord({kDigit2});
    EXPECT_TRUE(WaitOnDisplay([&] { return inside(record); }, 3000)) << "the Record window did not get the keyboard";
    EXPECT_TRUE(frame->isActiveWindow());
}

// Dial > Dial Pad... chosen from the keyboard: the pad comes up with the keyboard, so the digits
// typed next go into its number, not into the window that had the keyboard before.
TEST_F(ProgramOnXDisplay, DISABLED_TheDialPadChosenFromTheMenuTakesTheKeyboard) {
    Run run;
    ASSERT_TRUE(run.app.InitInstance({path}));
    AMainFrame* frame = run.app.MainFrame();
    ATelephonyCommands telephony(theIniFile);
    telephony.Install(frame);
    ASSERT_EQ(telephony.DialPad(), nullptr);
    ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }));
    QWidget* record = frame->RecordPane();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(WaitOnDisplay([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && record->isAncestorOf(focus);
    }));
    xtest::Keyboard keyboard(Display());
    keyboard.Chord({kAltL, kLetterD});
    ASSERT_TRUE(WaitOnDisplay([&] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000));
    keyboard.Chord({kLetterD});
    ASSERT_TRUE(WaitOnDisplay([&] { return telephony.DialPad() && telephony.DialPad()->isVisible(); }, 3000));
    ADialPadDialog* pad = telephony.DialPad();
    auto* number = pad->findChild<QLineEdit*>();
    ASSERT_NE(number, nullptr);
    const QString before = number->text();
    EXPECT_TRUE(WaitOnDisplay([&] { return pad->isActiveWindow(); }, 3000)) << "the pad did not become the active window";
    for (int i = 0; i < 3; ++i) keyboard.Chord({kDigit5});
    EXPECT_TRUE(WaitOnDisplay([&] { return number->text() == before + "555"; }, 3000))
        << "the pad's number reads \"" << number->text().toStdString() << "\"";
    QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(focus && record->isAncestorOf(focus)) << "the Record window kept the keyboard";
    uitest::SaveScreenshot(pad, "dial_pad_from_menu");
}

// The main window's dial on a modem that answers slowly, then Escape: the Dial dialog hangs up
// beside the windows, painting, saying so on its status line and taking a click on its check
// box meanwhile; once the call is ended, Escape closes it.
TEST_F(ProgramOnXDisplay, DISABLED_TheDialDialogPaintsAndTakesClicksThroughASlowHangUp) {
    HayesModemSim sim;
    sim.SetEcho(false);
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    fs::create_directories(dir / "locks");
    MOrloComm::SetLockDirectory((dir / "locks").string());
    Run run;
    ASSERT_TRUE(run.app.InitInstance({path}));
    AMainFrame* frame = run.app.MainFrame();
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"Port", "1"}, {"COM1", sim.Device()},
                                     {"TvnModemInit", "Q0E0"}, {"WinFax", "No"}}) {
        theIniFile.WriteString("Modem Settings", key, value.c_str());
    }
    {
        ATelephonyCommands telephony(theIniFile);
        telephony.Install(frame);
        ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }));
        frame->DialNumber(QStringLiteral("5551212"));
        ADialDialog* dialog = telephony.RunningDialDialog();
        ASSERT_NE(dialog, nullptr);
        const auto window = static_cast<xcb_window_t>(dialog->winId());
        xtest::Input input;
        ASSERT_TRUE(WaitOnDisplay([&] { return dialog->IsDialling() && input.HasKeyboard(window); })) << "not dialling with the keyboard";
        ASSERT_TRUE(uitest::Drain());

        // Each answer of the hang-up comes 1.5 s late, after the guard time's second.
        sim.SetAnswerDelay(1500);
        uitest::WindowLife watch(dialog);
        auto* redial = dialog->findChild<QCheckBox*>();
        ASSERT_NE(redial, nullptr);
        const bool redialBefore = redial->isChecked();
        input.Key("Escape");
        ASSERT_TRUE(WaitOnDisplay([&] { return dialog->IsBusy(); }, 3000));
        EXPECT_EQ(uitest::ControlAs<MDil>(dialog, IDC_DIAL_STATUS)->Text(), ResourceText(IDS_DIAL_HANGING_UP));
        input.Click(redial->mapToGlobal(redial->rect().center()));
        EXPECT_TRUE(WaitOnDisplay([&] { return redial->isChecked() != redialBefore; }, 3000)) << "the click was not taken";
        EXPECT_TRUE(dialog->IsBusy()) << "the hang-up was over before the click";
        uitest::SaveScreen("dial-hanging-up");
        ASSERT_TRUE(WaitOnDisplay([&] { return !dialog->IsBusy(); }, 20000));
        EXPECT_GT(sim.Commands().size(), 2u);
        EXPECT_EQ(sim.Commands().back(), "ATH0");
        EXPECT_LT(watch.LongestGap(), 750) << "the event loop stood still";
        EXPECT_GT(watch.Paints(), 10);

        ASSERT_TRUE(WaitOnDisplay([&] { return input.HasKeyboard(window); }, 3000));
        input.Key("Escape");
        EXPECT_TRUE(WaitOnDisplay([&] { return telephony.RunningDialDialog() == nullptr; }, 3000));
    }
    MOrloComm::SetLockDirectory("");
}

// A modem pulled out when it hears the main window's dial, with no dial time-out: the Dial
// dialog ends the dial with the port's message at once, and the modem's thread costs the
// program next to nothing meanwhile (it took most of a core, for ever, while it read a port
// that always said it was ready).
TEST_F(ProgramOnXDisplay, DISABLED_AModemGoneDuringADialEndsItWithThePortsMessage) {
    HayesModemSim sim;
    sim.SetEcho(false);
    sim.GoAwayOn("ATD");
    fs::create_directories(dir / "locks");
    MOrloComm::SetLockDirectory((dir / "locks").string());
    Run run;
    ASSERT_TRUE(run.app.InitInstance({path}));
    AMainFrame* frame = run.app.MainFrame();
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"Port", "1"}, {"COM1", sim.Device()},
                                     {"TvnModemInit", "Q0E0"}, {"WinFax", "No"}, {"DialTimeout", "0"}}) {
        theIniFile.WriteString("Modem Settings", key, value.c_str());
    }
    {
        ATelephonyCommands telephony(theIniFile);
        telephony.Install(frame);
        ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }));
        const double cpuBefore = teltest::ModemThreadsCpuMs();
        frame->DialNumber(QStringLiteral("5551212"));
        ADialDialog* dialog = telephony.RunningDialDialog();
        ASSERT_NE(dialog, nullptr);
        auto* status = uitest::ControlAs<MDil>(dialog, IDC_DIAL_STATUS);
        ASSERT_TRUE(WaitOnDisplay([&] { return status->Text() == ResourceText(IDS_COMM_HUNG_UP) && !dialog->IsBusy(); }))
            << "status: " << status->Text().toStdString();
        EXPECT_TRUE(sim.Gone());
        uitest::Pump(1000);
        EXPECT_LT(teltest::ModemThreadsCpuMs() - cpuBefore, 250) << "the modem's thread spun";
        EXPECT_FALSE(dialog->IsDialling());
        uitest::SaveScreen("dial-modem-gone");
        const auto window = static_cast<xcb_window_t>(dialog->winId());
        xtest::Input input;
        ASSERT_TRUE(WaitOnDisplay([&] { return input.HasKeyboard(window); }, 3000));
        input.Key("Escape");
        EXPECT_TRUE(WaitOnDisplay([&] { return telephony.RunningDialDialog() == nullptr; }, 3000));
    }
    MOrloComm::SetLockDirectory("");
}

// The splash over a Dial Pad opened again at the start runs on a desktop of its own: on a busy
// machine the X server it had shared with the window menu's test broke that test's connection
// after it (a fatal IO error of the display), which a server of its own leaves alone.
class ProgramOnXPadDisplay : public ProgramOnXDisplay {};

TEST(ProgramOnX, TheSplashOverAReopenedDialPadOnADesktop) {
    RunTestsOnADesktop("ProgramOnXPadDisplay.DISABLED_*", "640x480x24");
}

// A start that opens the Dial Pad again (it was open at the last end) keeps the splash over it:
// the pad is no question of the start. The splash then goes as at any start: at the first key
// pressed, at the first click, or at the first idle moment after its time.
TEST_F(ProgramOnXPadDisplay, DISABLED_TheSplashStaysOverAStartThatReopensTheDialPad) {
    enum class End { Key, Click, Time };
    for (const auto& [what, end] : {std::pair{"a key", End::Key}, {"a click", End::Click}, {"its time", End::Time}}) {
        SCOPED_TRACE(what);
        MIniFile ini("ORLOTVN.INI");
        ini.WriteBool("ORLO Telvan", "Splash560", false);
        ini.WriteBool("Dialpad", "Visible", true);
        Run run;
        // Time enough that no idle moment takes it away before the test lets it.
        run.app.SetSplashTime(60000);
        ASSERT_TRUE(run.app.InitInstance({path}));
        AMainFrame* frame = run.app.MainFrame();
        // Dialling comes in as at the program's own start: after the start, the pad with it.
        ATelephonyCommands telephony(theIniFile);
        telephony.Install(frame);
        ADialPadDialog* pad = telephony.DialPad();
        ASSERT_NE(pad, nullptr) << "the pad was not opened again";
        ASSERT_TRUE(pad->isVisible());
        EXPECT_TRUE(run.app.Splash() && run.app.Splash()->isVisible()) << "the pad put the splash away";
        ASSERT_TRUE(WaitOnDisplay([&] { return pad->windowHandle()->isExposed() && frame->isActiveWindow(); }));
        ASSERT_NE(run.app.Splash(), nullptr) << "the splash went with the pad on the screen";
        uitest::SaveScreen(std::string("splash-with-dial-pad-") + (end == End::Key ? "key" : end == End::Click ? "click" : "time"));

        switch (end) {
            case End::Key: {
                xtest::Keyboard keyboard(Display());
                keyboard.Chord({kShiftL});
                break;
            }
            case End::Click: {
                // On the main window's information line, beside the splash and the pad.
                QWidget* bar = frame->StatusBar();
                ASSERT_NE(bar, nullptr);
                const QPoint at = bar->mapToGlobal(QPoint(4, bar->height() / 2));
                QWidget* hit = QApplication::widgetAt(at);
                ASSERT_TRUE(hit && hit->window() == frame) << "the point is not on the main window";
                xtest::Input input;
                input.Click(at);
                break;
            }
            case End::Time: {
                // The program waits for something to do, as in its own event loop.
                run.app.SetSplashTime(200);
                QPointer<ASplashDialog> splash = run.app.Splash();
                QEventLoop idle;
                if (splash) QObject::connect(splash.data(), &QObject::destroyed, &idle, &QEventLoop::quit);
                QTimer::singleShot(10000, &idle, &QEventLoop::quit);  // only a hang ends it so
                if (splash) idle.exec();
                break;
            }
        }
        EXPECT_TRUE(WaitOnDisplay([&] { return run.app.Splash() == nullptr; })) << "the splash stayed";
        EXPECT_TRUE(pad->isVisible()) << "the pad went with the splash";
    }
}

}  // namespace
