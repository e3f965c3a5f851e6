// The DDE server on the session bus: the real command-line client against a server in this
// process, an in-process second connection as the other client, a command whose dialog is up
// while further calls are served, a client that leaves the bus in the middle of an edit, and
// on a bus that other accounts may use, a client of another account.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "platform/Services.h"
#include "platform/ui/QtServices.h"
#include "shell/ADdeBusNames.h"
#include "shell/ui/ADdeBus.h"
#include "tests/support/DdeClient.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"

namespace {

// A List view of `entries` records whose lock and deletions are recorded.
class ListDouble : public ADdeListView, public ADdeDocument {
public:
    ADdeDocument* GetDocument() override { return this; }
    void OnFileClose() override {}
    void OnFileOpen() override {}
    MString GetDatabasePath() override { return MString("/data/Contacts.db"); }
    bool IsReadOnly() override { return false; }
    void SetIndexListView(int, bool) override {}
    void SetCategoryListView(int, const MStringArray&) override {}
    bool UpdateRecord(MRecord& record, bool) override {
        updated.push_back(record.GetLastName());
        return true;
    }
    bool InsertRecord(MRecord& record, bool) override {
        inserted.push_back(record.GetLastName());
        return true;
    }
    bool ReadAndLockRecord(MRecord& record, int index) override {
        if (locked >= 0) return false;
        record.SetLastName(("Name" + std::to_string(index)).c_str());
        locked = index;
        return true;
    }
    void UnlockRecord() override { locked = -1; }
    bool DeleteRecordAt(int) override { return false; }
    int GetItemCount(bool) override { return entries; }
    int GetSelectedCount() override { return 0; }
    void SetAllSelected(bool) override {}
    int FindNextRecordPosition(int position, bool) override { return position < entries ? position + 1 : 0; }
    int FindPreviousRecordPosition(int position, bool) override { return position > 1 ? position - 1 : 0; }
    void UpdateStatusText() override {}
    bool RunFind(const AFindSpec&, ADBOrderList&) override { return false; }
    void SortResultList(ADBOrderList&, bool) override {}
    void ShowResultList(const ADBOrderList&) override {}
    void GetCategoryNames(MStringArray& names) override { names.SetSize(0); }
    void GetFieldTypeNames(MStringArray& names) override { names.SetSize(0); }
    void GetPhoneTypeNames(MStringArray& names) override { names.SetSize(0); }
    void GetPasteLayoutNames(MStringArray& names) override { names.SetSize(0); }
    bool LoadPasteLayout(const char*, MString&) override { return false; }
    bool FormatRecordWithNamedLayout(int, const char*, MString&) override { return false; }
    bool FormatRecordWithLayout(int, MString&) override { return false; }
    bool PickRecords(const char*) override { return false; }
    int GetDatabaseRecordCount() override { return entries; }

    int entries = 3;
    int locked = -1;
    std::vector<std::string> inserted, updated;
};

// The frame: its Dial dialog is a real modal dialog that stays up until `whileDialling` is
// done with it.
class FrameDouble : public ADdeFrame {
public:
    explicit FrameDouble(ADdeListView* v) : view(v) {}
    ADdeListView* GetListView() override { return view; }
    void SetStatusText(const char*) override {}
    bool DialNumber(const char*) override {
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [this, &dialog] { whileDialling(dialog); });
        dialog.exec();
        return true;
    }
    bool DialSelection() override { return false; }
    void HangUp() override { ++hangUps; }
    bool OpenDatabase(const char*) override { return false; }
    void OnFileOpen() override {}
    void PostMessageBox(const char*) override {}
    bool CloseFrame() override { return true; }

    ADdeListView* view;
    std::function<void(QDialog&)> whileDialling = [](QDialog& d) { d.accept(); };
    int hangUps = 0;
};

using testsupport::ClientRun;
using testsupport::RunDdeClient;

class DdeBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallImportFieldTable();
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the private session bus is not reachable";
        ASSERT_TRUE(bus.Start(QDBusConnection::sessionBus()))
            << "the DDE bus name is already owned on this bus";
        bus.openFile = [this](const std::string& path) {
            opened.push_back(path);
            return true;
        };
    }
    void TearDown() override {
        bus.Stop();
        for (const QString& name : otherConnections) QDBusConnection::disconnectFromBus(name);
    }

    // A second connection to the bus: a client of its own in this process.
    QDBusConnection Connect(const QString& name) {
        otherConnections.push_back(name);
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }

    // A call that waits without blocking the server in this process.
    static QDBusMessage Call(QDBusConnection& c, const char* method, const QList<QVariant>& args = {},
                             const char* topic = "ORLOTVN") {
        QDBusPendingCallWatcher watcher(Send(c, method, args, topic));
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished()) loop.exec();
        return watcher.reply();
    }
    static QDBusPendingCall Send(QDBusConnection& c, const char* method, const QList<QVariant>& args = {},
                                 const char* topic = "ORLOTVN") {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QString::fromStdString(DdeBusName("ORLOTVN")), QString::fromStdString(DdeObjectPath(topic)),
            QLatin1String(kDdeInterface), QLatin1String(method));
        m.setArguments(args);
        return c.asyncCall(m);
    }

    ListDouble view;
    FrameDouble frame{&view};
    ADdeServer server{frame};
    ADdeBus bus{server};
    std::vector<std::string> opened;
    std::vector<QString> otherConnections;
};

TEST_F(DdeBusTest, ClientHoldsOneConversationAndReportsHowItWent) {
    // Arguments: executes and requests told apart by their keywords, answers one per line.
    ClientRun run = RunDdeClient({"[MOVEFIRST(]", "[GETCOUNT(]", "-r", "[GETVERSION", "[EDIT(]",
                               "[GETDATABASENAME("});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "3\n551\n/data/Contacts.db\n");
    // The client's terminate ended the conversation: the lock its edit took is released.
    EXPECT_FALSE(server.HasConversation());
    EXPECT_EQ(view.locked, -1);

    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        // A negative acknowledgement stops the sequence (the request after it never runs).
        {{"[MOVEPREV(]", "[GETVERSION"}, 1, "negative acknowledgement: [MOVEPREV(]"},
        // Keep going: the failure still decides the exit status.
        {{"-k", "[MOVEPREV(]", "[GETVERSION"}, 1, "negative acknowledgement"},
        // A request without data.
        {{"[GETCATEGORYTEXT(0)]"}, 2, "no answer: [GETCATEGORYTEXT(0)]"},
        // A topic the server does not serve.
        {{"-t", "NOSUCH", "[GETVERSION"}, 3, "no such topic"},
        // A service nobody serves.
        {{"-s", "NOBODY", "[GETVERSION"}, 3, "no server"},
        // Wrong usage.
        {{"--bogus"}, 64, "unknown option"},
    };
    for (const Case& c : cases) {
        run = RunDdeClient(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(server.HasConversation());
    }
    run = RunDdeClient({"[GETVERSION"});
    EXPECT_EQ(run.out, "551\n");  // the refused ones left nothing behind
}

TEST_F(DdeBusTest, CommandsComeFromStandardInputToo) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start(QString::fromStdString((testsupport::BinDir() / "orlotvn-dde").string()), {});
    process.write("# a script\n[ADDNEW]\n\nexecute [SET(Last,\"Smith, Jr\")]\n[UPDATE(]\n"
                  "request [GETVERSION\n");
    process.closeWriteChannel();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), "551\n");
    EXPECT_EQ(view.inserted, std::vector<std::string>{"Smith, Jr"});
}

TEST_F(DdeBusTest, SecondClientIsBusyAndALeavingClientLosesItsLock) {
    ClientRun run;
    {
        // The connection lives in this block only, so disconnecting it really closes it.
        QDBusConnection first = Connect(QStringLiteral("first"));
        ASSERT_TRUE(first.isConnected());
        ASSERT_EQ(Call(first, "Initiate").type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(Call(first, "Execute", {QStringLiteral("[MOVENEXT(]")}).arguments().value(0).toBool());
        ASSERT_TRUE(Call(first, "Execute", {QStringLiteral("[EDIT(]")}).arguments().value(0).toBool());
        EXPECT_EQ(view.locked, 0);

        // Another program is refused while the first converses, whatever it asks.
        run = RunDdeClient({"[GETVERSION"});
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_NE(run.err.find("another program is in a conversation"), std::string::npos) << run.err;
        QDBusConnection second = Connect(QStringLiteral("second"));
        const QDBusMessage stranger = Call(second, "Request", {QStringLiteral("[GETVERSION")});
        EXPECT_EQ(stranger.errorName().toStdString(), kDdeErrorBusy);
        const QDBusMessage strangerEnds = Call(second, "Terminate");
        EXPECT_EQ(strangerEnds.errorName().toStdString(), kDdeErrorBusy);
        EXPECT_TRUE(server.HasConversation());
        EXPECT_EQ(server.GetClient(), first.baseService().toStdString());
    }
    // The first client leaves the bus without a terminate: its lock and buffer go.
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    for (int i = 0; i < 200 && server.HasConversation(); ++i) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_FALSE(server.HasConversation());
    EXPECT_EQ(view.locked, -1);
    EXPECT_EQ(server.GetRecordBuffer(), nullptr);
    run = RunDdeClient({"[GETVERSION"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(DdeBusTest, ReplyWaitsForTheCommandsDialogWhileOtherCallsAreServed) {
    QDBusConnection client = Connect(QStringLiteral("dialler"));
    ASSERT_EQ(Call(client, "Initiate").type(), QDBusMessage::ReplyMessage);
    std::vector<std::string> events;
    // Sent now, served once this test's event loop runs.
    QDBusPendingCall dial = Send(client, "Execute", {QStringLiteral("[DIAL(555-0100)]")});
    frame.whileDialling = [&](QDialog& dialog) {
        events.push_back("dialog up");
        // The dial's reply has not left; a request and a hang-up are answered meanwhile, and
        // a command that would change the list under the dialog is refused.
        EXPECT_FALSE(dial.isFinished());
        const QDBusMessage version = Call(client, "Request", {QStringLiteral("[GETVERSION")});
        events.push_back("request " + version.arguments().value(1).toString().toStdString());
        const QDBusMessage hangUp = Call(client, "Execute", {QStringLiteral("[HANGUP(]")});
        events.push_back(std::string("hang-up ") + (hangUp.arguments().value(0).toBool() ? "+" : "-"));
        const QDBusMessage move = Call(client, "Execute", {QStringLiteral("[MOVENEXT(]")});
        events.push_back(std::string("move ") + (move.arguments().value(0).toBool() ? "+" : "-"));
        EXPECT_FALSE(dial.isFinished());
        dialog.accept();
    };
    QDBusPendingCallWatcher watcher(dial);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        events.push_back("dial answered");
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(events, (std::vector<std::string>{"dialog up", "request 551", "hang-up +", "move -",
                                                "dial answered"}));
    EXPECT_TRUE(watcher.reply().arguments().value(0).toBool());
    EXPECT_EQ(frame.hangUps, 1);
    EXPECT_EQ(server.GetPosition(), 0);
}

TEST_F(DdeBusTest, ShellTopicOpensFilesWithoutAConversation) {
    QDBusConnection shell = Connect(QStringLiteral("shell"));
    const QString open = QString::fromStdString(DdeShellOpenCommand("/home/me/a \"b\".db"));
    QDBusMessage reply = Call(shell, "Execute", {open}, "system");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(reply.arguments().value(0).toBool());
    // The open runs right after the answer.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(opened, std::vector<std::string>{"/home/me/a \"b\".db"});
    EXPECT_FALSE(server.HasConversation());

    // Printing, malformed commands and an open under a dialog are refused.
    for (const char* text : {"[print(\"/a.db\")]", "[open(/a.db)]", "open"}) {
        reply = Call(shell, "Execute", {QString::fromUtf8(text)}, "SYSTEM");
        EXPECT_FALSE(reply.arguments().value(0).toBool()) << text;
    }
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        const QDBusMessage r = Call(shell, "Execute", {open}, "SYSTEM");
        EXPECT_FALSE(r.arguments().value(0).toBool());
        dialog.accept();
    });
    dialog.exec();
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(opened.size(), 1u);
}

// A bus that other accounts may use (a system-wide or shared bus): the real client run as
// another account is refused whatever it asks, on a conversation's topic or the shell's, and
// nothing is done for it; the same commands from this program's own account on the same bus
// are served.
TEST(DdeSharedBusTest, ClientsOfAnotherAccountAreRefusedAndChangeNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "running a client as another account (uid 65534) needs root";
    InstallImportFieldTable();
    testsupport::SharedBus shared;
    std::string error;
    const std::string address = shared.Start(error);
    ASSERT_FALSE(address.empty()) << "no shared bus: " << error;
    const QString connectionName = QStringLiteral("shared");
    // The connection is closed however the test ends.
    struct Disconnect {
        QString name;
        ~Disconnect() { QDBusConnection::disconnectFromBus(name); }
    } disconnect{connectionName};
    ListDouble view;
    FrameDouble frame{&view};
    ADdeServer server{frame};
    std::vector<std::string> opened;
    {
        ADdeBus bus{server};
        bus.openFile = [&](const std::string& path) {
            opened.push_back(path);
            return true;
        };
        QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address), connectionName);
        ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        ASSERT_TRUE(bus.Start(connection));

        const testsupport::ClientAccount stranger{65534, address};
        const QStringList edit{"[MOVEFIRST(]", "[EDIT(]", "[SET(LAST,X)]", "[UPDATE(]"};
        for (const QStringList& args : {edit, QStringList{"[ADDNEW]", "[SET(LAST,Y)]", "[UPDATE(]"},
                                        QStringList{"-t", "SYSTEM", "[open(\"/tmp/other.db\")]"},
                                        QStringList{"[GETDATABASENAME("}}) {
            const testsupport::ClientRun run = RunDdeClient(args, 20000, &stranger);
            EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString() << ": " << run.err;
            EXPECT_NE(run.err.find("serves its own account only"), std::string::npos) << run.err;
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
        // Give a refused shell open the moment it would have run in.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_FALSE(server.HasConversation());
        EXPECT_EQ(view.locked, -1);
        EXPECT_TRUE(view.updated.empty());
        EXPECT_TRUE(view.inserted.empty());
        EXPECT_TRUE(opened.empty());

        // The program's own account on the same bus.
        const testsupport::ClientAccount own{geteuid(), address};
        const testsupport::ClientRun run = RunDdeClient(edit, 20000, &own);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(view.updated, std::vector<std::string>{"X"});
        bus.Stop();
    }
}

// The windows count as busy for everything a script's command could come in under, whether it
// runs an event loop of its own or not: a menu shown without one, a field's own right-button
// menu, a dialog shown modal without one. A message that only informs, shown while a script
// waited, holds nothing up, and neither does a dialog beside the windows.
TEST(WindowsAreBusy, EveryModalWindowAndPopupCountsButAMessageThatOnlyInforms) {
    MQtServices services;
    QWidget window;
    window.resize(300, 200);
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::processEvents();
    ASSERT_FALSE(WindowsAreBusy());
    struct Case {
        const char* what;
        std::function<QPointer<QWidget>()> show;
        bool busy;
    };
    const Case cases[] = {
        {"a menu shown without a loop of its own",
         [&] {
             auto* menu = new QMenu(&window);
             menu->addAction(QStringLiteral("Item"));
             menu->popup(window.mapToGlobal(QPoint(10, 10)));
             return QPointer<QWidget>(menu);
         },
         true},
        {"a field's own right-button menu",
         [&] {
             QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(field, &event);
             return QPointer<QWidget>(QApplication::activePopupWidget());
         },
         true},
        {"a dialog shown modal without a loop of its own",
         [&] {
             auto* dialog = new QDialog(&window);
             dialog->open();
             return QPointer<QWidget>(dialog);
         },
         true},
        {"a dialog beside the windows",
         [&] {
             auto* dialog = new QDialog(&window);
             dialog->show();
             return QPointer<QWidget>(dialog);
         },
         false},
        {"a message that only informs, shown while a script waited",
         [&] {
             MScriptCommand scripted;
             EXPECT_EQ(ShowPrompt("Done.", MB_OK), IDOK);
             return QPointer<QWidget>(QApplication::activeModalWidget());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> shown = c.show();
        QApplication::processEvents();
        ASSERT_TRUE(shown && shown->isVisible());
        EXPECT_EQ(WindowsAreBusy(), c.busy);
        shown->close();
        QApplication::processEvents();
        EXPECT_FALSE(WindowsAreBusy());
        delete shown.data();
    }
}

}  // namespace
