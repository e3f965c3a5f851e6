// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager, the Dial Pad open from the start and one or all of the List window's modeless search
// dialogs open beside it (and, once, a Dial dialog in the middle of a call to a simulated modem
// on a pseudo-terminal): each of the program's ends (File > Exit by keys, the window manager's
// close of the main window, SIGTERM, a script's [EXIT( and a companion's FX_KILL_APPS) ends
// the process, as a normal exit, with the database closed by the program itself (the folder's
// record of its control directory removed, which only the engine's own close of the folder
// does), and the pad open at the end is to open again at the next start.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "tests/app/onx/ProgramOnDesk.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/TestSupport.h"

namespace program_end_on_x {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kMainTitle[] = "ORLO Telvan - [Sample database]";
constexpr char kPadTitle[] = "Dial Pad";
// The record a folder of tables holds of the control directory that governs it, while it is in
// use; the engine removes it as the last program of that directory closes the folder.
constexpr char kFolderRecord[] = "PNETCTL.LCK";

// A search dialog of the List menu: its menu letter and its window's title.
struct SearchDialog {
    const char* letter;
    const char* title;
};
const SearchDialog kFind{"f", "Find"};
const SearchDialog kPhones{"t", "Search Phone Numbers"};
const SearchDialog kFields{"u", "Search User Fields"};

enum class End { FileExit, WindowManagerClose, Signal, ScriptExit, CompanionRequest };

struct Case {
    const char* name;
    End end;
    std::vector<SearchDialog> dialogs;
    // A script's dial leaves the Dial dialog dialling (the modem never answers the dial).
    bool dialling = false;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class ProgramEndsOnX : public ::testing::TestWithParam<Case>, protected xdesk::ProgramOnDesk {
protected:
    ProgramEndsOnX() : ProgramOnDesk("onx-end-") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDesk());
        MIniFile ini("ORLOTVN.INI");
        // The pad was open when the program last ended: it opens with the program.
        ini.WriteBool("Dialpad", "Visible", true);
        ini.WriteString("Modem Settings", "Port", "1");
        ini.WriteString("Modem Settings", "COM1", sim.Device().c_str());
        ini.WriteString("Modem Settings", "WinFax", "No");
    }
    void TearDown() override {
        if (program.state() == QProcess::NotRunning) return;
        program.kill();
        program.waitForFinished(10000);
    }

    // Opens the menu `menu` of the main window by its letter and runs its item `item`.
    bool MenuCommand(const std::string& menu, const std::string& item) {
        if (!desk.Activate(main)) return false;
        const int popups = desk.Popups();
        desk.Key("alt+" + menu);
        if (!WaitUntil([&] { return desk.Popups() > popups; }, 10000)) return false;
        desk.Key(item);
        return true;
    }
    std::string Ended() {
        if (program.state() != QProcess::NotRunning) return "running";
        return program.exitStatus() == QProcess::CrashExit ? "crashed" : "ended with " + std::to_string(program.exitCode());
    }
};

TEST_P(ProgramEndsOnX, TheEndEndsTheProcessWhateverDialogOrPadIsOpen) {
    const Case& c = GetParam();
    // Up and done with its first start: the sample database made and open (its progress window
    // gone), the main window and the pad the only windows for a few looks in a row.
    int quiet = 0;
    ASSERT_TRUE(desk.StartProgramUntil(program, files.path(), runtime.path(), [&] {
        main = desk.Find(kMainTitle);
        if (!main || !desk.Find(kPadTitle) || desk.Clients().size() != 2 || Dde({"[GETCOUNT(ALL)]"}) != 0)
            return quiet = 0, false;
        return ++quiet >= 4;
    })) << "the program did not come up with its pad (" << Ended() << "); windows: " << Listed();
    const std::string folder = SettingsDirectory();
    ASSERT_TRUE(fs::exists(fs::path(folder) / kFolderRecord)) << "the sample's folder is not in use";

    for (const SearchDialog& dialog : c.dialogs) {
        ASSERT_TRUE(MenuCommand("l", dialog.letter)) << "the List menu did not open";
        ASSERT_TRUE(Window(dialog.title));
    }
    if (c.dialling) {
        EXPECT_EQ(Dde({"[DIAL(555-0101)]"}), 0);
        ASSERT_TRUE(WaitUntil([&] { return desk.Find("Dial") != 0; }, 30000)) << "no Dial dialog came";
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const std::string& command : sim.Commands())
                    if (command.rfind("ATD", 0) == 0) return true;
                return false;
            },
            30000))
            << "the modem was not dialled";
    }
    ASSERT_TRUE(desk.Find(kPadTitle)) << "the pad went";
    Record(std::string(c.name) + "-before");

    switch (c.end) {
        case End::FileExit: ASSERT_TRUE(MenuCommand("f", "x")) << "the File menu did not open"; break;
        case End::WindowManagerClose:
            // The window manager's own key for closing the active window.
            ASSERT_TRUE(desk.Activate(main));
            desk.Key("alt+F4");
            break;
        case End::Signal: program.terminate(); break;
        case End::ScriptExit: EXPECT_EQ(Dde({"[EXIT(]"}), 0); break;
        case End::CompanionRequest: {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.orlotvn.dde.ORLOTVN"), QStringLiteral("/org/orlotvn/companion"),
                QStringLiteral("org.orlotvn.Companion"), QStringLiteral("FX_KILL_APPS"));
            const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            EXPECT_TRUE(reply.arguments().value(0).toBool()) << "the main window did not close";
            break;
        }
    }
    if (!program.waitForFinished(30000)) {
        Record(std::string(c.name) + "-still-running");
        FAIL() << "the program still runs after its end; windows: " << Listed();
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(fs::exists(fs::path(folder) / kFolderRecord)) << "the program ended without closing its database";
    EXPECT_TRUE(MIniFile("ORLOTVN.INI").GetBool("Dialpad", "Visible", false)) << "the pad open at the end is not to open again";
}

// Every end with the pad and all three search dialogs open, File > Exit (the path people take)
// with the pad and each one alone, and File > Exit with a call under way besides.
INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramEndsOnX,
    ::testing::Values(Case{"FileExitWithAll", End::FileExit, {kFind, kPhones, kFields}},
                      Case{"FileExitWithFind", End::FileExit, {kFind}},
                      Case{"FileExitWithSearchPhones", End::FileExit, {kPhones}},
                      Case{"FileExitWithSearchFields", End::FileExit, {kFields}},
                      Case{"WindowManagerCloseWithAll", End::WindowManagerClose, {kFind, kPhones, kFields}},
                      Case{"SigtermWithAll", End::Signal, {kFind, kPhones, kFields}},
                      Case{"ScriptExitWithAll", End::ScriptExit, {kFind, kPhones, kFields}},
                      Case{"CompanionRequestWithAll", End::CompanionRequest, {kFind, kPhones, kFields}},
                      Case{"FileExitWhileDialling", End::FileExit, {kFind, kPhones, kFields}, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace program_end_on_x
