// The program on an X display of its own with a window manager, started with a settings file
// that another program has filled with 100,000 keys the program does not use (9.8 MB): the file
// is parsed once per change of it, not once per setting read, so the start and the Dial
// dialog's opening cost what they cost with a small file. The parent test starts Xvfb and
// openbox and runs the display's tests (disabled when run alone) in a second run of this
// program on that display.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "shell/ui/AMainFrame.h"
#include "telephony/MOrloComm.h"
#include "telephony/ui/ADialDialog.h"
#include "telephony/ui/ATelephonyCommands.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"
#include "tests/telephony/HayesModemSim.h"

// A namespace of its own: the test programs compile their files in batches.
namespace settings_on_x {

namespace fs = std::filesystem;

TEST(SettingsOnX, ALargeSettingsFileIsParsedOncePerChangeOnADesktop) {
    RunTestsOnADesktop("SettingsOnXDisplay.DISABLED_*", "1024x768x24");
}

class SettingsOnXDisplay : public ProgramOnXTest {
protected:
    SettingsOnXDisplay() : ProgramOnXTest("orlotvn-settings-onx") {}

    void SetUp() override {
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
    QElapsedTimer started;
    started.start();
    AMainFrame* frame = StartOnClub(run, [](AMainFrame*) { return true; });
    ASSERT_NE(frame, nullptr);
    const qint64 startMs = started.elapsed();
    // Each settings file once, and once again after each of the start's own writes.
    const uint64_t startParses = ProfileParseCount() - beforeStart;
    EXPECT_LE(startParses, 12u) << "the start parsed the settings files " << startParses << " times";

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

}  // namespace settings_on_x
