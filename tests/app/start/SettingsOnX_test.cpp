// The program on an X display of its own with a window manager, started with a settings file
// that another program has filled with 100,000 keys the program does not use (9.8 MB): the file
// is parsed once per change of it, not once per setting read, so the start and the Dial
// dialog's opening cost what they cost with a small file. And while it runs, another program
// puts two million keys into WIN.INI and ORLOTVN.INI: the windows go on while they are parsed,
// and take the new settings once they are. The parent test starts Xvfb and openbox and runs the
// display's tests (disabled when run alone) in a second run of this program on that display.
#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "shell/ui/ADdeBus.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "telephony/MOrloComm.h"
#include "telephony/ui/ADialDialog.h"
#include "telephony/ui/ATelephonyCommands.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/support/DdeClient.h"
#include "tests/support/SessionBus.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"
#include "tests/telephony/HayesModemSim.h"

// A namespace of its own: the test programs compile their files in batches.
namespace settings_on_x {

namespace fs = std::filesystem;

TEST(SettingsOnX, ALargeSettingsFileIsParsedOncePerChangeOnADesktop) {
    RunTestsOnADesktop("SettingsOnXDisplay.DISABLED_TheStartAndTheDialDialog*", "1024x768x24");
}

// A display of its own: the test serves scripts on a session bus of its own process.
TEST(SettingsOnX, ALargeSettingsFileThatChangesNeverHoldsTheWindowsOnADesktop) {
    RunTestsOnADesktop("SettingsOnXDisplay.DISABLED_ALargeSettingsFileThatChanges*", "1024x768x24");
}

class SettingsOnXDisplay : public ProgramOnXTest {
protected:
    SettingsOnXDisplay() : ProgramOnXTest("orlotvn-settings-onx") {}

    void SetUp() override {
        // Before anything uses the session bus: scripts are served on this process's own.
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        MakeClub();
    }
};

TEST_F(SettingsOnXDisplay, DISABLED_TheStartAndTheDialDialogParseALargeSettingsFileOncePerChange) {
    HayesModemSim sim;
    sim.SetEcho(false);
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    fs::create_directories(dir / "locks");
    MOrloComm::SetLockDirectory((dir / "locks").string());
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"Port", "1"}, {"COM1", sim.Device()},
                                     {"TvnModemInit", "Q0E0"}, {"WinFax", "No"}}) {
        ASSERT_TRUE(MIniFile("ORLOTVN.INI").WriteString("Modem Settings", key, value.c_str()));
    }
    // Another program adds a section of 100,000 keys, 98 bytes a line.
    {
        std::ofstream out(SettingsFilePath("ORLOTVN.INI"), std::ios::app | std::ios::binary);
        out << "\n[Unused Settings]\n";
        char line[128];
        for (int i = 0; i < 100000; ++i) {
            std::snprintf(line, sizeof line, "UnusedKey%06d=%s\n", i,
                          "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefgh");
            out << line;
        }
    }
    ASSERT_GT(fs::file_size(SettingsFilePath("ORLOTVN.INI")), 9'500'000u);

    Run run;
    const uint64_t beforeStart = ProfileParseCount();
    const uint64_t readsBeforeStart = ProfileReadCount("ORLOTVN.INI");
    QElapsedTimer started;
    started.start();
    AMainFrame* frame = StartOnClub(run, [](AMainFrame*) { return true; });
    ASSERT_NE(frame, nullptr);
    const qint64 startMs = started.elapsed();
    // Each settings file once, and once again after each of the start's own writes.
    const uint64_t startParses = ProfileParseCount() - beforeStart;
    EXPECT_LE(startParses, 12u) << "the start parsed the settings files " << startParses << " times";
    // Read once: the start's own writes are not read back.
    EXPECT_EQ(ProfileReadCount("ORLOTVN.INI") - readsBeforeStart, 1u) << "the start read ORLOTVN.INI again";

    ATelephonyCommands telephony(theIniFile);
    telephony.Install(frame);
    const uint64_t beforeDial = ProfileParseCount();
    uitest::WindowLife life(frame);
    QElapsedTimer opening;
    opening.start();
    frame->DialNumber(QStringLiteral("5551212"));
    ADialDialog* dialog = telephony.RunningDialDialog();
    ASSERT_NE(dialog, nullptr);
    const qint64 openingMs = opening.elapsed();
    EXPECT_EQ(ProfileParseCount(), beforeDial) << "the Dial dialog parsed a settings file nothing had changed";
    ASSERT_TRUE(WaitOnDisplay([&] { return dialog->IsDialling(); })) << "not dialling";
    EXPECT_LT(life.LongestGap(), 1000) << "the windows stood still while the Dial dialog opened";
    std::printf("start %lld ms (%llu parses), the Dial dialog's opening %lld ms\n", static_cast<long long>(startMs),
                static_cast<unsigned long long>(startParses), static_cast<long long>(openingMs));

    xtest::Input input;
    const auto window = static_cast<xcb_window_t>(dialog->winId());
    ASSERT_TRUE(WaitOnDisplay([&] { return input.HasKeyboard(window); }));
    input.Key("Escape");
    ASSERT_TRUE(WaitOnDisplay([&] { return !dialog->IsBusy() && input.HasKeyboard(window); }, 20000));
    input.Key("Escape");
    EXPECT_TRUE(WaitOnDisplay([&] { return telephony.RunningDialDialog() == nullptr; }, 5000));
    MOrloComm::SetLockDirectory("");
}

// Two million keys the program does not use (40 MB), as another program would add them.
std::string TwoMillionUnusedKeys() {
    std::string text = "\n[Unused Settings]\n";
    text.reserve(42'000'000);
    char line[32];
    for (int i = 0; i < 2'000'000; ++i) {
        std::snprintf(line, sizeof line, "UnusedKey%07d=v\n", i);
        text += line;
    }
    return text;
}

TEST_F(SettingsOnXDisplay, DISABLED_ALargeSettingsFileThatChangesNeverHoldsTheWindows) {
    const std::string winIni = theWinIni.GetFullPath();
    fs::remove(winIni);
    Run run;
    AMainFrame* frame = StartOnClub(run, [](AMainFrame* f) { return f->StatusBar() != nullptr; });
    ASSERT_NE(frame, nullptr);
    ADdeService dde(run.app);
    ASSERT_TRUE(dde.Start()) << "the DDE bus name is already owned on this bus";
    AStatusBar* bar = frame->StatusBar();
    const std::string unused = TwoMillionUnusedKeys();

    // Another program puts a WIN.INI with an ISO long date and the keys in place by rename.
    testsupport::WriteFile(winIni + ".new", "[Intl]\nsLongDate=yyyy-MM-dd dddd\n" + unused);
    ASSERT_TRUE(uitest::AnotherProgramWrites("mv \"$WIN.new\" \"$WIN\"", winIni));
    const QDate today = QDate::currentDate();
    uitest::WindowLife life(frame);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitOnDisplay(
        [&] {
            const QString date = bar->DateText();
            return date == QLocale::c().toString(today, "yyyy-MM-dd dddd") ||
                   date == QLocale::c().toString(today, "yyyy-MM-dd ddd");
        },
        120000))
        << bar->DateText().toStdString();
    const qint64 dateMs = clock.elapsed();
    const qint64 dateGap = life.LongestGap();
    EXPECT_LT(dateGap, 1000) << "the windows stood still for WIN.INI's parse";

    // Another program appends the keys to ORLOTVN.INI; a script asks for the count meanwhile.
    testsupport::WriteFile(dir / "unused.txt", unused);
    ASSERT_TRUE(uitest::AnotherProgramWrites("cat \"" + QString::fromStdString((dir / "unused.txt").string()) +
                                                 "\" >> \"$WIN\"",
                                             SettingsFilePath("ORLOTVN.INI")));
    const uint64_t parses = ProfileParseCount();
    uitest::WindowLife countLife(frame);
    clock.restart();
    const testsupport::ClientRun count = testsupport::RunDdeClient({"[GETCOUNT(ALL)]"}, 60000);
    const qint64 countMs = clock.elapsed();
    EXPECT_EQ(count.exitCode, 0) << count.err;
    EXPECT_EQ(count.out, "3\n");
    // The parse ends, the windows reading the settings all along; then they read the new file.
    EXPECT_TRUE(WaitOnDisplay(
        [&] {
            theIniFile.GetInt("ORLO Telvan", "ListCacheSize", 0);
            return ProfileParseCount() > parses;
        },
        120000));
    // A read of a key among two million may wait for the file's parse as well: the same limit.
    EXPECT_TRUE(WaitOnDisplay(
        [&] { return ReadProfileString("ORLOTVN.INI", "Unused Settings", "UnusedKey1999999", "") == "v"; }, 120000));
    const qint64 parsedMs = clock.elapsed();
    const qint64 countGap = countLife.LongestGap();
    EXPECT_LT(countGap, 1000) << "the windows stood still for ORLOTVN.INI's parse";
    std::printf("WIN.INI of 40 MB: the new date after %lld ms, the windows' longest stop %lld ms; ORLOTVN.INI of "
                "40 MB: [GETCOUNT(ALL) answered in %lld ms, parsed after %lld ms, the windows' longest stop %lld ms\n",
                static_cast<long long>(dateMs), static_cast<long long>(dateGap), static_cast<long long>(countMs),
                static_cast<long long>(parsedMs), static_cast<long long>(countGap));
    fs::remove(winIni);
}

}  // namespace settings_on_x
