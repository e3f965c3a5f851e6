// Damaged phone databases opened by a script: the program (its windows, its engine, its message
// boxes and its DDE service on a private session bus, in this process) driven by the real
// command-line client. A table file whose descriptions the program cannot trust is refused with
// the damaged report and a negative answer; the message stays on the screen for the person while
// the script already has its answer, and the program goes on. Damaged rows open: contacts
// sharing a record number are each counted once, a wrong stored count is counted again, an id
// past the usable range is reported. A text a script sets longer than its field is stored in
// whole letters.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/ADatabaseUi.h"
#include "database/ADetailTables.h"
#include "database/ARecordTable.h"
#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "foundation/MIniFile.h"
#include "phonebook/AListCommands.h"
#include "phonebook/ui/AFindDialogs.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/AStepJobDialog.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "platform/ui/QtServices.h"
#include "resources/resource_ids.h"
#include "shell/ADocumentManager.h"
#include "shell/ui/ADdeBus.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/ATelvanApp.h"
#include "tests/support/DdeClient.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TamperTable.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ClientRun;

// The message boxes on the screen.
std::vector<QMessageBox*> MessageBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes.push_back(box);
    return boxes;
}

// The real command-line client; events run meanwhile so that this process serves it. A
// message box that holds the client's answer up is closed after a while, so that the fault
// fails the test instead of hanging it.
ClientRun RunClient(const QStringList& args) {
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        for (QMessageBox* box : MessageBoxes()) {
            ADD_FAILURE() << "the client waited for a message box: " << box->text().toStdString();
            box->reject();
        }
    });
    watchdog.start(10000);
    return testsupport::RunDdeClient(args, 30000);
}

void Tamper(const std::string& path, const std::string& sql) { testsupport::TamperTable(path, sql); }

class ProgramDdeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
        fs::remove(RegistryFilePath());
        fs::remove(SettingsFilePath("IDAPI.CFG"));
        fs::remove(SettingsFilePath("ORLOTVN.INI"));
        fs::create_directories(dir / "net");
        {
            ADBEngine engine;
            ASSERT_TRUE(engine.SetNetDir((dir / "net").c_str()));
        }
        MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "Splash560", true);
        InstallImportFieldTable();
    }

    // A database with the contacts Smith and Jones (or those named), made while the program
    // runs.
    std::string MakeDatabase(const std::string& name, const std::vector<const char*>& lastNames = {"Smith", "Jones"}) {
        const std::string path = (dir / name).string();
        ADatabaseUi* ui = SetDatabaseUi(nullptr);
        ADBFileSet files(path.c_str(), "Scripted");
        EXPECT_TRUE(files.Create());
        SetDatabaseUi(ui);
        ADatabase db(files);
        EXPECT_TRUE(db.Open());
        for (const char* last : lastNames) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName(last);
            EXPECT_TRUE(db.AddRecord(r));
        }
        return path;
    }

    // The program started with no database, serving scripts on the bus; it ends with the test.
    void StartProgram() {
        SetDocumentManager(&windows);
        app.emplace();
        ASSERT_TRUE(app->InitInstance({"-e"}));
        dde.emplace(*app);
        ASSERT_TRUE(dde->Start()) << "the DDE bus name is already owned on this bus";
    }

    void TearDown() override {
        if (app) app->ExitInstance();
        windows.CloseDocument();
        SetDocumentManager(nullptr);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    testsupport::TempDir dir{"orlotvn-dde-open"};
    // The program's own services: its message boxes are real ones.
    MQtServices services;
    APhonebookWindows windows;
    std::optional<ATelvanApp> app;
    std::optional<ADdeService> dde;
};

TEST_F(ProgramDdeTest, AScriptsOpenOfADamagedTableIsRefusedAndTheProgramGoesOn) {
    StartProgram();
    if (HasFatalFailure()) return;

    struct Case {
        const char* what;
        const char* sql;      // on the contact table
        int exitCode;         // of the client
        const char* answer;   // its output
        const char* message;  // in the one message box shown, or nullptr for none
    };
    const Case cases[] = {
        {"a 16-bit field turned into 4096 bytes of the file's choosing",
         "UPDATE _fields SET type = 9, units1 = 4096 WHERE num = 15; UPDATE data SET f15 = randomblob(4096)", 1, "",
         "The table file is damaged"},
        {"an unknown field type", "UPDATE _fields SET type = 99 WHERE num = 2", 1, "", "The table file is damaged"},
        {"a key field out of range", "UPDATE _indexes SET keys = '99' WHERE num = 0", 1, "",
         "The table file is damaged"},
        {"a key list of NULL", "UPDATE _indexes SET keys = NULL WHERE num = 0", 1, "", "The table file is damaged"},
        {"more fields than the engine supports",
         "INSERT INTO _fields SELECT num + 100, 'X' || num, 5, 0, 0, 0 FROM _fields; "
         "INSERT INTO _fields SELECT num + 200, 'Y' || num, 5, 0, 0, 0 FROM _fields",
         1, "", "The table file is damaged"},
        // Damaged rows are no reason to refuse: each contact is counted once, the walk ends.
        {"contacts stored twice under their numbers",
         "DROP INDEX x0; CREATE TEMP TABLE t AS SELECT * FROM data; UPDATE t SET rid = NULL; INSERT INTO data SELECT * FROM t",
         0, "4\n", nullptr},
        {"a stored row count of a thousand", "UPDATE _count SET n = 1000", 0, "2\n", nullptr},
        {"a contact id of 1e308", "UPDATE data SET f1 = 1e308 WHERE f1 = 2", 0, "2\n", "too large"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = MakeDatabase("Damaged" + std::to_string(++n) + ".db");
        DbiUseIdleTime();
        ADBFileSet files(path.c_str());
        Tamper(JoinPath(files.GetSubDirectory().View(), ARecordTable::kFileName), c.sql);
        const ClientRun run = RunClient({"[OPEN(" + QString::fromStdString(path) + ")]", "[GETCOUNT(ALL)]"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.answer);
        // The script has its answer while the person is still told, once.
        const std::vector<QMessageBox*> boxes = MessageBoxes();
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            const std::string text = boxes[0]->text().toStdString();
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            QPointer<QMessageBox> box = boxes[0];
            if (n == 1) uitest::SaveScreenshot(box, "dde_open_damaged_message");
            uitest::Click(box->button(QMessageBox::Ok));
            uitest::Pump();
            EXPECT_TRUE(box.isNull() || !box->isVisible());
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes[0]->text().toStdString();
        }
        if (c.exitCode != 0) {
            EXPECT_NE(windows.DocumentPath(), path);
        } else {
            EXPECT_EQ(windows.DocumentPath(), path);
        }
        ASSERT_NE(app->MainFrame(), nullptr);
    }
    // The program still serves a sound database.
    const std::string sound = MakeDatabase("Sound.db");
    const ClientRun run = RunClient({"[OPEN(" + QString::fromStdString(sound) + ")]", "[GETCOUNT(ALL)]"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "2\n");
}

// Damaged databases opened one after another by a script while the person answers the
// messages with Escape. The Record window shows the first contact of each a moment after the
// open; where that contact holds a part of a newer version, the program says so and waits for
// the person. A script's open that comes while that message is up is refused: the database
// the Record window is still reading stays open under it, and the open goes through once the
// message has been answered.
TEST_F(ProgramDdeTest, DamagedDatabasesOpenedOneAfterAnotherWhileTheirMessagesAreUp) {
    StartProgram();
    if (HasFatalFailure()) return;

    struct Step {
        const char* name;
        const char* sql;  // on the contact table; Jones is the first contact in name order
        int exitCode;     // of the client's open
        bool asks;        // the Record window's read of the first contact waits for the person
    };
    const Step steps[] = {
        {"Long.db", "UPDATE data SET f5 = replace(hex(zeroblob(500000)), '0', 'A') WHERE f5 = 'Jones'", 0, false},
        // A chunk of the address that this version does not know: "XTRA", one byte long.
        {"NewerAddress.db", "UPDATE data SET f8 = X'58545241010078' WHERE f5 = 'Jones'", 0, true},
        {"Refused.db", "UPDATE _fields SET type = 99 WHERE num = 2", 1, false},
        // The same in the notes.
        {"NewerNotes.db", "UPDATE data SET f19 = X'58545241010078' WHERE f5 = 'Jones'", 0, true},
        {"Sound.db", "", 0, false},
    };
    std::vector<std::string> paths;
    for (const Step& step : steps) {
        paths.push_back(MakeDatabase(step.name));
        DbiUseIdleTime();
        if (*step.sql) {
            ADBFileSet files(paths.back().c_str());
            Tamper(JoinPath(files.GetSubDirectory().View(), ARecordTable::kFileName), step.sql);
        }
    }
    auto escape = [](QMessageBox* box) {
        QPointer<QMessageBox> shown(box);
        uitest::Key(box, Qt::Key_Escape);
        uitest::Pump();
        EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << "Escape left the message";
    };

    // The message of a newer version's part, while it waits for the person: the script opens
    // the next database then, and the person answers with Escape.
    struct Meanwhile {
        int exitCode = -1;
        std::string openWhileUp;  // the database open while the message was up
    };
    std::vector<Meanwhile> meanwhile;
    size_t next = 0;  // the step whose database the script opens meanwhile
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QMessageBox* box : MessageBoxes()) {
            if (box->property("answered").toBool() || !box->text().contains("newer version")) continue;
            box->setProperty("answered", true);
            Meanwhile seen;
            seen.exitCode = RunClient({"[OPEN(" + QString::fromStdString(paths[next]) + ")]"}).exitCode;
            seen.openWhileUp = windows.DocumentPath();
            meanwhile.push_back(seen);
            escape(box);
        }
    });
    watcher.start(10);

    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        next = std::min(i + 1, paths.size() - 1);
        const size_t before = meanwhile.size();
        const ClientRun run = RunClient({"[OPEN(" + QString::fromStdString(paths[i]) + ")]"});
        EXPECT_EQ(run.exitCode, steps[i].exitCode) << run.err;
        // The Record window's show of the first contact follows the open.
        if (steps[i].asks) {
            uitest::WaitUntil([&] { return meanwhile.size() != before; });
            ASSERT_EQ(meanwhile.size(), before + 1) << "no message of a newer version's part";
            EXPECT_EQ(meanwhile.back().exitCode, 1) << "the open was not refused under the message";
            EXPECT_EQ(meanwhile.back().openWhileUp, paths[i]);
        } else {
            // The List window's wait for its caret over, and what it posted has come.
            EXPECT_TRUE(uitest::WaitUntil([&] { return !windows.ListPane() || !windows.ListPane()->SelectionTimer().isActive(); }));
            EXPECT_TRUE(uitest::Drain());
        }
        // What the script's open itself had to say stays up for the person, who closes it.
        for (QMessageBox* box : MessageBoxes()) escape(box);
        ASSERT_NE(app->MainFrame(), nullptr);
        if (steps[i].exitCode == 0) {
            EXPECT_EQ(windows.DocumentPath(), paths[i]);
            const ClientRun count = RunClient({"[GETCOUNT(ALL)]"});
            EXPECT_EQ(count.exitCode, 0) << count.err;
            EXPECT_EQ(count.out, "2\n");
        }
    }
    watcher.stop();
    EXPECT_EQ(meanwhile.size(), 2u);
}

// A text longer than its field, set by a script, is stored cut between letters as a reader sees
// them: क्षत्रज्ञ is three conjuncts of a consonant, its virama and a second consonant each, and a
// field of 29 characters keeps three such words (27 characters) and leaves the next conjunct out
// whole, never a consonant with a bare virama.
TEST_F(ProgramDdeTest, AScriptsSetKeepsEveryConjunctOfAFieldWhole) {
    StartProgram();
    if (HasFatalFailure()) return;
    const std::string path = MakeDatabase("Conjuncts.db", {});
    const QString word = QString::fromUtf8("\u0915\u094D\u0937\u0924\u094D\u0930\u091C\u094D\u091E");
    const QString five = word.repeated(5);
    ClientRun run = RunClient({"[OPEN(" + QString::fromStdString(path) + ")]", "[ADDNEW]", "[SET(Last," + five + ")]",
                               "[SET(First,x" + five + ")]", "[UPDATE(]"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    MRecord record;
    record.SetIgnoreRights(1);
    ASSERT_TRUE(db.GoFirst() && db.ReadRecord(record, db.GetCurrentId()));
    EXPECT_EQ(QString::fromUtf8(record.GetFirstName()), "x" + word.repeated(3));
    EXPECT_EQ(QString::fromUtf8(record.GetLastName()), word.repeated(3));
}

// Delete Selections runs over the rows the person selected: a script's Select All while its
// window works is refused, and the contacts that were not selected stay.
TEST_F(ProgramDdeTest, AScriptsSelectAllDoesNotWidenARunningDeleteSelections) {
    StartProgram();
    if (HasFatalFailure()) return;
    constexpr int kContacts = 60, kSelected = 30;
    const std::string path = MakeDatabase("Many.db");
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        for (int i = 2; i < kContacts; ++i) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName(("Member" + std::to_string(100 + i)).c_str());
            ASSERT_TRUE(db.AddRecord(r));
        }
    }
    ASSERT_TRUE(app->OpenDatabase(path, "", false));
    AListPane* list = windows.ListPane();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->View().GetListBox().GetRowCount(), kContacts);
    // The bottom half of the list.
    list->View().SelectRange(kContacts - kSelected + 1, kContacts, false);
    ASSERT_EQ(list->View().GetListBox().GetSelectedCount(), kSelected);

    // Each contact takes a while to delete, so that the script comes while the run goes on.
    ADatabase::theWriteStepHook = [](int) { ::usleep(2000); };
    MScriptedPrompt prompt;
    prompt.QueueAnswer(IDYES);
    int selectAll = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (selectAll != -1 || !qobject_cast<AStepJobDialog*>(QApplication::activeModalWidget())) return;
        selectAll = RunClient({"[SELECTALL(]"}).exitCode;
    });
    poll.start(0);
    app->MainFrame()->RunCommand(kCmdListDeleteSelections);
    poll.stop();
    ADatabase::theWriteStepHook = nullptr;

    EXPECT_EQ(selectAll, 1) << "the script's Select All was not refused";
    const ClientRun count = RunClient({"[GETCOUNT(ALL)]"});
    EXPECT_EQ(count.out, std::to_string(kContacts - kSelected) + "\n");
    EXPECT_EQ(list->View().GetListBox().GetRowCount(), kContacts - kSelected);
}

// The Find dialog stays open beside the List window and waits for nobody: a script's commands
// run while it is up, and it follows them. Its count of selected rows follows a script's Select
// All and Deselect All; a Find Next after a script stored a contact (the list filled again, its
// rows shifted) starts at the top of the list again instead of at the row where the last match
// used to be; a script's close takes the dialog with the database, as File > Close does, and a
// script's open of another database in the List window takes the dialog along to that one.
TEST_F(ProgramDdeTest, TheFindDialogBesideTheListFollowsAScriptsCommands) {
    StartProgram();
    if (HasFatalFailure()) return;
    const std::string path = MakeDatabase("Finds.db", {"Smith", "Jones", "Hanson", "Tanner", "Zander"});
    ASSERT_TRUE(app->OpenDatabase(path, "", false));
    MIniFile ini("ORLOTVN.INI");
    ini.WriteString("Find Dialog", "FindText", "an");
    ini.WriteString("Find Dialog", "FindField", "Last Name");
    ini.WriteInt("Find Dialog", "FindType", IDC_FIND_CURRENT);
    ini.WriteBool("Find Dialog", "FindKeepSelections", false);
    ini.WriteBool("Find Dialog", "FindCreateList", false);
    app->MainFrame()->RunCommand(kCmdListFind);
    QPointer<AListSearchDialog> find = windows.FindDialog();
    ASSERT_FALSE(find.isNull());
    ASSERT_TRUE(find->isVisible());
    auto count = [&] { return uitest::ControlAs<QLabel>(find, IDC_FIND_COUNT)->text().toStdString(); };
    // The last name of the List window's one selected row.
    auto selected = [&] {
        ADatabaseView& view = windows.ListPane()->View();
        ADatabaseListBox& list = view.GetListBox();
        if (list.GetSelectedCount() != 1) return std::to_string(list.GetSelectedCount()) + " selected";
        MRecord record;
        record.SetIgnoreRights(1);
        if (!view.GetListDatabase()->ReadMainFields(record, list.GetItemRecordId(list.GetSelectedRow(0))))
            return std::string("unreadable");
        return std::string(record.GetLastName());
    };

    for (const auto& [command, shown] : {std::pair{"[SELECTALL(]", "5 selected"}, std::pair{"[DESELECTALL(]", "0 selected"}}) {
        const ClientRun run = RunClient({command});
        EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
        uitest::Pump();
        EXPECT_EQ(count(), shown) << command;
    }

    uitest::Click(find, IDOK);
    EXPECT_EQ(selected(), "Hanson");
    // A contact that the search finds, stored before Hanson in the order.
    const ClientRun stored = RunClient({"[ADDNEW]", "[SET(Last,Banks)]", "[UPDATE(]"});
    EXPECT_EQ(stored.exitCode, 0) << stored.err;
    uitest::Pump();
    ASSERT_FALSE(find.isNull());
    uitest::Click(find, IDOK);
    EXPECT_EQ(selected(), "Banks");
    uitest::Click(find, IDOK);
    EXPECT_EQ(selected(), "Hanson");

    ClientRun run = RunClient({"[CLOSE(]"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    uitest::Pump();
    EXPECT_TRUE(find.isNull() || !find->isVisible()) << "the Find dialog stayed without its database";
    EXPECT_EQ(windows.FindDialog(), nullptr);
    run = RunClient({"[OPEN(" + QString::fromStdString(path) + ")]", "[GETCOUNT(ALL)]"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "6\n");

    // Opened again beside the List window, the dialog follows it to the database a script's
    // open puts there, and searches that one's list from its top.
    app->MainFrame()->RunCommand(kCmdListFind);
    find = windows.FindDialog();
    ASSERT_FALSE(find.isNull());
    uitest::Click(find, IDOK);
    EXPECT_EQ(selected(), "Banks");
    const std::string other = MakeDatabase("Other.db", {"Jones", "Swanson"});
    run = RunClient({"[OPEN(" + QString::fromStdString(other) + ")]", "[GETCOUNT(ALL)]"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "2\n");
    uitest::Pump();
    ASSERT_FALSE(find.isNull());
    ASSERT_TRUE(find->isVisible());
    uitest::Click(find, IDOK);
    EXPECT_EQ(selected(), "Swanson");
}

}  // namespace
