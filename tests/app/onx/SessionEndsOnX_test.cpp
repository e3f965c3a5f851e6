// The program itself (the orlotvn binary) with the sample database on an X server of its own,
// at the ends that come from the desktop rather than from the person:
// - The logout, as a session manager speaking the X session management protocol asks for it
//   (a manager of the test's own on libSM, the program's side being the toolkit's): the
//   save-yourself runs the Record window's save check, which asks where the manager allows it
//   (Yes saves, No drops, Cancel cancels the logout and leaves the edit pending) and saves
//   unasked where it does not; the manager's die ends the program as SIGTERM does, its database
//   closed.
// - The display going away (the X server killed) with two letters typed into the Record window:
//   the process ends, the letters are in the contacts table and no lock file stays.
// - The main window's X window destroyed by another X client, the display staying: the process
//   ends as at a signal, a normal exit, the letters saved and no lock file left. A dialog's or
//   a question's destroyed instead is closed, and the main window takes commands again.
// The contacts table is read by SQLite itself, behind the program's back.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QProcess>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "tests/app/onx/ProgramOnDesk.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/DdeClient.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XsmpManager.h"

namespace session_ends_on_x {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kTyped[] = "qz";

// The sample's folder of tables.
fs::path TablesFolder() { return fs::path(SettingsDirectory()) / "orlotvn"; }

// How many contacts' salutations hold `text`, as the contacts table's file says; -1 when it
// cannot be read.
int ContactsWithSalutation(const std::string& text) {
    const fs::path table = TablesFolder() / "ORLOTVMN.DB";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt* st = nullptr;
    // The table's second field is the salutation.
    int count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM data WHERE instr(f2, ?1) > 0", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        count = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
}

// The files the engine keeps while the program has the database open and removes as it
// closes it: the folder's record of its control directory, the control directory's own
// record, and the scratch file of the program's connection. The ones still there.
std::vector<std::string> LockFilesLeft() {
    std::vector<std::string> left;
    for (const fs::path& record : {TablesFolder() / "PNETCTL.LCK", fs::path(SettingsDirectory()) / "PNETCTL.LCK"})
        if (fs::exists(record)) left.push_back(record.string());
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(TablesFolder(), ec))
        if (entry.path().filename().string().rfind("idapi-vm-", 0) == 0) left.push_back(entry.path().string());
    return left;
}

// What may be up when the session ends: nothing, File > Exit's "Save changes?" (the program's
// own end waiting on its question) or the About box (a modal dialog of a command).
enum class Up { Nothing, ClosesQuestion, AboutBox };

class SessionOnDesk : protected xdesk::ProgramOnDesk {
protected:
    explicit SessionOnDesk(std::string pictures) : ProgramOnDesk(std::move(pictures)) {}

    void StopProgram() {
        if (program.state() == QProcess::NotRunning) return;
        program.kill();
        program.waitForFinished(10000);
    }
    // A click on the List window's first line, Enter (the keyboard goes to the Record window's
    // first field, the salutation) and `letters` typed there. The Edit menu, opened by its key
    // after them, comes up once they have been taken (the keys are read in turn), and goes again.
    bool TypeIntoRecord(const std::string& letters) {
        int x = 0, y = 0;
        if (!desk.Activate(main) || !desk.Origin(main, x, y)) return ADD_FAILURE() << "no main window to type into", false;
        desk.Click(x + 60, y + 100);
        if (!WaitUntil([] { return testsupport::RunDdeClient({"[GETCOUNT(SELECTION)]"}, 30000).out == "1\n"; }, 30000))
            return ADD_FAILURE() << "the click on the List window's line did not arrive", false;
        desk.Key("Return");
        desk.Type(letters);
        const int popups = desk.Popups();
        desk.Key("alt+e");
        if (!WaitUntil([&] { return desk.Popups() > popups; }, 30000))
            return ADD_FAILURE() << "the Edit menu did not come after the letters", false;
        desk.Key("Escape");
        if (!WaitUntil([&] { return desk.Popups() == popups; }, 30000))
            return ADD_FAILURE() << "the Edit menu did not go", false;
        return true;
    }
    // A window of the program other than its main window (a question), once one is up; 0 when
    // none came within `ms` or the program ended.
    xcb_window_t Question(int ms) {
        xcb_window_t question = 0;
        WaitUntil([&] {
            question = 0;
            for (xcb_window_t w : desk.Clients())
                if (w != main) question = w;
            return question != 0 || program.state() != QProcess::Running;
        }, ms);
        return question;
    }
    // Whether the main window is there alone for a few looks in a row (no question is coming).
    bool MainWindowAlone() {
        int quiet = 0;
        return WaitUntil([&] {
            if (program.state() != QProcess::Running) return false;
            const std::vector<xcb_window_t> all = desk.Clients();
            return all.size() == 1 && all[0] == main ? ++quiet >= 4 : (quiet = 0, false);
        }, 30000);
    }
    // Puts `up` on the screen through the main window's menu; its window, 0 for nothing or
    // when it did not come.
    xcb_window_t PutUp(Up up) {
        if (up == Up::Nothing) return 0;
        if (!desk.Activate(main)) return ADD_FAILURE() << "the main window could not be activated", 0;
        const int popups = desk.Popups();
        desk.Key(up == Up::ClosesQuestion ? "alt+f" : "alt+h");
        if (!WaitUntil([&] { return desk.Popups() > popups; }, 30000)) return ADD_FAILURE() << "the menu did not open", 0;
        desk.Key(up == Up::ClosesQuestion ? "x" : "a");
        const xcb_window_t window = Question(30000);
        if (!window) ADD_FAILURE() << "nothing came up (" << Ended() << "); windows: " << Listed();
        return window;
    }
    std::string Ended() {
        if (program.state() != QProcess::NotRunning) return "running";
        return program.exitStatus() == QProcess::CrashExit ? "crashed" : "ended with " + std::to_string(program.exitCode());
    }
    static std::string Joined(const std::vector<std::string>& names) {
        std::string all;
        for (const std::string& name : names) all += name + " ";
        return all;
    }
};

// ---- the logout -------------------------------------------------------------------------------

enum class Answer { None, Yes, No, Cancel };

// No save-yourself before the die.
constexpr int kNoSaveYourself = -1;

struct LogoutCase {
    const char* name;
    bool edit;             // two letters typed into the Record window before the logout
    Up up;  // what is up when the logout comes
    int interactStyle;     // what the session manager allows (kNoSaveYourself: the die comes alone)
    Answer answer;         // the answer to the logout's question; None: no question is to come
    bool logoutGoesOn;     // the session manager hears a save without a cancel
    bool savedBeforeDie;   // the letters are in the contacts table once the save-yourself is answered
    bool savedAtEnd;       // ... and once the program has ended (by die, or after Cancel by SIGTERM)
};

std::ostream& operator<<(std::ostream& out, const LogoutCase& c) { return out << c.name; }

class LogoutOnX : public ::testing::TestWithParam<LogoutCase>, protected SessionOnDesk {
protected:
    LogoutOnX() : SessionOnDesk("onx-logout-") {}
    void SetUp() override {
        ASSERT_EQ(manager.Error(), "") << "the test's session manager does not run";
        ASSERT_NO_FATAL_FAILURE(StartDesk());
        desk.UseSessionManager(manager.Address());
    }
    void TearDown() override { StopProgram(); }

    xsmp::Manager manager;
};

TEST_P(LogoutOnX, AsksWhereAllowedSavesWhereNotAndEndsAtDie) {
    const LogoutCase& c = GetParam();
    ASSERT_TRUE(StartSettled()) << "the program did not come up (" << Ended() << "); windows: " << Listed();
    ASSERT_TRUE(fs::exists(TablesFolder() / "PNETCTL.LCK")) << "the sample's folder is not in use";
    // The program registered with the session manager and saved its state once, as a new
    // client of a session does.
    ASSERT_TRUE(manager.WaitFor([](const xsmp::Manager::Record& r) { return r.registered == 1 && r.savedWell == 1; },
                                30000))
        << "the program did not register with the session manager";
    if (c.edit) {
        ASSERT_TRUE(TypeIntoRecord(kTyped));
    }
    ASSERT_EQ(ContactsWithSalutation(kTyped), 0) << "the letters were saved before the logout";

    const xcb_window_t upWindow = PutUp(c.up);
    ASSERT_EQ(upWindow != 0, c.up != Up::Nothing);

    if (c.interactStyle != kNoSaveYourself) {
        const xsmp::Manager::Record before = manager.Now();
        manager.SaveYourself(SmSaveBoth, true, c.interactStyle);
        if (c.answer != Answer::None) {
            const xcb_window_t question = Question(30000);
            ASSERT_NE(question, 0u) << "the logout asked nothing (" << Ended() << "); windows: " << Listed();
            ASSERT_TRUE(desk.Activate(question));
            Record(std::string(c.name) + "-question");
            desk.Key(c.answer == Answer::Yes ? "y" : c.answer == Answer::No ? "n" : "Escape");
        }
        ASSERT_TRUE(manager.WaitFor(
            [&](const xsmp::Manager::Record& r) { return r.saveYourselfDone > before.saveYourselfDone; }, 60000))
            << "the program did not answer the save-yourself (" << Ended() << "); windows: " << Listed();
        const xsmp::Manager::Record answered = manager.Now();
        EXPECT_EQ(answered.interactRequests - before.interactRequests, c.answer == Answer::None ? 0 : 1)
            << "the leave to talk was asked for when nothing was to be asked, or not when something was";
        EXPECT_EQ(answered.savedWell - before.savedWell, c.logoutGoesOn ? 1 : 0);
        EXPECT_EQ(answered.cancelledShutdown - before.cancelledShutdown, c.logoutGoesOn ? 0 : 1);
        ASSERT_EQ(program.state(), QProcess::Running) << "the save-yourself ended the program (" << Ended() << ")";
        if (upWindow) {
            // What was up is still the one window up: nothing was asked over it.
            EXPECT_EQ(desk.Clients().size(), 2u) << "windows: " << Listed();
            EXPECT_EQ(Question(0), upWindow);
        } else {
            EXPECT_TRUE(MainWindowAlone()) << "a window stays up after the save-yourself: " << Listed();
        }
        EXPECT_EQ(ContactsWithSalutation(kTyped), c.savedBeforeDie ? 1 : 0);
    }

    if (c.logoutGoesOn) {
        manager.Die();
    } else {
        // The logout is off: the program goes on with the edit still pending, and ends later as
        // a signal ends it.
        EXPECT_EQ(Dde({"[GETCOUNT(ALL)]"}), 0) << "the program does not answer a script";
        program.terminate();
    }
    if (!program.waitForFinished(30000)) {
        Record(std::string(c.name) + "-still-running");
        FAIL() << "the program still runs after the session's end; windows: " << Listed();
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(LockFilesLeft(), std::vector<std::string>()) << "the program ended without closing its database";
    EXPECT_EQ(ContactsWithSalutation(kTyped), c.savedAtEnd ? 1 : 0);
    EXPECT_TRUE(manager.WaitFor([](const xsmp::Manager::Record& r) { return r.connected == 0; }, 30000))
        << "the program's session connection outlived it";
}

INSTANTIATE_TEST_SUITE_P(
    Logouts, LogoutOnX,
    ::testing::Values(
        LogoutCase{"AllowedYes", true, Up::Nothing, SmInteractStyleAny, Answer::Yes, true, true, true},
        LogoutCase{"AllowedNo", true, Up::Nothing, SmInteractStyleAny, Answer::No, true, false, false},
        LogoutCase{"AllowedCancel", true, Up::Nothing, SmInteractStyleAny, Answer::Cancel, false, false, true},
        LogoutCase{"NotAllowed", true, Up::Nothing, SmInteractStyleNone, Answer::None, true, true, true},
        LogoutCase{"NothingToSave", false, Up::Nothing, SmInteractStyleAny, Answer::None, true, false, false},
        // Something of the program's own is up: nothing is asked over it; the die closes it and
        // saves the edit as a signal does.
        LogoutCase{"DuringTheClosesQuestion", true, Up::ClosesQuestion, SmInteractStyleAny, Answer::None, true, false,
                   true},
        LogoutCase{"DuringADialog", true, Up::AboutBox, SmInteractStyleAny, Answer::None, true, false, true},
        LogoutCase{"DieAlone", true, Up::Nothing, kNoSaveYourself, Answer::None, true, false, true}),
    [](const ::testing::TestParamInfo<LogoutCase>& info) { return std::string(info.param.name); });

// ---- the display going away -------------------------------------------------------------------

struct GoneCase {
    const char* name;
    Up up;  // what is up when the display goes
};

std::ostream& operator<<(std::ostream& out, const GoneCase& c) { return out << c.name; }

class DisplayGoneOnX : public ::testing::TestWithParam<GoneCase>, protected SessionOnDesk {
protected:
    DisplayGoneOnX() : SessionOnDesk("onx-display-gone-") {}
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDesk()); }
    void TearDown() override { StopProgram(); }
};

TEST_P(DisplayGoneOnX, TheEditIsKeptAndNoLockFileStays) {
    const GoneCase& c = GetParam();
    ASSERT_TRUE(StartSettled()) << "the program did not come up (" << Ended() << "); windows: " << Listed();
    ASSERT_TRUE(fs::exists(TablesFolder() / "PNETCTL.LCK")) << "the sample's folder is not in use";
    ASSERT_TRUE(TypeIntoRecord(kTyped));
    ASSERT_EQ(PutUp(c.up) != 0, c.up != Up::Nothing);
    ASSERT_EQ(ContactsWithSalutation(kTyped), 0) << "the letters were saved before the display went";
    Record(std::string(c.name) + "-before");

    desk.KillServer();
    ASSERT_TRUE(program.waitForFinished(15000)) << "the program runs on without its display";
    // It ends as a program whose display went: not as a normal end, and not by a crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(ContactsWithSalutation(kTyped), 1) << "the letters typed were lost";
    EXPECT_EQ(LockFilesLeft(), std::vector<std::string>()) << "lock files stayed behind";
}

// The plain case three times over, each on a display of its own; then with the close's
// question up (the edit is saved from inside it) and with a dialog up.
INSTANTIATE_TEST_SUITE_P(Gone, DisplayGoneOnX,
                         ::testing::Values(GoneCase{"Round1", Up::Nothing}, GoneCase{"Round2", Up::Nothing},
                                           GoneCase{"Round3", Up::Nothing},
                                           GoneCase{"DuringTheClosesQuestion", Up::ClosesQuestion},
                                           GoneCase{"DuringADialog", Up::AboutBox}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// ---- the main window destroyed by another X client ----------------------------------------------

class WindowDestroyedOnX : public ::testing::TestWithParam<GoneCase>, protected SessionOnDesk {
protected:
    WindowDestroyedOnX() : SessionOnDesk("onx-window-destroyed-") {}
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDesk()); }
    void TearDown() override { StopProgram(); }
};

TEST_P(WindowDestroyedOnX, TheProgramEndsWithTheEditKept) {
    const GoneCase& c = GetParam();
    ASSERT_TRUE(StartSettled()) << "the program did not come up (" << Ended() << "); windows: " << Listed();
    ASSERT_TRUE(fs::exists(TablesFolder() / "PNETCTL.LCK")) << "the sample's folder is not in use";
    ASSERT_TRUE(TypeIntoRecord(kTyped));
    const xcb_window_t up = PutUp(c.up);
    ASSERT_EQ(up != 0, c.up != Up::Nothing);
    ASSERT_EQ(ContactsWithSalutation(kTyped), 0) << "the letters were saved before the window went";
    Record(std::string(c.name) + "-before");

    desk.Destroy(main);
    if (!program.waitForFinished(30000)) {
        Record(std::string(c.name) + "-still-running");
        FAIL() << "the program runs on without its main window; windows: " << Listed() << "\n"
               << xdesk::Desktop::Stacks(program);
    }
    // The program's own end, with nobody asked: a normal exit.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(ContactsWithSalutation(kTyped), 1) << "the letters typed were lost";
    EXPECT_EQ(LockFilesLeft(), std::vector<std::string>()) << "lock files stayed behind";
}

// With nothing up, with the close's question up (it goes unanswered, the edit saved as a
// signal saves it) and with a dialog up.
INSTANTIATE_TEST_SUITE_P(Destroyed, WindowDestroyedOnX,
                         ::testing::Values(GoneCase{"Alone", Up::Nothing},
                                           GoneCase{"DuringTheClosesQuestion", Up::ClosesQuestion},
                                           GoneCase{"DuringADialog", Up::AboutBox}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// A dialog's or question's X window destroyed by another X client instead: the window is closed
// as the window manager's close closes it (the question's Cancel), and the main window, no
// longer held under it, takes the same command again; the edit stays open and unsaved.
class DialogDestroyedOnX : public WindowDestroyedOnX {};

TEST_P(DialogDestroyedOnX, TheMainWindowIsFreeAgain) {
    const GoneCase& c = GetParam();
    ASSERT_TRUE(StartSettled()) << "the program did not come up (" << Ended() << "); windows: " << Listed();
    ASSERT_TRUE(TypeIntoRecord(kTyped));
    const xcb_window_t up = PutUp(c.up);
    ASSERT_NE(up, 0u);
    Record(std::string(c.name) + "-before");

    desk.Destroy(up);
    ASSERT_TRUE(MainWindowAlone()) << "the destroyed window's dialog stayed (" << Ended() << "); windows: " << Listed();
    const xcb_window_t again = PutUp(c.up);
    EXPECT_NE(again, 0u) << "the main window does not take the command again";
    EXPECT_NE(again, up);
    Record(std::string(c.name) + "-again");
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(ContactsWithSalutation(kTyped), 0) << "the cancelled question saved the edit";
}

INSTANTIATE_TEST_SUITE_P(Destroyed, DialogDestroyedOnX,
                         ::testing::Values(GoneCase{"TheClosesQuestion", Up::ClosesQuestion},
                                           GoneCase{"ADialog", Up::AboutBox}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

}  // namespace session_ends_on_x
