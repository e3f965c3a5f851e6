// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager, its modem a simulated one on a pseudo-terminal of this test: the Dial Pad opens from
// the Dial menu with the number dialled last selected, so that a number typed over it replaces
// it, also when the pad takes the keyboard back after its Dial dialog; the pad's numbers and a
// script's [DIAL( reach the modem composed once (a prefix or a dial code never twice); and a pad
// open at File > Exit opens again at the next start.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "platform/Paths.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"
#include "tests/telephony/HayesModemSim.h"

namespace dial_on_x {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kMainTitle[] = "ORLO Telvan - [Sample database]";
constexpr char kProduct[] = "ORLO Telvan";

class DialOnX : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << error;
        ASSERT_TRUE(desk.Start(error)) << error;
        ASSERT_FALSE(sim.Device().empty());
        sim.SetEcho(false);
        sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
        MIniFile ini("ORLOTVN.INI");
        ini.WriteBool(kProduct, "Splash560", true);
        for (const auto& [key, value] : {std::pair<const char*, std::string>{"Port", "1"}, {"COM1", sim.Device()},
                                         {"TvnModemInit", "Q0E0"}, {"WinFax", "No"}, {"Prefix", "9,"},
                                         {"LongDistance", "1"}, {"AreaCode", "303"}}) {
            ini.WriteString("Modem Settings", key, value.c_str());
        }
        // A dial code for the prefix's digit: composed twice, the prefix would turn into it.
        ini.WriteString("Dial Code Table", "9", "ABC");
        ini.WriteString("Dialpad", "Number", "5551234");
    }
    void TearDown() override { Stop(); }

    // Starts the program; on its first start it answers its two questions with Enter, as the
    // README's user does. True once the main window shows the sample database and `ready` holds.
    bool Start(const std::function<bool()>& ready) {
        return desk.StartProgramUntil(program, files.path(), runtime.path(),
                                      [&] { return (main = desk.Find(kMainTitle)) != 0 && ready(); });
    }
    void Stop() {
        if (program.state() == QProcess::NotRunning) return;
        program.terminate();
        if (!program.waitForFinished(10000)) program.kill(), program.waitForFinished(5000);
    }

    // The window titled `title`, once it is up, made the active one; 0 (a failure) when none.
    xcb_window_t Window(const std::string& title) {
        if (!WaitUntil([&] { return desk.Find(title) != 0; }, 30000)) {
            ADD_FAILURE() << "no window \"" << title << "\" came";
            Record("no " + title);
            return 0;
        }
        const xcb_window_t w = desk.Find(title);
        if (!desk.Activate(w)) ADD_FAILURE() << "the window \"" << title << "\" could not be activated";
        return w;
    }
    // The dial command the modem hears next, after the `before` dial commands it had heard.
    std::string NextDial(size_t before) {
        auto dials = [&] {
            std::vector<std::string> all;
            for (const std::string& c : sim.Commands())
                if (c.rfind("ATD", 0) == 0) all.push_back(c);
            return all;
        };
        if (!WaitUntil([&] { return dials().size() > before; }, 30000)) return "<no dial>";
        return dials().back();
    }
    size_t Dials() {
        const std::vector<std::string> all = sim.Commands();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.rfind("ATD", 0) == 0; }));
    }
    // Escape hangs the Dial dialog's call up, a second Escape closes it.
    bool HangUpAndClose(xcb_window_t dial) {
        if (!desk.Activate(dial)) return false;
        desk.Key("Escape");
        desk.Key("Escape");
        return WaitUntil([&] { return desk.Find("Dial") == 0; }, 20000);
    }
    int Dde(const QStringList& steps) {
        QProcess client;
        client.start(QString::fromStdString((testsupport::BinDir() / "orlotvn-dde").string()), steps);
        if (!client.waitForFinished(30000)) {
            client.kill();
            client.waitForFinished(3000);
            return -1;
        }
        return client.exitCode();
    }
    void Record(const std::string& what) {
        const char* dir = std::getenv("ORLOTVN_SCREENSHOT_DIR");
        if (!dir) return;
        fs::create_directories(dir);
        std::string name = "onx-dial-" + what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
        desk.Picture().save(QString::fromStdString((fs::path(dir) / (name + ".png")).string()));
    }

    HayesModemSim sim;
    xdesk::Desktop desk;
    QProcess program;
    xcb_window_t main = 0;
    testsupport::TempDir files{"orlotvn-onx-files"};  // the program's home folder
    testsupport::TempDir runtime{"orlotvn-onx-run"};
};

TEST_F(DialOnX, ThePadAndAScriptDialTheNumberComposedOnceAndThePadComesBackAtTheNextStart) {
    // Up and done with its first start: the sample database made and open (its progress window
    // gone; a key sent while it is up would go to it), the main window alone on the screen.
    int quiet = 0;
    ASSERT_TRUE(Start([&] {
        if (desk.Clients().size() != 1 || Dde({"[GETCOUNT(ALL)]"}) != 0) return quiet = 0, false;
        return ++quiet >= 4;
    })) << "the program did not come up";

    // Dial > Dial Pad: the number dialled last is selected, and the number typed replaces it.
    ASSERT_TRUE(desk.Activate(main));
    const int popups = desk.Popups();
    desk.Key("alt+d");
    ASSERT_TRUE(WaitUntil([&] { return desk.Popups() > popups; }, 10000)) << "the Dial menu did not open";
    desk.Key("d");
    const xcb_window_t pad = Window("Dial Pad");
    ASSERT_TRUE(pad);
    size_t before = Dials();
    desk.Type("=9,555");
    desk.Key("Return");
    xcb_window_t dial = Window("Dial");
    ASSERT_TRUE(dial);
    // Dialled as written, its dial code once: ABC goes out as the keypad's 222.
    EXPECT_EQ(NextDial(before), "ATDT222,555");
    Record("pad-dialling");
    ASSERT_TRUE(HangUpAndClose(dial)) << "the Dial dialog stayed";

    // The pad has the keyboard again, its number selected: the next number replaces it.
    ASSERT_TRUE(WaitUntil([&] { return desk.Active() == pad && desk.HasKeyboard(pad); }, 20000))
        << "the pad did not take the keyboard back";
    before = Dials();
    desk.Type("5550000");
    desk.Key("Return");
    dial = Window("Dial");
    ASSERT_TRUE(dial);
    EXPECT_EQ(NextDial(before), "ATDT9,5550000");
    ASSERT_TRUE(HangUpAndClose(dial)) << "the Dial dialog stayed";
    MStringHandle number(MIniFile("ORLOTVN.INI").GetString("Dialpad", "Number", ""));
    EXPECT_EQ(number ? number->ToStdString() : std::string(), "5550000");

    // A script's dial: the prefix once, and no dial code in it.
    before = Dials();
    EXPECT_EQ(Dde({"[DIAL((603) 555-0101)]"}), 0);
    dial = Window("Dial");
    ASSERT_TRUE(dial);
    EXPECT_EQ(NextDial(before), "ATDT9,1(603) 555-0101");
    ASSERT_TRUE(HangUpAndClose(dial)) << "the Dial dialog stayed";

    // File > Exit with the pad open: it stays open for the next start.
    ASSERT_TRUE(desk.Activate(main));
    desk.Key("alt+f");
    ASSERT_TRUE(WaitUntil([&] { return desk.Popups() > popups; }, 10000)) << "the File menu did not open";
    desk.Key("x");
    ASSERT_TRUE(program.waitForFinished(30000)) << "File > Exit did not end the program";
    EXPECT_EQ(program.exitCode(), 0);
    MIniFile ini("ORLOTVN.INI");
    EXPECT_TRUE(ini.GetBool("Dialpad", "Visible", false));
    ini.WriteString(kProduct, "Database", JoinPath(SettingsDirectory(), "orlotvn.db").c_str());
    ASSERT_TRUE(Start([&] { return desk.Find("Dial Pad") != 0; })) << "the pad did not come back";
    Record("pad-back");
}

}  // namespace dial_on_x
