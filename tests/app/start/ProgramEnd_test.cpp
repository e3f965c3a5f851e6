// The end of the program while a long command runs in a nested event loop: the main window's
// close, File Exit and SIGTERM (through the program's own signal handling) during a category
// list and during a find. The command must finish first, stopping as if cancelled, and only
// then may the document and its windows go; the close then goes on by itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QElapsedTimer>
#include <cstring>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/ADatabaseUi.h"
#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MDil.h"
#include "phonebook/AListColumns.h"
#include "phonebook/AListCommands.h"
#include "phonebook/ARecordView.h"
#include "phonebook/ui/AFindDialogs.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/AStepJobDialog.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "platform/ui/QtServices.h"
#include "printing/AReportFormat.h"
#include "printing/RecordFieldText.h"
#include "resources/resource_ids.h"
#include "shell/ADocumentManager.h"
#include "shell/AStartup.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStopSignals.h"
#include "shell/ui/ATelvanApp.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/TamperTable.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCategories = 40;
constexpr int kFindContacts = 3000;

class ProgramEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FreshProgramSettings(dir / "net", false));
        InstallImportFieldTable();
        // A long command's window runs its steps in slices of time: each record written
        // takes a while here, so that the few records of these databases last many slices and
        // the end can be asked in the middle of a run, as on a large database.
        ADatabase::theWriteStepHook = [](int step) {
            if (step == 6) ::usleep(5000);
        };
    }
    void TearDown() override { ADatabase::theWriteStepHook = nullptr; }

    using Run = ProgramRun;

    // A database of `kCategories` categories with a contact in each, and `more` contacts in
    // none, opened in `run`.
    void OpenDatabaseWithCategories(Run& run, int more = 0) {
        const std::string path = (dir / ("Clubs" + std::to_string(++m_databases) + ".db")).string();
        MakeQuietDatabase(path, "Clubs", [more](ADBFileSet&, ADatabase& db) {
            for (int c = 0; c < kCategories; ++c) {
                const std::string category = "CLUB" + std::to_string(c);
                ASSERT_NE(db.AddCategory(category.c_str()), 0);
                AddContact(db, "Adams" + std::to_string(c), category.c_str());
            }
            // One transaction for the lot: the contacts are only the find's ground.
            if (more == 0) return;
            ASSERT_TRUE(db.BeginBulk());
            for (int c = 0; c < more; ++c) AddContact(db, "Baker" + std::to_string(c), nullptr);
            ASSERT_TRUE(db.EndBulk());
        });
        ASSERT_TRUE(run.app.OpenDatabase(path, "", false));
        ASSERT_EQ(run.windows.DocumentPath(), path);
    }

    static AListPane* List(Run& run) {
        QWidget* host = run.app.MainFrame()->ListPane();
        return host ? host->findChild<AListPane*>() : nullptr;
    }

    testsupport::TempDir dir{"orlotvn-end"};
    int m_databases = 0;
    MScriptedPrompt prompt;
    ProgramFieldTexts fieldTexts;
    ProgramDisplayName displayName;
};

// Waits (events flowing) until `done` holds or 10 s have passed.
bool WaitFor(const std::function<bool()>& done) { return uitest::WaitUntil(done, 10000); }

namespace {
// How many contacts of the open database are in `category`: what a stopped run wrote.
int ProgramEndCountInCategory(ADatabase& db, const char* category) {
    int count = 0;
    for (uint32_t at = 1; db.GoToPosition(at); ++at) {
        MRecord r;
        r.SetIgnoreRights(1);
        if (!db.ReadRecord(r, db.GetCurrentId())) {
            ADD_FAILURE() << "contact " << at << " could not be read";
            break;
        }
        count += r.FindCategory(category) >= 0 ? 1 : 0;
    }
    return count;
}

// Runs Assign Categories over the whole database with the category "tennis": the name is typed
// and OK clicked once its dialog is up, and `interrupt` is called once, when the run's progress
// shows a tenth of the records done. Whether it was called.
bool ProgramEndAssignTennisUntil(AMainFrame* frame, const std::function<void()>& interrupt) {
    bool called = false, started = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!started && modal && !qobject_cast<AStepJobDialog*>(modal)) {
            started = true;
            uitest::Type(uitest::Control(modal, IDC_ASSIGN_EDIT), "tennis");
            uitest::Click(modal, IDC_ASSIGN_ENTIRE);
            QTimer::singleShot(0, modal, [modal] { uitest::Click(modal, IDC_ASSIGN_OK); });
        } else if (!called && qobject_cast<AStepJobDialog*>(modal)) {
            auto* bar = uitest::ControlAs<MDil>(modal, IDC_DELSEL_PROGRESS);
            if (!bar || bar->Percent() < 10) return;
            called = true;
            interrupt();
        }
    });
    poll.start(0);
    frame->RunCommand(kCmdListAssignCategories);
    poll.stop();
    return called;
}
}  // namespace

// The end asked during a long command, or while the List window's right-button menu is up,
// waits until it has returned: the windows never go under it.
TEST_F(ProgramEndTest, AnEndAskedDuringALongCommandOrAMenuWaitsForItThenGoesOn) {
    enum class How { WindowClose, FileExit, Signal };
    enum class Command { CategoryList, Find, AssignCategories, ListMenu };
    struct Case {
        const char* what;
        How how;
        Command command;
    };
    const Case cases[] = {
        {"the main window closed during the category list", How::WindowClose, Command::CategoryList},
        {"File Exit during the category list", How::FileExit, Command::CategoryList},
        {"SIGTERM during the category list", How::Signal, Command::CategoryList},
        {"SIGTERM during a find", How::Signal, Command::Find},
        {"the main window closed during a find", How::WindowClose, Command::Find},
        {"SIGTERM during Assign Categories", How::Signal, Command::AssignCategories},
        {"the main window closed during Assign Categories", How::WindowClose, Command::AssignCategories},
        {"the main window closed under the List window's menu", How::WindowClose, Command::ListMenu},
        {"SIGTERM under the List window's menu", How::Signal, Command::ListMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run run;
        ASSERT_TRUE(run.app.InitInstance({"-e"}));
        // A find reads a run of contacts in one slice of its window's work: enough of them
        // that it lasts many slices.
        const int more = c.command == Command::Find ? kFindContacts : 0;
        OpenDatabaseWithCategories(run, more);
        if (HasFatalFailure()) return;
        AMainFrame* frame = run.app.MainFrame();
        AStopSignals stopSignals;
        ASSERT_TRUE(stopSignals.IsInstalled());
        stopSignals.SetFrame(frame);
        AListPane* list = List(run);
        ASSERT_NE(list, nullptr);

        bool commandReturned = false, closing = false, closedUnderTheCommand = false;
        QObject::connect(frame, &AMainFrame::frameClosing, [&] {
            closing = true;
            closedUnderTheCommand = !commandReturned;
        });
        auto askToEnd = [&] {
            switch (c.how) {
                case How::WindowClose: frame->close(); break;
                case How::FileExit: frame->RunCommand(ID_APP_EXIT); break;
                case How::Signal: std::raise(SIGTERM); break;
            }
        };

        if (c.command == Command::CategoryList) {
            // The end is asked as soon as the list lets events through.
            QTimer::singleShot(0, frame, askToEnd);
            ASSERT_TRUE(frame->RunCommand(kCmdViewAllCategories));
            commandReturned = true;
            // It stopped early: far fewer than one group per category.
            EXPECT_LT(list->View().GetListBox().GetRowCount(), kCategories);
        } else if (c.command == Command::AssignCategories) {
            // The end is asked once some records are done.
            const bool asked = ProgramEndAssignTennisUntil(frame, [&] { askToEnd(); });
            commandReturned = true;
            EXPECT_TRUE(asked);
            // Stopped as if cancelled, with what it wrote committed: no group is left open, and
            // not every contact got the category.
            ADatabase* db = list->View().GetListDatabase();
            ASSERT_NE(db, nullptr);
            EXPECT_FALSE(db->InBulk());
            const int tennis = ProgramEndCountInCategory(*db, "TENNIS");
            EXPECT_GT(tennis, 0);
            EXPECT_LT(tennis, kCategories);
        } else if (c.command == Command::ListMenu) {
            // The end is asked once the menu is up; the menu is closed by it.
            bool asked = false;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (asked || !qobject_cast<QMenu*>(QApplication::activePopupWidget())) return;
                asked = true;
                askToEnd();
            });
            poll.start(0);
            QWidget* rows = list->viewport();
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), rows->mapToGlobal(QPoint(20, 20)));
            QApplication::sendEvent(rows, &click);
            commandReturned = true;
            poll.stop();
            EXPECT_TRUE(asked);
        } else {
            ASSERT_TRUE(frame->RunCommand(kCmdListFind));
            AListSearchDialog* find = run.windows.FindDialog();
            ASSERT_NE(find, nullptr);
            uitest::Type(uitest::Control(find, IDC_FIND_TEXT), "a");
            // The end is asked once the find's worker dialog is up.
            bool asked = false;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!asked && qobject_cast<AStepJobDialog*>(QApplication::activeModalWidget())) {
                    asked = true;
                    askToEnd();
                }
            });
            poll.start(0);
            uitest::Click(find, IDC_FIND_ALL);
            commandReturned = true;
            poll.stop();
            EXPECT_TRUE(asked);
            // Cancelled: the contacts it would have found (every one has an "a") are not all
            // selected.
            EXPECT_LT(list->View().GetListBox().GetSelectedCount(), kCategories + more);
        }
        // Nothing went while the command ran; the database is still open.
        EXPECT_FALSE(closing);
        EXPECT_FALSE(run.windows.DocumentPath().empty());
        // The close comes again by itself once the command has returned.
        EXPECT_TRUE(WaitFor([&] { return closing; }));
        EXPECT_FALSE(closedUnderTheCommand);
        EXPECT_TRUE(run.windows.DocumentPath().empty());
        EXPECT_FALSE(ProgramEndRequested());
        EXPECT_EQ(MLongCommand::Running(), 0);
    }
    // Nothing was asked while the program ended.
    for (const auto& t : prompt.Texts()) ADD_FAILURE() << t;
}

// A database whose contact table another program turned into an endless view: opening it gave
// the engine a statement that never ended, and SIGTERM, which waits for the event loop, went
// unanswered. The open now refuses the table as damaged and the program ends on the signal.
TEST_F(ProgramEndTest, AnEndlessTableFileNeitherHangsTheOpenNorTheAnswerToSigterm) {
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-e"}));
    const std::string path = (dir / "Foreign.db").string();
    MakeQuietDatabase(path, "Foreign", [](ADBFileSet&, ADatabase& db) { AddContact(db, "Adams"); });
    DbiUseIdleTime();
    ADBFileSet files(path.c_str());
    const std::string contacts = files.GetContactsPath().ToStdString();
    // The view keeps the table's own columns, so the file still looks like one of ours.
    testsupport::TamperTable(contacts, "ALTER TABLE data RENAME TO kept; CREATE VIEW data AS WITH RECURSIVE "
                                       "r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT kept.* FROM r, kept");

    AMainFrame* frame = run.app.MainFrame();
    AStopSignals stopSignals;
    ASSERT_TRUE(stopSignals.IsInstalled());
    stopSignals.SetFrame(frame);
    bool closing = false;
    QObject::connect(frame, &AMainFrame::frameClosing, [&] { closing = true; });
    // The signal comes while the open runs; a watchdog ends the test program rather than let a
    // never-ending open hang it.
    std::raise(SIGTERM);
    ::alarm(120);
    EXPECT_FALSE(run.app.OpenDatabase(path, "", false));
    ::alarm(0);
    EXPECT_TRUE(WaitFor([&] { return closing; }));
}

// The window manager's Close button on the main window while Assign Categories runs: Qt gives a
// window under a modal dialog no close event, yet the close must stop the run as cancelled and
// end the program, as File Exit does. The program runs on an X display of its own (a second run
// of this test program), and the delete message goes to its main window as a window manager
// sends it.
TEST_F(ProgramEndTest, TheWindowManagersCloseDuringARunStopsItAsCancelledAndEndsTheProgram) {
    xtest::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    const pid_t child = testsupport::StartChildTest("ProgramEndOnX.DISABLED_WmCloseDuringAssignCategories",
                                                    {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.Display()});
    ASSERT_GT(child, 0);
    const int status = testsupport::WaitChild(child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Sends the window manager's delete message (WM_PROTOCOLS, WM_DELETE_WINDOW) to `window`
// through a connection of its own, as the window manager would.
bool ProgramEndSendWmDelete(uint32_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) return false;
    auto intern = [c](const char* name) { return xtest::InternAtom(c, name); };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = intern("WM_PROTOCOLS");
    event.data.data32[0] = intern("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // A round trip before the connection closes: the server has then handled the send, which
    // a server that sees the connection end first may otherwise drop.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const bool sent = !xcb_connection_has_error(c) && event.type != 0 && event.data.data32[0] != 0;
    xcb_disconnect(c);
    return sent;
}

using ProgramEndOnX = ProgramEndTest;

TEST_F(ProgramEndOnX, DISABLED_WmCloseDuringAssignCategories) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-e"}));
    OpenDatabaseWithCategories(run);
    if (HasFatalFailure()) return;
    AMainFrame* frame = run.app.MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->show();
    ASSERT_TRUE(WaitFor([&] { return frame->windowHandle() && frame->windowHandle()->isExposed(); }));
    AListPane* list = List(run);
    ASSERT_NE(list, nullptr);
    bool commandReturned = false, closing = false, closedUnderTheCommand = false;
    QObject::connect(frame, &AMainFrame::frameClosing, [&] {
        closing = true;
        closedUnderTheCommand = !commandReturned;
    });

    bool sent = false;
    ProgramEndAssignTennisUntil(frame, [&] {
        // The main window is blocked by the run's dialog now.
        sent = ProgramEndSendWmDelete(static_cast<uint32_t>(frame->winId()));
        EXPECT_TRUE(sent);
    });
    commandReturned = true;
    ASSERT_TRUE(sent);
    // Stopped as if cancelled, with what it wrote committed.
    ADatabase* db = list->View().GetListDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->InBulk());
    const int tennis = ProgramEndCountInCategory(*db, "TENNIS");
    EXPECT_GT(tennis, 0);
    EXPECT_LT(tennis, kCategories);
    // The close goes on by itself once the run has returned, and nothing is left waiting.
    EXPECT_FALSE(run.windows.DocumentPath().empty());
    EXPECT_TRUE(WaitFor([&] { return closing; }));
    EXPECT_FALSE(closedUnderTheCommand);
    EXPECT_TRUE(run.windows.DocumentPath().empty());
    EXPECT_FALSE(ProgramEndRequested());
    EXPECT_EQ(MLongCommand::Running(), 0);
    for (const auto& t : prompt.Texts()) ADD_FAILURE() << t;
}

}  // namespace
