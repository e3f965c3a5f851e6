// The command-line DDE client against the running program: the real orlotvn (offscreen, its
// own settings directory, a private session bus) and the real orlotvn-dde over a real phone
// database: a database opened, records added field by field, changed, found, moved through,
// counted, read through layouts, deleted and closed; a second client refused while the first
// converses; a client killed in the middle of an edit, whose lock goes with it; a second start
// of the program handing its file to the first; and the exit.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ARecordTable.h"
#include "foundation/MIniFile.h"
#include "shell/ADdeBusNames.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct ClientRun {
    int exitCode = -1;
    std::string out, err;
};

class DdeClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "test_tools";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) app = new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
        // A settings directory with the network control directory chosen and no splash.
        fs::create_directories(dir / "net");
        LocateIniFiles();
        MakeDatabase(database);
        theIniFile.WriteBool("ORLO Telvan", "Splash560", true);
        StartProgram({"-e"});
    }

    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->terminate();
            if (!program->waitForFinished(10000)) program->kill();
            program->waitForFinished();
        }
    }

    // An empty phone database at `path`.
    void MakeDatabase(const std::string& path) {
        ADBEngine engine;
        ASSERT_TRUE(engine.SetNetDir((dir / "net").c_str()));
        theDBEngine = &engine;
        ASSERT_TRUE(engine.Start());
        ASSERT_TRUE(engine.OpenDatabase());
        ADBFileSet files(path.c_str(), "DDE test");
        ASSERT_TRUE(files.Create());
        theDBEngine = nullptr;
    }

    // Places the database under security with one assignment for this account: full access
    // but for the field rights given ({field-right number, level}).
    void SecureDatabase(const std::string& path, std::initializer_list<std::pair<int, uint8_t>> fields) {
        ADBEngine engine;
        ASSERT_TRUE(engine.SetNetDir((dir / "net").c_str()));
        theDBEngine = &engine;
        ASSERT_TRUE(engine.Start());
        ASSERT_TRUE(engine.OpenDatabase());
        AUserRights rights;
        dbtest::SecureForCurrentUser(path, fields, rights);
        engine.CloseDatabase();
        engine.Shutdown();
        theDBEngine = nullptr;
    }

    // Starts the program and waits until it serves the bus.
    void StartProgram(const QStringList& args) {
        program = std::make_unique<QProcess>();
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(Bin("orlotvn"), args);
        ASSERT_TRUE(program->waitForStarted());
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        ASSERT_NE(bus, nullptr);
        const QString name = QString::fromStdString(DdeBusName("ORLOTVN"));
        // The limit only catches a program that never comes up (a start takes seconds on a busy
        // machine).
        QElapsedTimer clock;
        clock.start();
        while (!bus->isServiceRegistered(name).value() && clock.elapsed() < 60000) {
            ASSERT_EQ(program->state(), QProcess::Running) << "the program ended early";
            QThread::msleep(20);
        }
        ASSERT_TRUE(bus->isServiceRegistered(name).value()) << "the program never served the bus";
    }

    static QString Bin(const char* name) {
        return QString::fromStdString((testsupport::BinDir() / name).string());
    }

    static ClientRun Client(const QStringList& args) {
        QProcess client;
        client.start(Bin("orlotvn-dde"), args);
        ClientRun run;
        if (!client.waitForFinished(20000)) {
            client.kill();
            client.waitForFinished();
            return run;
        }
        run.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -2;
        run.out = client.readAllStandardOutput().toStdString();
        run.err = client.readAllStandardError().toStdString();
        return run;
    }

    // One answer of a conversation of its own.
    static std::string Ask(const QStringList& before, const char* item) {
        QStringList args = before;
        args << "-r" << item;
        ClientRun run = Client(args);
        EXPECT_EQ(run.exitCode, 0) << item << ": " << run.err;
        if (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
        return run.out;
    }

    inline static QCoreApplication* app = nullptr;
    testsupport::TempDir dir{"orlotvn-dde"};
    std::string database = (dir / "Contacts.db").string();
    QString db = QString::fromStdString(database);
    std::unique_ptr<QProcess> program;
};

TEST_F(DdeClientTest, DrivesARealDatabaseThroughTheRunningProgram) {
    // Open, and add two records field by field.
    ClientRun run = Client({"[OPEN(" + db + ")]", "[ADDNEW]", "[SET(Last,Quinn)]", "[SET(First,Ann)]",
                      "[SET(City,\"Springfield, IL\")]", "[UPDATE(]", "[ADDNEW]", "[SET(Last,Baker)]",
                      "[UPDATE(]", "[GETCOUNT(ALL)]", "[GETDATABASENAME("});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "2\n" + database + "\n");

    // Update the first record of the list (Baker) and read it through a layout.
    run = Client({"[MOVEFIRST(]", "[EDIT(]", "[SET(Company,Acme)]", "[UPDATE(]",
                  "[FORMATLAYOUT([LAST], [COMPANY])]", "[MOVENEXT(]", "[FORMATLAYOUT([FIRST] [LAST] in [CITY])]",
                  "[GETCOUNT(]"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Baker, Acme\nAnn Quinn in Springfield, IL\n2\n");

    // Find makes a new list; the moves and counts see it; a move past its end is refused.
    run = Client({"[FIND(quinn,N,N,Last Name,D,N,Y)]", "[GETCOUNT(]", "[MOVEFIRST(]", "[FORMATLAYOUT([LAST])]",
                  "[GETCOUNT(ALL)]"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1\nQuinn\n2\n");
    run = Client({"[MOVEFIRST(]", "[MOVENEXT(]"});
    EXPECT_EQ(run.exitCode, 1);

    // The whole database again, by company one way and the other; moves over it.
    const std::string up = Ask({"[LISTVIEWALL(COMPANY)]", "[MOVEFIRST(]"}, "[FORMATLAYOUT([LAST])]");
    run = Client({"[LISTVIEWALL(COMPANY,D)]", "[GETCOUNT(]", "[MOVELAST(]", "[MOVEPREV(]", "[MOVE(1)]",
                  "[FORMATLAYOUT([LAST])]", "[MOVE(-1)]", "[FORMATLAYOUT([LAST])]"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "2\n" + up + "\n" + (up == "Baker" ? "Quinn" : "Baker") + "\n");
    EXPECT_TRUE(up == "Baker" || up == "Quinn") << up;
    const int phones = std::stoi(Ask({}, "[GETPHONECOUNT("));
    const int fields = std::stoi(Ask({}, "[GETFIELDCOUNT("));
    if (phones > 0) {
        EXPECT_FALSE(Ask({}, "[GETPHONETEXT(0)]").empty());
    }
    if (fields > 0) {
        EXPECT_FALSE(Ask({}, "[GETFIELDTEXT(0)]").empty());
    }
    run = Client({"[GETPHONETEXT(" + QString::number(phones) + ")]"});
    EXPECT_EQ(run.exitCode, 2);  // past the end: no answer

    // Delete, then close: no list view is left, so the name is empty.
    run = Client({"[LISTVIEWALL(NAME)]", "[MOVEFIRST(]", "[DELETE(]", "[GETCOUNT(ALL)]", "[CLOSE(]",
                  "[GETDATABASENAME("});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1\n\n");
    run = Client({"[GETCOUNT("});
    EXPECT_EQ(run.exitCode, 2);  // nothing open: no answer

    // The exit flag ends the program once the conversation is over.
    run = Client({"[EXIT("});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(program->waitForFinished(15000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

TEST_F(DdeClientTest, OneClientAtATimeAndADeadClientsLockIsReleased) {
    ASSERT_EQ(Client({"[OPEN(" + db + ")]", "[ADDNEW]", "[SET(Last,Quinn)]", "[UPDATE(]"}).exitCode, 0);

    // A client that stays: it edits the record and waits for more commands on its input.
    QProcess editor;
    editor.start(Bin("orlotvn-dde"), {});
    ASSERT_TRUE(editor.waitForStarted());
    editor.write("[MOVEFIRST(]\n[EDIT(]\n[GETVERSION\n");
    std::string answered;
    for (int i = 0; i < 200 && answered.find("551") == std::string::npos; ++i) {
        editor.waitForReadyRead(100);
        answered += editor.readAllStandardOutput().toStdString();
    }
    ASSERT_NE(answered.find("551"), std::string::npos) << editor.readAllStandardError().toStdString();

    // Another client is refused while the first converses.
    ClientRun run = Client({"[GETVERSION"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("another program is in a conversation"), std::string::npos) << run.err;

    // The editor dies without a word; the program ends its conversation and drops its lock.
    // The bus tells the program of the editor's going before it passes on any later call: once
    // the bus no longer knows the editor, the next client's calls come after that news.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_NE(bus, nullptr);
    QStringList editorNames;
    for (const QString& name : bus->registeredServiceNames().value())
        if (name.startsWith(':') && bus->servicePid(name).value() == static_cast<uint>(editor.processId()))
            editorNames << name;
    ASSERT_FALSE(editorNames.isEmpty()) << "the editor is not on the bus";
    editor.kill();
    editor.waitForFinished();
    auto editorOnTheBus = [&] {
        return std::any_of(editorNames.begin(), editorNames.end(),
                           [&](const QString& name) { return bus->isServiceRegistered(name).value(); });
    };
    QElapsedTimer gone;
    gone.start();
    while (editorOnTheBus() && gone.elapsed() < 20000) QThread::msleep(5);
    ASSERT_FALSE(editorOnTheBus()) << "the bus never let the editor go";
    run = Client({"[MOVEFIRST(]", "[EDIT(]", "[SET(Company,Acme)]", "[UPDATE(]", "[FORMATLAYOUT([COMPANY])]"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Acme\n");
}

TEST_F(DdeClientTest, ASecondStartHandsItsFileToTheRunningProgram) {
    EXPECT_EQ(Ask({}, "[GETDATABASENAME("), "");
    // A relative path: the running program has a working directory of its own.
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(dir.str()));
    second.start(Bin("orlotvn"), {"Contacts.db"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The program opens the file it was handed once it is free; until then it names none.
    std::string name;
    QElapsedTimer clock;
    clock.start();
    while ((name = Ask({}, "[GETDATABASENAME(")).empty() && clock.elapsed() < 20000) QThread::msleep(20);
    EXPECT_EQ(name, database);
    EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(DdeClientTest, TheCommandLineTopicIsServedBesideTheOwnOnes) {
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(15000));
    StartProgram({"-T", "My Work"});
    for (const char* topic : {"my work", "ORLOTVN", "dial"}) {
        ClientRun run = Client({"-t", topic, "[GETVERSION"});
        EXPECT_EQ(run.exitCode, 0) << topic << ": " << run.err;
        EXPECT_EQ(run.out, "551\n") << topic;
    }
    EXPECT_EQ(Client({"-t", "Other Work", "[GETVERSION"}).exitCode, 3);

    // The topic's object describes its interface to the bus's generic tools.
    const QDBusMessage introspect = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QString::fromStdString(DdeBusName("ORLOTVN")), QString::fromStdString(DdeObjectPath("My Work")),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    ASSERT_EQ(introspect.type(), QDBusMessage::ReplyMessage) << introspect.errorMessage().toStdString();
    const std::string xml = introspect.arguments().value(0).toString().toStdString();
    for (const char* part : {"<interface name=\"org.orlotvn.Dde\">", "<method name=\"Initiate\"/>",
                             "<method name=\"Execute\">", "<method name=\"Request\">", "<method name=\"Terminate\"/>"}) {
        EXPECT_NE(xml.find(part), std::string::npos) << part << " in " << xml;
    }
}

TEST_F(DdeClientTest, AnEditsBufferStaysWithTheDatabaseItWasReadFrom) {
    // Two databases whose first records share their id.
    const std::string other = (dir / "Other.db").string();
    const QString otherDb = QString::fromStdString(other);
    MakeDatabase(other);
    ASSERT_EQ(Client({"[OPEN(" + otherDb + ")]", "[ADDNEW]", "[SET(Last,Zed)]", "[UPDATE(]"}).exitCode, 0);
    ASSERT_EQ(Client({"[OPEN(" + db + ")]", "[ADDNEW]", "[SET(Last,Quinn)]", "[UPDATE(]"}).exitCode, 0);

    // An edit read in one database is dropped by the open of another: the update there is
    // refused and writes nothing into either.
    ClientRun run = Client({"[MOVEFIRST(]", "[EDIT(]", "[SET(Company,Acme)]", "[OPEN(" + otherDb + ")]",
                            "[UPDATE(]"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Ask({"[MOVEFIRST(]"}, "[FORMATLAYOUT([LAST]:[COMPANY])]"), "Zed:");
    // ... and its lock went with it: the first database's record can be edited again.
    run = Client({"[OPEN(" + db + ")]", "[MOVEFIRST(]", "[EDIT(]", "[UPDATE(]",
                  "[FORMATLAYOUT([LAST]:[COMPANY])]"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Quinn:\n");
    // Closing drops it as well.
    run = Client({"[MOVEFIRST(]", "[EDIT(]", "[CLOSE(]", "[OPEN(" + db + ")]", "[UPDATE(]"});
    EXPECT_EQ(run.exitCode, 1) << run.err;

    // While a client holds an edit, the shell's open (a second start of the program) is
    // refused and the database stays.
    QProcess editor;
    editor.start(Bin("orlotvn-dde"), {});
    ASSERT_TRUE(editor.waitForStarted());
    editor.write("[OPEN(" + db.toUtf8() + ")]\n[MOVEFIRST(]\n[EDIT(]\n[GETVERSION\n");
    std::string answered;
    for (int i = 0; i < 200 && answered.find("551") == std::string::npos; ++i) {
        editor.waitForReadyRead(100);
        answered += editor.readAllStandardOutput().toStdString();
    }
    ASSERT_NE(answered.find("551"), std::string::npos) << editor.readAllStandardError().toStdString();
    QProcess second;
    second.start(Bin("orlotvn"), {otherDb});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    editor.write("[GETDATABASENAME(\n[CANCEL(]\n");
    editor.closeWriteChannel();
    ASSERT_TRUE(editor.waitForFinished(20000))
        << answered << editor.readAllStandardOutput().toStdString() << editor.readAllStandardError().toStdString();
    answered += editor.readAllStandardOutput().toStdString();
    EXPECT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().toStdString();
    EXPECT_EQ(answered, "551\n" + database + "\n");
}

TEST_F(DdeClientTest, ADamagedDatabaseIsRefusedAtOnceAndTheProgramGoesOn) {
    // The contact table's 16-bit call count described as 4096 bytes of the file's choosing.
    const std::string damaged = (dir / "Damaged.db").string();
    MakeDatabase(damaged);
    {
        const ADBFileSet files(damaged.c_str());
        const std::string table = (fs::path(files.GetSubDirectory().GetText()) / ARecordTable::kFileName).string();
        sqlite3* s = nullptr;
        ASSERT_EQ(sqlite3_open(table.c_str(), &s), SQLITE_OK);
        // The text indexes name this collation; any order will do for changing the file.
        sqlite3_create_collation(s, "TVNOCASE", SQLITE_UTF8, nullptr,
                                 [](void*, int la, const void* a, int lb, const void* b) {
                                     const int n = std::memcmp(a, b, size_t(std::min(la, lb)));
                                     return n ? n : la - lb;
                                 });
        const int rc = sqlite3_exec(s, "UPDATE _fields SET type = 9, units1 = 4096 WHERE num = 15",
                                    nullptr, nullptr, nullptr);
        sqlite3_close(s);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    // The program shows its message on the screen, where nobody may be to close it: the
    // script has its negative answer meanwhile, twice over.
    for (int i = 0; i < 2; ++i) {
        const ClientRun run = Client({"[OPEN(" + QString::fromStdString(damaged) + ")]"});
        EXPECT_EQ(run.exitCode, 1) << "no answer while the message is up: " << run.err;
    }
    ASSERT_EQ(program->state(), QProcess::Running);
    const ClientRun run = Client({"[OPEN(" + db + ")]", "[ADDNEW]", "[SET(Last,Quinn)]", "[UPDATE(]",
                                  "[GETCOUNT(ALL)]", "[GETDATABASENAME("});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1\n" + database + "\n");
    // The messages still up go with the program when it is stopped.
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(15000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

// A user who may only read a field of a secured database does not change it through a script:
// the assignment is refused (a negative answer), the rest of the edit is stored, and the
// field keeps its stored value.
TEST_F(DdeClientTest, ScriptedEditsKeepTheFieldRightsOfASecuredDatabase) {
    ASSERT_EQ(Client({"[OPEN(" + db + ")]", "[ADDNEW]", "[SET(Last,Quinn)]", "[SET(Company,Acme)]", "[UPDATE(]",
                      "[CLOSE(]"})
                  .exitCode,
              0);
    // Security is switched on while the program is not running (it knows its user from its start).
    ASSERT_EQ(Client({"[EXIT("}).exitCode, 0);
    ASSERT_TRUE(program->waitForFinished(15000));
    ASSERT_NO_FATAL_FAILURE(SecureDatabase(database, {{kRightCompany, kFieldReadOnly}}));
    ASSERT_NO_FATAL_FAILURE(StartProgram({"-e"}));
    ClientRun run = Client({"-k", "[OPEN(" + db + ")]", "[MOVEFIRST(]", "[EDIT(]", "[SET(Company,Other)]",
                            "[SET(Last,Quinby)]", "[UPDATE(]", "[FORMATLAYOUT([LAST] [COMPANY])]"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "Quinby Acme\n") << run.err;
    // A new record cannot carry the field either.
    run = Client({"-k", "[ADDNEW]", "[SET(Last,Zed)]", "[SET(Company,Other)]", "[UPDATE(]", "[GETCOUNT(ALL)]",
                  "[FIND(Other,N,N,Company,D,N,Y)]"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "2\n");
}

// A scripted open of a path longer than any the system takes is refused at once, with no
// question, and the open database stays open.
TEST_F(DdeClientTest, AnOverlongPathIsRefusedAndTheOpenDatabaseStays) {
    ASSERT_EQ(Client({"[OPEN(" + db + ")]"}).exitCode, 0);
    // Too long for one argument of a command line: given on standard input.
    const std::string longPath = (dir / std::string(400 * 1024, 'x')).string() + ".db";
    QProcess client;
    client.start(Bin("orlotvn-dde"), {"--timeout", "10"});
    ASSERT_TRUE(client.waitForStarted());
    client.write(QByteArray::fromStdString("execute [OPEN(" + longPath + ")]\n"));
    client.closeWriteChannel();
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.exitCode(), 1) << client.readAllStandardError().toStdString();
    EXPECT_EQ(Ask({}, "[GETDATABASENAME("), database);
}

}  // namespace
