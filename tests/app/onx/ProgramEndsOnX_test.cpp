// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager, and each of its ends (File > Exit by keys, the window manager's close of the main
// window, SIGTERM, SIGINT, SIGHUP, a script's [EXIT(, a companion's FX_KILL_APPS, and the main
// window's X window destroyed by another X client) in the states the program can be in: the
// Dial Pad open from the start and one or all of the List window's modeless search dialogs open
// beside it (and a Dial dialog in the middle of a call to a simulated modem on a
// pseudo-terminal); the Record window's "Save changes?" of an earlier end up; a message up (an
// engine error, a script's message, a contact changed by another program, the empty call range
// a refresh found); a Rolodex page just emptied by another program's deletion. Each end ends
// the process, as a normal exit, with the database closed by the program itself (the folder's
// record of its control directory removed, which only the engine's own close of the folder
// does), or asks the Record window's question first; the pad open at the end is to open again
// at the next start, and an edit under an end that asks nobody is saved.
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

#include <sqlite3.h>

#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "tests/app/onx/ProgramOnDesk.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/TamperTable.h"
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

enum class End { FileExit, WindowManagerClose, Signal, Interrupt, Hangup, ScriptExit, CompanionRequest, WindowDestroyed };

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
        case End::Interrupt: ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGINT), 0); break;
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
        // Another X client destroys the main window's X window.
        case End::WindowDestroyed: desk.Destroy(main); break;
    }
    if (!program.waitForFinished(30000)) {
        Record(std::string(c.name) + "-still-running");
        FAIL() << "the program still runs after its end; windows: " << Listed() << "\n" << xdesk::Desktop::Stacks(program);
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
// with the pad and each one alone, and File > Exit, SIGHUP and the main window destroyed by
// another X client with a call under way besides.
INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramEndsOnX,
    ::testing::Values(Case{"FileExitWithAll", End::FileExit, {kFind, kPhones, kFields}},
                      Case{"FileExitWithFind", End::FileExit, {kFind}},
                      Case{"FileExitWithSearchPhones", End::FileExit, {kPhones}},
                      Case{"FileExitWithSearchFields", End::FileExit, {kFields}},
                      Case{"WindowManagerCloseWithAll", End::WindowManagerClose, {kFind, kPhones, kFields}},
                      Case{"SigtermWithAll", End::Signal, {kFind, kPhones, kFields}},
                      Case{"SigintWithAll", End::Interrupt, {kFind, kPhones, kFields}},
                      Case{"SighupWithAll", End::Hangup, {kFind, kPhones, kFields}},
                      Case{"SighupWhileDialling", End::Hangup, {}, true},
                      Case{"ScriptExitWithAll", End::ScriptExit, {kFind, kPhones, kFields}},
                      Case{"CompanionRequestWithAll", End::CompanionRequest, {kFind, kPhones, kFields}},
                      Case{"FileExitWhileDialling", End::FileExit, {kFind, kPhones, kFields}, true},
                      Case{"WindowDestroyedWithAll", End::WindowDestroyed, {kFind, kPhones, kFields}},
                      Case{"WindowDestroyedWhileDialling", End::WindowDestroyed, {}, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace program_end_on_x

namespace program_end_on_x {

// The program up on its sample with the main window alone, and what the cases below share: the
// Record window's edit of the first contact, the questions and messages that come up over the
// main window, the contact table as another program reaches it, the companion's request.
class EndOverAWindowOnX : protected xdesk::ProgramOnDesk {
protected:
    EndOverAWindowOnX() : ProgramOnDesk("onx-end-over-") {}

    // The companion's answer while the program may not close.
    static constexpr char kCompanionBusy[] = "org.orlotvn.Companion.Error.Busy";
    // The message boxes of the program are titled with its name; its question before the
    // close ("Save changes?") as the Record window is ("Edit - Pedro Alves").
    static constexpr char kMessageTitle[] = "ORLO Telvan";

    void StopProgram() {
        if (program.state() == QProcess::NotRunning) return;
        program.kill();
        program.waitForFinished(10000);
    }
    // A click on one of the List window's first lines selects it alone (a script sees it): the
    // List window has the keyboard then, and the Record window shows the line's contact. Enter
    // puts the keyboard into the Record window's first field, the salutation.
    void ToAContactsSalutation() {
        int x = 0, y = 0;
        ASSERT_TRUE(desk.Activate(main) && desk.Origin(main, x, y));
        desk.Click(x + 60, y + 100);
        ASSERT_TRUE(WaitUntil([] { return testsupport::RunDdeClient({"[GETCOUNT(SELECTION)]"}, 30000).out == "1\n"; }, 30000))
            << "the click on the List window's line did not arrive";
        desk.Key("Return");
    }
    // A window of the program in front of its main window, once one is up; 0 when none came
    // within `ms` (or the program ended).
    xcb_window_t Question(int ms) {
        xcb_window_t question = 0;
        WaitUntil([&] {
            question = 0;
            for (xcb_window_t w : desk.Clients())
                if (w != main) question = w;
            return question != 0 || Gone();
        }, ms);
        return question;
    }
    // Whether the program has ended (its state is read anew).
    bool Gone() { return program.state() == QProcess::NotRunning || program.waitForFinished(0); }
    bool Shown(xcb_window_t w) {
        const std::vector<xcb_window_t> all = desk.Clients();
        return std::find(all.begin(), all.end(), w) != all.end();
    }
    // Escape on the question (Cancel), until it has gone.
    void Cancel(xcb_window_t question) {
        ASSERT_TRUE(desk.Activate(question)) << "the question could not be activated";
        desk.Key("Escape");
        ASSERT_TRUE(WaitUntil([&] { return !Shown(question) || Gone(); }, 30000))
            << "Cancel did not close the question";
    }
    // Whether the program's windows take a script's command that any question or message with
    // a loop of its own refuses (a command that changes the List window).
    static bool WindowsFree() { return Dde({"[DESELECTALL(]"}) == 0; }
    std::string Ended() {
        if (program.state() != QProcess::NotRunning) return "running";
        return program.exitStatus() == QProcess::CrashExit ? "crashed" : "ended with " + std::to_string(program.exitCode());
    }
    // The companion program's request to close; its error name, empty when it was served.
    static std::string CompanionRequest() {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.orlotvn.dde.ORLOTVN"),
                                                           QStringLiteral("/org/orlotvn/companion"),
                                                           QStringLiteral("org.orlotvn.Companion"), QStringLiteral("FX_KILL_APPS"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
        return reply.type() == QDBusMessage::ReplyMessage ? std::string() : reply.errorName().toStdString();
    }

    // The sample's contact table, as another program reaches it.
    static std::string ContactTable() { return (fs::path(SettingsDirectory()) / "orlotvn" / "ORLOTVMN.DB").string(); }
    // A text column of every contact as the table holds it, by last name (empty: the table
    // could not be read). The Salutation is f2, the City f9.
    static std::map<std::string, std::string> Stored(const char* column) {
        std::map<std::string, std::string> values;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(ContactTable().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_stmt* st = nullptr;
            const std::string sql = std::string("SELECT f5, ") + column + " FROM data";
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                    values[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                        reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return values;
    }
    // Whether one contact's salutation is now the one before with "qz" after it, the others
    // unchanged: the edit typed into the Record window was saved.
    static bool EditSaved(const std::map<std::string, std::string>& before) {
        const std::string edited = EditedSalutations(before);
        EXPECT_TRUE(!edited.empty() && edited.find_first_of("<,") == std::string::npos) << "edited: " << edited;
        return !edited.empty() && edited.find_first_of("<,") == std::string::npos;
    }
    // The last names of the contacts whose salutation is now the one before with "qz" after it,
    // or what else differs, in angle brackets.
    static std::string EditedSalutations(const std::map<std::string, std::string>& before) {
        const std::map<std::string, std::string> now = Stored("f2");
        if (now.size() != before.size()) return "<" + std::to_string(now.size()) + " contacts>";
        std::string edited;
        for (const auto& [last, salutation] : before) {
            auto it = now.find(last);
            if (it == now.end()) return "<" + last + " gone>";
            if (it->second == salutation + "qz") edited += (edited.empty() ? "" : ", ") + last;
            else if (it->second != salutation) return "<" + last + ": " + it->second + ">";
        }
        return edited;
    }
    bool DatabaseClosed() { return !fs::exists(fs::path(SettingsDirectory()) / kFolderRecord); }
};

// Another program that keeps the contact table to itself: its write transaction stays open
// until Release, so the program's save waits out its patience and reports the table busy.
class TableHolder {
public:
    ~TableHolder() { Release(); }
    bool Hold(const std::string& path) {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) return false;
        return sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    void Release() {
        if (!m_db) return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

// An end asked while the Record window's "Save changes?" of an earlier end is up: more closes
// by the window manager, a script's [EXIT( sent again and by another script, all of them with
// the companion's request (refused while a question is up), or SIGTERM, SIGINT or SIGHUP, after
// the first end came from the window manager's close or File > Exit. The closes are served once
// the question is answered: after Cancel it is asked once more, however many came, and never a
// third time; Cancel again keeps the program with its main window, which still ends on SIGTERM,
// the edit saved. A signal ends the program at once, the edit saved as OK would.
enum class First { WindowManagerClose, FileExit };
enum class Second { WindowManagerClose, ScriptExit, Everything, Signal };

struct QuestionCase {
    const char* name;
    First first;
    Second second;
    int signal = 0;
};

std::ostream& operator<<(std::ostream& out, const QuestionCase& c) { return out << c.name; }

class EndDuringQuestionOnX : public ::testing::TestWithParam<QuestionCase>, protected EndOverAWindowOnX {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDesk()); }
    void TearDown() override { StopProgram(); }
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
};

TEST_P(EndDuringQuestionOnX, IsServedAfterTheQuestionOrEndsTheProgramNeverDropped) {
    const QuestionCase& c = GetParam();
    ASSERT_TRUE(StartSettled()) << "the program did not come up (" << Ended() << "); windows: " << Listed();
    ASSERT_FALSE(DatabaseClosed()) << "the sample's folder is not in use";
    const std::map<std::string, std::string> before = Stored("f2");
    ASSERT_FALSE(before.empty()) << "the contact table could not be read";
    ASSERT_NO_FATAL_FAILURE(ToAContactsSalutation());
    desk.Type("qz");
    xcb_window_t question = AskFirst(c.first);
    ASSERT_NE(question, 0u) << "no \"Save changes?\" (" << Ended() << "); windows: " << Listed();
    ASSERT_TRUE(desk.Activate(question));
    Record(std::string(c.name) + "-question");

    // The ends that come while the question is up (each of them before the question's answer:
    // the window manager hands the closes on before it makes the question active again).
    switch (c.second) {
        case Second::WindowManagerClose:
            for (int i = 0; i < 3; ++i) desk.Close(main);
            break;
        case Second::ScriptExit:
            EXPECT_EQ(Dde({"[EXIT(]", "[EXIT(]"}), 0);
            EXPECT_EQ(Dde({"[EXIT(]"}), 0);
            break;
        case Second::Everything:
            desk.Close(main);
            EXPECT_EQ(Dde({"[EXIT(]"}), 0);
            desk.Close(main);
            // The companion's request is refused while a question is up: it asks again later.
            EXPECT_EQ(CompanionRequest(), kCompanionBusy);
            break;
        case Second::Signal: ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), c.signal), 0); break;
    }

    if (c.second == Second::Signal) {
        if (!Gone() && !program.waitForFinished(30000)) {
            Record(std::string(c.name) + "-still-running");
            FAIL() << "the signal during the question did not end the program; windows: " << Listed() << "\n" << xdesk::Desktop::Stacks(program);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(DatabaseClosed()) << "the program ended without closing its database";
        EXPECT_TRUE(EditSaved(before)) << "the edit was lost";
        return;
    }

    // The question up now is answered Cancel: the ends that came meanwhile ask it once more.
    ASSERT_NO_FATAL_FAILURE(Cancel(question));
    question = Question(60000);
    ASSERT_NE(question, 0u) << "the ends during the question were dropped (" << Ended() << "); windows: " << Listed();
    Record(std::string(c.name) + "-asked-again");
    ASSERT_NO_FATAL_FAILURE(Cancel(question));
    // And never a third time: the windows take a command that a question refuses, once the
    // answer has been taken, and again after it (a close the answer sent on would be up by
    // then, and refuse the second).
    ASSERT_TRUE(WaitUntil(WindowsFree, 60000)) << "the windows stay busy after the second Cancel; windows: " << Listed();
    EXPECT_TRUE(WindowsFree()) << "the question came a third time; windows: " << Listed();
    ASSERT_FALSE(Gone()) << "Cancel ended the program (" << Ended() << ")";
    EXPECT_EQ(Question(0), 0u) << "a window is still up over the main window: " << Listed();
    EXPECT_TRUE(Shown(main) && desk.Find(kMainTitle)) << "the program runs on without its main window; windows: " << Listed();
    // Still the program's own end: SIGTERM ends it, the database closed, the edit kept.
    program.terminate();
    if (!Gone() && !program.waitForFinished(30000)) {
        Record(std::string(c.name) + "-sigterm-ignored");
        FAIL() << "SIGTERM after Cancel did not end the program; windows: " << Listed() << "\n" << xdesk::Desktop::Stacks(program);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(DatabaseClosed()) << "the program ended without closing its database";
    EXPECT_TRUE(EditSaved(before)) << "the edit was lost";
}

INSTANTIATE_TEST_SUITE_P(
    Questions, EndDuringQuestionOnX,
    ::testing::Values(QuestionCase{"SecondWindowManagerClose", First::WindowManagerClose, Second::WindowManagerClose},
                      QuestionCase{"ScriptExitAfterWindowManagerClose", First::WindowManagerClose, Second::ScriptExit},
                      QuestionCase{"EveryRequestAfterFileExit", First::FileExit, Second::Everything},
                      QuestionCase{"SigtermAfterWindowManagerClose", First::WindowManagerClose, Second::Signal, SIGTERM},
                      QuestionCase{"SigtermAfterFileExit", First::FileExit, Second::Signal, SIGTERM},
                      QuestionCase{"SigintAfterFileExit", First::FileExit, Second::Signal, SIGINT},
                      QuestionCase{"SighupAfterFileExit", First::FileExit, Second::Signal, SIGHUP}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

}  // namespace program_end_on_x

namespace program_end_on_x {

// Each end while one of the program's messages is up, with the Record window's edit of the
// first contact under it where the message allows one:
// - an engine error: another program keeps the contact table to itself while the edit is saved,
//   and the engine reports the table busy once its patience is out; the other program lets go
//   while the message is up;
// - a script's message, which waits for nobody (no loop of its own; the main window is blocked
//   under it all the same);
// - the message that a contact another program changed is read again, as the edit begins;
// - the message of a refresh: the List window shows the calls of June 2027, which hold one
//   contact, and another program moves that call to July; the refill finds the range empty and
//   says so, once (then shows all records).
// A signal, and the main window's X window destroyed by another X client, end the program at
// once, saving the edit, asking nothing; the window manager's close and a script's [EXIT(
// take the message away and ask the Record window's "Save changes?" (answered Yes here) when
// the edit is still open, then end the program; the companion's request is refused while the
// message is up (the companion asks again later) and the program stays until SIGTERM. Every end
// leaves the database closed. File > Exit cannot be given: the message blocks the menu.
// Beside them, the ends right after a Rolodex page's only contact was deleted by another
// program: the page empties with no message, and nothing of that refresh holds the end.
enum class Message { EngineError, ScriptMessage, ChangedElsewhere, CallRange, RolodexEmptied };
enum class MessageEnd { Signal, WindowManagerClose, ScriptExit, CompanionRequest, WindowDestroyed };

struct MessageCase {
    const char* name;
    Message message;
    MessageEnd end;
    int signal = 0;
};

std::ostream& operator<<(std::ostream& out, const MessageCase& c) { return out << c.name; }

class EndDuringMessageOnX : public ::testing::TestWithParam<MessageCase>, protected EndOverAWindowOnX {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDesk()); }
    void TearDown() override {
        holder.Release();
        StopProgram();
    }
    // The message of the program in front of its main window; 0 when none came within `ms`.
    xcb_window_t MessageUp(int ms) {
        xcb_window_t message = 0;
        WaitUntil([&] {
            for (xcb_window_t w : desk.Clients())
                if (w != main && desk.Title(w) == kMessageTitle) message = w;
            return message != 0 || Gone();
        }, ms);
        return message;
    }
    // Waits for the program's end (at most `ms`), answering Yes to the Record window's question
    // (a window over the main window with any other title than the message's) as it comes;
    // how many times it was asked. The message itself is never answered here.
    int EndAnsweringYes(int ms) {
        int asked = 0;
        std::vector<xcb_window_t> answered;
        WaitUntil([&] {
            if (Gone()) return true;
            for (xcb_window_t w : desk.Clients()) {
                if (w == main || desk.Title(w) == kMessageTitle) continue;
                if (std::find(answered.begin(), answered.end(), w) != answered.end()) continue;
                if (!desk.Activate(w)) continue;
                Record(std::string(GetParam().name) + "-save-changes");
                desk.Key("Return");
                answered.push_back(w);
                ++asked;
            }
            return false;
        }, ms);
        return asked;
    }
    // The program's messages up now.
    int MessagesUp() {
        int up = 0;
        for (xcb_window_t w : desk.Clients())
            if (w != main && desk.Title(w) == kMessageTitle) ++up;
        return up;
    }
    // The ids of the contacts whose next call falls in June 2027 (the table keeps it in seconds,
    // local time), as the contact table says.
    static std::vector<double> CallsOfJune2027() {
        std::vector<double> calls;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(ContactTable().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT f1 FROM data WHERE f16 > 0 AND "
                                   "strftime('%Y-%m', f16, 'unixepoch', 'localtime') = '2027-06'",
                                   -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) calls.push_back(sqlite3_column_double(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return calls;
    }
    // The number of lines the List window shows, as a script reads it ("" when it cannot).
    static std::string ListLines() { return testsupport::RunDdeClient({"[GETCOUNT(]"}, 30000).out; }

    TableHolder holder;
};

TEST_P(EndDuringMessageOnX, EndsOrAsksTheRecordWindowsQuestionWhateverMessageIsUp) {
    const MessageCase& c = GetParam();
    if (c.message == Message::RolodexEmptied) {
        // The List window opens on the Rolodex page T: Tanaka alone, whom the Record window shows.
        MIniFile ini("ORLOTVN.INI");
        ini.WriteString(SettingsFilePath("orlotvn.db").c_str(), "ListViewType", "1");
        ini.WriteString(SettingsFilePath("orlotvn.db").c_str(), "ListViewChar", "T");
    }
    ASSERT_TRUE(StartSettled()) << "the program did not come up (" << Ended() << "); windows: " << Listed();
    if (c.message == Message::CallRange) {
        // The first start fills the List window before the sample is made (an empty range,
        // which says so): the calls of June 2027 (the last day included) are the list of a
        // second start, which opens the sample made as the database Preferences name.
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(60000)) << "the first start did not end";
        MIniFile ini("ORLOTVN.INI");
        ini.WriteString("ORLO Telvan", "Database", SettingsFilePath("orlotvn.db").c_str());
        ini.WriteString(SettingsFilePath("orlotvn.db").c_str(), "ListViewType", "4");
        ini.WriteString(SettingsFilePath("orlotvn.db").c_str(), "ListDateFrom", "6/1/2027");
        ini.WriteString(SettingsFilePath("orlotvn.db").c_str(), "ListDateThru", "6/30/2027");
        ASSERT_TRUE(StartSettled()) << "the program did not come up again (" << Ended() << "); windows: " << Listed();
    }
    ASSERT_FALSE(DatabaseClosed()) << "the sample's folder is not in use";
    const std::map<std::string, std::string> before = Stored("f2");
    ASSERT_FALSE(before.empty()) << "the contact table could not be read";

    // The message, and what the table is to hold once the program has ended: the edit saved,
    // or the other program's change kept.
    xcb_window_t message = 0;
    bool edited = false, changedElsewhere = false;
    switch (c.message) {
        case Message::EngineError:
            ASSERT_NO_FATAL_FAILURE(ToAContactsSalutation());
            desk.Type("qz");
            ASSERT_TRUE(holder.Hold(ContactTable())) << "the contact table could not be held";
            // Enter saves the edit.
            desk.Key("Return");
            message = MessageUp(90000);
            holder.Release();
            edited = true;
            break;
        case Message::ScriptMessage:
            ASSERT_NO_FATAL_FAILURE(ToAContactsSalutation());
            desk.Type("qz");
            EXPECT_EQ(Dde({"[NOSUCHCOMMAND(]"}), 1);
            message = MessageUp(30000);
            edited = true;
            break;
        case Message::ChangedElsewhere: {
            // The Record window has read the contact it shows once it remembers it (a fresh
            // start remembers none before); the Window menu then gives it the keyboard without
            // reading the contact again, which would meet the change quietly.
            const std::string section = SettingsFilePath("orlotvn.db");
            ASSERT_TRUE(WaitUntil([&] { return MIniFile("ORLOTVN.INI").GetLong(section.c_str(), "LastIndex", 0) != 0; }, 30000))
                << "the Record window shows no contact";
            // Another program changes every contact, the one shown among them, while the
            // Window menu is open (the program meets other programs' changes only between
            // commands); the first key of the edit then meets the change. The program also
            // meets such a change quietly once a second: where that came first (a busy machine
            // between the menu and the key), the edit the key began is saved with Enter and the
            // change made again.
            ASSERT_TRUE(desk.Activate(main));
            for (int attempt = 0; attempt < 8 && message == 0; ++attempt) {
                const int popups = desk.Popups();
                desk.Key("alt+w");
                ASSERT_TRUE(WaitUntil([&] { return desk.Popups() > popups; }, 10000)) << "the Window menu did not open";
                testsupport::TamperTable(ContactTable(), "UPDATE data SET f9 = 'Elsewhere', f17 = f17 + 1");
                desk.Key("2");
                ASSERT_TRUE(WaitUntil([&] { return desk.Popups() == popups; }, 10000)) << "the Window menu stayed open";
                desk.Type("q");
                message = MessageUp(10000);
                if (message == 0 && !Gone()) desk.Key("Return");
            }
            changedElsewhere = true;
            break;
        }
        case Message::CallRange: {
            // One contact in the range, and the List window shows it alone.
            const std::vector<double> calls = CallsOfJune2027();
            ASSERT_EQ(calls.size(), 1u) << "the sample's calls of June 2027 are not one contact's";
            ASSERT_EQ(ListLines(), "1\n") << "the List window does not show the call range";
            // Another program moves its next call to July, past the range (a time no other
            // contact has, so that the table's own order of next calls settles where it goes).
            testsupport::TamperTable(ContactTable(),
                                     "UPDATE data SET f16 = f16 + 30 * 86400 WHERE f1 = " + std::to_string(calls.front()));
            message = MessageUp(60000);
            break;
        }
        case Message::RolodexEmptied:
            ASSERT_EQ(ListLines(), "1\n") << "the List window does not show the page T with Tanaka";
            testsupport::TamperTable(ContactTable(), "DELETE FROM data WHERE f5 = 'Tanaka'");
            // The page empties as the refresh meets the change; the windows then take a
            // command that any message refuses.
            ASSERT_TRUE(WaitUntil([] { return ListLines() == "0\n"; }, 60000)) << "the page T did not empty";
            EXPECT_TRUE(WindowsFree()) << "something is up over the emptied page; windows: " << Listed();
            break;
    }
    ASSERT_FALSE(Gone()) << Ended();
    Record(std::string(c.name) + "-message");
    if (c.message != Message::RolodexEmptied) {
        ASSERT_NE(message, 0u) << "no message came; windows: " << Listed();
    }
    if (c.message == Message::CallRange) {
        // The refresh met the deletion once: one message, and the table as it was left.
        EXPECT_EQ(MessagesUp(), 1) << "windows: " << Listed();
        EXPECT_TRUE(CallsOfJune2027().empty());
    }

    int asked = 0;
    switch (c.end) {
        case MessageEnd::Signal: ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), c.signal), 0); break;
        case MessageEnd::WindowManagerClose:
            desk.Close(main);
            asked = EndAnsweringYes(60000);
            break;
        case MessageEnd::ScriptExit:
            EXPECT_EQ(Dde({"[EXIT(]"}), 0);
            asked = EndAnsweringYes(60000);
            break;
        case MessageEnd::CompanionRequest:
            EXPECT_EQ(CompanionRequest(), kCompanionBusy);
            ASSERT_FALSE(Gone()) << "the refused request ended the program (" << Ended() << ")";
            EXPECT_TRUE(Shown(message)) << "the message went; windows: " << Listed();
            program.terminate();
            break;
        case MessageEnd::WindowDestroyed: desk.Destroy(main); break;
    }
    if (!Gone() && !program.waitForFinished(60000)) {
        Record(std::string(c.name) + "-still-running");
        FAIL() << "the end did not end the program under the message; windows: " << Listed() << "\n" << xdesk::Desktop::Stacks(program);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_LE(asked, 1) << "the Record window's question came more than once";
    EXPECT_TRUE(DatabaseClosed()) << "the program ended without closing its database";
    if (edited) {
        EXPECT_TRUE(EditSaved(before)) << "the edit was lost";
    }
    if (changedElsewhere) {
        for (const auto& [last, city] : Stored("f9")) {
            EXPECT_EQ(city, "Elsewhere") << last << ": the end wrote over another program's change";
        }
    }
    if (c.message == Message::CallRange) {
        // The range found empty turned the list into all records, for the next start too.
        EXPECT_EQ(MIniFile("ORLOTVN.INI").GetLong(SettingsFilePath("orlotvn.db").c_str(), "ListViewType", 0), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, EndDuringMessageOnX,
    ::testing::Values(MessageCase{"SigtermOverEngineError", Message::EngineError, MessageEnd::Signal, SIGTERM},
                      MessageCase{"SigintOverEngineError", Message::EngineError, MessageEnd::Signal, SIGINT},
                      MessageCase{"SighupOverEngineError", Message::EngineError, MessageEnd::Signal, SIGHUP},
                      MessageCase{"WindowManagerCloseOverEngineError", Message::EngineError, MessageEnd::WindowManagerClose},
                      MessageCase{"ScriptExitOverEngineError", Message::EngineError, MessageEnd::ScriptExit},
                      MessageCase{"CompanionRequestOverEngineError", Message::EngineError, MessageEnd::CompanionRequest},
                      MessageCase{"WindowDestroyedOverEngineError", Message::EngineError, MessageEnd::WindowDestroyed},
                      MessageCase{"WindowManagerCloseOverScriptMessage", Message::ScriptMessage, MessageEnd::WindowManagerClose},
                      MessageCase{"WindowDestroyedOverScriptMessage", Message::ScriptMessage, MessageEnd::WindowDestroyed},
                      MessageCase{"SigtermOverChangedElsewhere", Message::ChangedElsewhere, MessageEnd::Signal, SIGTERM},
                      MessageCase{"WindowManagerCloseOverChangedElsewhere", Message::ChangedElsewhere, MessageEnd::WindowManagerClose},
                      MessageCase{"SigtermOverCallRange", Message::CallRange, MessageEnd::Signal, SIGTERM},
                      MessageCase{"SigintOverCallRange", Message::CallRange, MessageEnd::Signal, SIGINT},
                      MessageCase{"SighupOverCallRange", Message::CallRange, MessageEnd::Signal, SIGHUP},
                      MessageCase{"WindowManagerCloseOverCallRange", Message::CallRange, MessageEnd::WindowManagerClose},
                      MessageCase{"ScriptExitOverCallRange", Message::CallRange, MessageEnd::ScriptExit},
                      MessageCase{"CompanionRequestOverCallRange", Message::CallRange, MessageEnd::CompanionRequest},
                      MessageCase{"WindowDestroyedOverCallRange", Message::CallRange, MessageEnd::WindowDestroyed},
                      MessageCase{"SigtermAfterRolodexEmptied", Message::RolodexEmptied, MessageEnd::Signal, SIGTERM},
                      MessageCase{"SigintAfterRolodexEmptied", Message::RolodexEmptied, MessageEnd::Signal, SIGINT},
                      MessageCase{"SighupAfterRolodexEmptied", Message::RolodexEmptied, MessageEnd::Signal, SIGHUP},
                      MessageCase{"WindowManagerCloseAfterRolodexEmptied", Message::RolodexEmptied, MessageEnd::WindowManagerClose},
                      MessageCase{"ScriptExitAfterRolodexEmptied", Message::RolodexEmptied, MessageEnd::ScriptExit}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

}  // namespace program_end_on_x
