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
#include <algorithm>
#include <cctype>
#include <csignal>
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

enum class End { FileExit, WindowManagerClose, Signal, Hangup, ScriptExit, CompanionRequest };

// The lock file the program writes for the modem's device while it holds the port.
fs::path ModemLockFile(const std::string& device) {
    std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : fs::path(device).filename().string();
    std::replace(name.begin(), name.end(), '/', '_');
    return fs::path("/run/lock") / ("LCK.." + name);
}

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
    // The modem's lock, where the program could write one: it must not outlive the program.
    const fs::path modemLock = ModemLockFile(sim.Device());
    const bool modemLocked = c.dialling && fs::exists(modemLock);
    const size_t heard = sim.Commands().size();

    switch (c.end) {
        case End::FileExit: ASSERT_TRUE(MenuCommand("f", "x")) << "the File menu did not open"; break;
        case End::WindowManagerClose:
            // The window manager's own key for closing the active window.
            ASSERT_TRUE(desk.Activate(main));
            desk.Key("alt+F4");
            break;
        case End::Signal: program.terminate(); break;
        case End::Hangup: ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGHUP), 0); break;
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
    if (c.dialling) {
        const std::vector<std::string> all = sim.Commands();
        EXPECT_NE(std::find(all.begin() + static_cast<long>(heard), all.end(), std::string("+++")), all.end())
            << "the call was not hung up";
        if (modemLocked) {
            EXPECT_FALSE(fs::exists(modemLock)) << "the modem's lock file outlived the program";
        }
    }
}

// Every end with the pad and all three search dialogs open, File > Exit (the path people take)
// with the pad and each one alone, and File > Exit and SIGHUP with a call under way besides.
INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramEndsOnX,
    ::testing::Values(Case{"FileExitWithAll", End::FileExit, {kFind, kPhones, kFields}},
                      Case{"FileExitWithFind", End::FileExit, {kFind}},
                      Case{"FileExitWithSearchPhones", End::FileExit, {kPhones}},
                      Case{"FileExitWithSearchFields", End::FileExit, {kFields}},
                      Case{"WindowManagerCloseWithAll", End::WindowManagerClose, {kFind, kPhones, kFields}},
                      Case{"SigtermWithAll", End::Signal, {kFind, kPhones, kFields}},
                      Case{"SighupWithAll", End::Hangup, {kFind, kPhones, kFields}},
                      Case{"SighupWhileDialling", End::Hangup, {}, true},
                      Case{"ScriptExitWithAll", End::ScriptExit, {kFind, kPhones, kFields}},
                      Case{"CompanionRequestWithAll", End::CompanionRequest, {kFind, kPhones, kFields}},
                      Case{"FileExitWhileDialling", End::FileExit, {kFind, kPhones, kFields}, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace program_end_on_x

namespace program_end_on_x {

// An end asked while the Record window's "Save changes?" of an earlier end is up: a second
// close by the window manager, a script's [EXIT(, SIGTERM, SIGINT or SIGHUP, after the first
// end came from the window manager's close or File > Exit. A close is served once the question
// is answered: Cancel, as often as it is asked, keeps the program with its main window, which
// still ends on SIGTERM later. A signal ends the program, the edit saved as OK would.
enum class First { WindowManagerClose, FileExit };
enum class Second { WindowManagerClose, ScriptExit, Signal };

struct QuestionCase {
    const char* name;
    First first;
    Second second;
    int signal = 0;
};

std::ostream& operator<<(std::ostream& out, const QuestionCase& c) { return out << c.name; }


class EndDuringQuestionOnX : public ::testing::TestWithParam<QuestionCase>, protected xdesk::ProgramOnDesk {
protected:
    EndDuringQuestionOnX() : ProgramOnDesk("onx-end-question-") {}

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDesk()); }
    void TearDown() override {
        if (program.state() == QProcess::NotRunning) return;
        program.kill();
        program.waitForFinished(10000);
    }
    // Up and done with its first start: the sample made and open, the main window alone.
    bool StartSettled() {
        int quiet = 0;
        return desk.StartProgramUntil(program, files.path(), runtime.path(), [&] {
            main = desk.Find(kMainTitle);
            if (!main || desk.Clients().size() != 1 || Dde({"[GETCOUNT(ALL)]"}) != 0) return quiet = 0, false;
            return ++quiet >= 4;
        });
    }
    // The names of all contacts with their salutations, one a line (a script reads them).
    static std::string Names() {
        // Once the List window lists them all.
        int count = 0;
        WaitUntil([&] {
            const int all = std::atoi(testsupport::RunDdeClient({"[GETCOUNT(ALL)]"}, 30000).out.c_str());
            return all > 0 && std::atoi(testsupport::RunDdeClient({"[GETCOUNT(]"}, 30000).out.c_str()) == all ? (count = all) : 0;
        }, 30000);
        const QString note = QStringLiteral("[FORMATLAYOUT([SALUTATION] [LAST])]");
        QStringList steps{"[MOVEFIRST(]", note};
        for (int i = 1; i < count; ++i) steps << "[MOVENEXT(]" << note;
        const testsupport::ClientRun r = testsupport::RunDdeClient(steps, 30000);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return count > 0 && r.exitCode == 0 ? r.out : std::string();
    }
    // Asks the end the first time and waits for the question; its window, 0 when none came.
    xcb_window_t AskFirst(First first) {
        if (!desk.Activate(main)) return ADD_FAILURE() << "the main window could not be activated", 0;
        if (first == First::FileExit) {
            const int popups = desk.Popups();
            desk.Key("alt+f");
            if (!WaitUntil([&] { return desk.Popups() > popups; }, 10000))
                return ADD_FAILURE() << "the File menu did not open", 0;
            desk.Key("x");
        } else {
            desk.Close(main);
        }
        return Question(30000);
    }
    // The question: a window of the program in front of its main window (the message is
    // titled as the Record window is), once it is up; 0 when none came within `ms`.
    xcb_window_t Question(int ms) {
        xcb_window_t question = 0;
        WaitUntil([&] {
            question = 0;
            for (xcb_window_t w : desk.Clients())
                if (w != main) question = w;
            return question != 0 || program.waitForFinished(0);
        }, ms);
        return question;
    }
    std::string Ended() {
        if (program.state() != QProcess::NotRunning) return "running";
        return program.exitStatus() == QProcess::CrashExit ? "crashed" : "ended with " + std::to_string(program.exitCode());
    }
};

TEST_P(EndDuringQuestionOnX, IsServedAfterTheQuestionOrEndsTheProgramNeverDropped) {
    const QuestionCase& c = GetParam();
    ASSERT_TRUE(StartSettled()) << "the program did not come up (" << Ended() << "); windows: " << Listed();
    const std::string folder = SettingsDirectory();
    ASSERT_TRUE(fs::exists(fs::path(folder) / kFolderRecord)) << "the sample's folder is not in use";

    // Enter in the List window puts the keyboard into the Record window's first field, the
    // salutation, and the letters go there.
    const std::string before = Names();
    ASSERT_FALSE(before.empty()) << "the names could not be read";
    // A click on the List window's first line selects it alone (a script sees it): the List
    // window has the keyboard then, and a current line.
    int x = 0, y = 0;
    ASSERT_TRUE(desk.Activate(main) && desk.Origin(main, x, y));
    desk.Click(x + 60, y + 100);
    ASSERT_TRUE(WaitUntil([] { return testsupport::RunDdeClient({"[GETCOUNT(SELECTION)]"}, 30000).out == "1\n"; }, 30000))
        << "the click on the List window's line did not arrive";
    desk.Key("Return");
    desk.Type("qz");
    xcb_window_t question = AskFirst(c.first);
    ASSERT_NE(question, 0u) << "no \"Save changes?\" (" << Ended() << "); windows: " << Listed();
    ASSERT_TRUE(desk.Activate(question));
    Record(std::string(c.name) + "-question");

    switch (c.second) {
        case Second::WindowManagerClose: desk.Close(main); break;
        case Second::ScriptExit: EXPECT_EQ(Dde({"[EXIT(]"}), 0); break;
        case Second::Signal: ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), c.signal), 0); break;
    }

    if (c.second == Second::Signal) {
        if (!program.waitForFinished(30000)) {
            Record(std::string(c.name) + "-still-running");
            FAIL() << "the signal during the question did not end the program; windows: " << Listed();
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(fs::exists(fs::path(folder) / kFolderRecord)) << "the program ended without closing its database";
        // The edit was saved: the sample, opened again, shows it.
        int quiet = 0;
        ASSERT_TRUE(desk.StartProgramUntil(program, files.path(), runtime.path(), [&] {
            return desk.Clients().size() == 1 && Dde({"[GETVERSION]"}) == 0 ? ++quiet >= 4 : (quiet = 0, false);
        })) << "the program did not come up again (" << Ended() << "); windows: " << Listed();
        ASSERT_EQ(Dde({QString::fromStdString("[OPEN(" + SettingsFilePath("orlotvn.db") + ")]")}), 0);
        const std::string after = Names();
        EXPECT_FALSE(after.empty()) << "the names could not be read";
        EXPECT_NE(after, before) << "the edit was lost";
        return;
    }

    // Each question that comes, the one up now and any the second close asks anew, is
    // answered Cancel; the program is then to be there with its main window.
    auto listed = [&](xcb_window_t w) {
        const std::vector<xcb_window_t> all = desk.Clients();
        return std::find(all.begin(), all.end(), w) != all.end();
    };
    for (int asked = 0; asked < 3; ++asked) {
        question = Question(0);
        if (!question) break;
        ASSERT_TRUE(desk.Activate(question)) << "the question could not be activated";
        desk.Key("Escape");
        ASSERT_TRUE(WaitUntil([&] { return !listed(question) || program.state() != QProcess::Running; }, 30000))
            << "Cancel did not close the question";
        // A question asked again comes up once the first has gone; the main window alone
        // for a few looks in a row means none is coming.
        int quiet = 0;
        WaitUntil([&] {
            if (program.state() != QProcess::Running || Question(0)) return true;
            return desk.Clients().size() == 1 && listed(main) ? ++quiet >= 4 : (quiet = 0, false);
        }, 30000);
    }
    ASSERT_EQ(program.state(), QProcess::Running) << "Cancel ended the program (" << Ended() << ")";
    EXPECT_EQ(Question(0), 0u) << "the question keeps coming";
    EXPECT_TRUE(listed(main) && desk.Find(kMainTitle)) << "the program runs on without its main window; windows: " << Listed();
    EXPECT_EQ(Dde({"[GETCOUNT(ALL)]"}), 0) << "the program does not answer a script";
    // Still the program's own end: SIGTERM ends it, the database closed.
    program.terminate();
    if (!program.waitForFinished(30000)) {
        Record(std::string(c.name) + "-sigterm-ignored");
        FAIL() << "SIGTERM after Cancel did not end the program; windows: " << Listed();
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(fs::exists(fs::path(folder) / kFolderRecord)) << "the program ended without closing its database";
}

INSTANTIATE_TEST_SUITE_P(
    Questions, EndDuringQuestionOnX,
    ::testing::Values(QuestionCase{"SecondWindowManagerClose", First::WindowManagerClose, Second::WindowManagerClose},
                      QuestionCase{"ScriptExitAfterWindowManagerClose", First::WindowManagerClose, Second::ScriptExit},
                      QuestionCase{"SigtermAfterWindowManagerClose", First::WindowManagerClose, Second::Signal, SIGTERM},
                      QuestionCase{"SigtermAfterFileExit", First::FileExit, Second::Signal, SIGTERM},
                      QuestionCase{"SigintAfterFileExit", First::FileExit, Second::Signal, SIGINT},
                      QuestionCase{"SighupAfterFileExit", First::FileExit, Second::Signal, SIGHUP}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

}  // namespace program_end_on_x
