// The program's start on its real windows and engine: the first start asks for the network
// directory with a proposal that one OK accepts, the main window comes up without a database,
// and a second start asks nothing. The main window is photographed for review.
#include "shell/ui/ATelvanApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QLabel>
#include <QMessageBox>
#include <QDBusPendingReply>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "database/ADBEngine.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "database/ReportBdeError.h"
#include "foundation/ui/MMessageDialog.h"
#include "foundation/ui/MProgressDialog.h"
#include "foundation/ui/MStatic.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MFileDialog.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "platform/ui/QtServices.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ADdeBusNames.h"
#include "shell/ASecuritySetup.h"
#include "shell/ui/ADdeBus.h"
#include "shell/ui/AAdminDialogs.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "tests/phonebook/HeldTargets.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(RegistryFilePath());
        std::filesystem::remove(SettingsFilePath("IDAPI.CFG"));
        std::filesystem::remove(SettingsFilePath("ORLOTVN.INI"));
        MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "Splash560", true);
    }
    // A first start of `app`: the set-up question is answered with OK.
    static void FirstStart(ATelvanApp& app) {
        bool started = false;
        uitest::RunModal([&] { started = app.InitInstance({"-e"}); return 0; },
                         [](QWidget* setup) { uitest::Click(setup, IDOK); });
        ASSERT_TRUE(started);
    }
    // The same on a private session bus, with the program's script service started on it.
    static void FirstStartOnABus(ATelvanApp& app, ADdeService& service) {
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << error;
        FirstStart(app);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(service.Start());
    }
    // A call of `method` on the program's "ORLOTVN" topic.
    static QDBusMessage TopicCall(const char* method, const QList<QVariant>& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromStdString(DdeBusName("ORLOTVN")),
                                                        QString::fromStdString(DdeObjectPath("ORLOTVN")),
                                                        QLatin1String(kDdeInterface), QLatin1String(method));
        m.setArguments(args);
        return m;
    }
    MScriptedPrompt prompt;
};

TEST_F(AppTest, FirstStartProposesTheNetworkDirectoryAndShowsTheMainWindow) {
    {
        ATelvanApp app;
        bool started = false;
        QString proposed;
        uitest::RunModal([&] { started = app.InitInstance({"-e"}); return 0; },
                         [&](QWidget* setup) {
                             proposed = uitest::ControlAs<QLineEdit>(setup, IDC_SETUP_DIRECTORY)->text();
                             // Browse opens the program's folder picker; Cancel there keeps the proposal.
                             bool wasPicker = false;
                             uitest::RunModal([&] { uitest::Click(setup, IDC_SETUP_BROWSE); return 0; },
                                              [&](QWidget* picker) {
                                                  wasPicker = qobject_cast<MSelectDirectoryDialog*>(picker) != nullptr;
                                                  uitest::Key(picker, Qt::Key_Escape);
                                              });
                             EXPECT_TRUE(wasPicker);
                             EXPECT_EQ(uitest::ControlAs<QLineEdit>(setup, IDC_SETUP_DIRECTORY)->text(), proposed);
                             uitest::Click(setup, IDOK);
                         });
        ASSERT_TRUE(started);
        EXPECT_EQ(proposed.toStdString(), SettingsDirectory());
        ASSERT_NE(app.MainFrame(), nullptr);
        EXPECT_TRUE(app.MainFrame()->isVisible());
        EXPECT_EQ(app.MainFrame()->windowTitle(), QStringLiteral("ORLO Telvan"));
        EXPECT_EQ(app.MainFrame()->StatusBar()->Message(), QStringLiteral("Choose File New or Open to open a database."));
        EXPECT_TRUE(theDBEngine->IsDatabaseOpen());
        app.MainFrame()->resize(800, 560);
        uitest::Pump();
        uitest::SaveScreenshot(app.MainFrame(), "shell_main_window");
        app.ExitInstance();
        EXPECT_EQ(theDBEngine, nullptr);
    }
    // Started again: no question, the directory is kept.
    ATelvanApp again;
    ASSERT_TRUE(again.InitInstance({"-e"}));
    EXPECT_EQ(uitest::ActiveModal(), nullptr);
    EXPECT_TRUE(prompt.Texts().empty());
    again.ExitInstance();
}


// The window system's request to start as an icon: no splash, the main window comes up
// minimised (also with "Maximized" on), and the request is not taken for a database path.
TEST_F(AppTest, AnIconicStartShowsNoSplashAndStaysMinimised) {
    MIniFile ini("ORLOTVN.INI");
    ini.WriteBool("ORLO Telvan", "Splash560", false);
    ini.WriteBool("ORLO Telvan", "Maximized", true);
    struct SplashWatch : QObject {
        int shown = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && qobject_cast<ASplashDialog*>(watched)) ++shown;
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    {
        // A plain start shows the splash (and asks for the network directory once).
        ATelvanApp app;
        FirstStart(app);
        if (HasFatalFailure()) return;
        EXPECT_EQ(watch.shown, 1);
        EXPECT_FALSE(app.MainFrame()->isMinimized());
        app.ExitInstance();
    }
    watch.shown = 0;
    ATelvanApp app;
    ASSERT_TRUE(app.InitInstance({"-iconic", "-e"}));
    EXPECT_TRUE(app.StartsMinimized());
    EXPECT_EQ(watch.shown, 0);
    EXPECT_EQ(app.Splash(), nullptr);
    EXPECT_TRUE(app.MainFrame()->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(uitest::ActiveModal(), nullptr);
    app.ExitInstance();
    qApp->removeEventFilter(&watch);

    std::vector<std::string> words = {"-iconic", "/tmp/A.db"};
    EXPECT_TRUE(ATelvanApp::TakeIconicRequest(words));
    EXPECT_EQ(words, std::vector<std::string>{"/tmp/A.db"});
    EXPECT_FALSE(ATelvanApp::TakeIconicRequest(words));
}

// An engine error is shown in the message window with its scrolling text over the main
// window (its code kept as "BDEError"); before the main window exists it is a plain question
// of the installed service.
TEST_F(AppTest, EngineErrorsShowInTheMessageWindowOverTheMainWindow) {
    ATelvanApp app;
    ReportBdeError(4014, 0x2B02);
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_TRUE(prompt.Requests()[0].report);
    FirstStart(app);
    if (HasFatalFailure()) return;
    QString caption, text;
    QWidget* parent = nullptr;
    bool isMessageWindow = false;
    uitest::RunModal([&] { ReportBdeError(4015, 0x2206); return 0; }, [&](QWidget* dialog) {
        isMessageWindow = qobject_cast<MMessageDialog*>(dialog) != nullptr;
        caption = dialog->windowTitle();
        parent = dialog->parentWidget();
        QWidget* shown = uitest::Control(dialog, 1041);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(shown)) text = plain->toPlainText();
        else if (auto* rich = qobject_cast<QTextEdit*>(shown)) text = rich->toPlainText();
        else if (auto* line = qobject_cast<QLineEdit*>(shown)) text = line->text();
        uitest::Click(dialog, IDOK);
    });
    EXPECT_TRUE(isMessageWindow);
    EXPECT_EQ(parent, app.MainFrame());
    EXPECT_EQ(caption, QStringLiteral("ORLO Telvan"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("4015-2206: A record could not be found."))) << text.toStdString();
    EXPECT_EQ(prompt.Requests().size(), 1u);
    std::unique_ptr<MString> code(theIniFile.GetString("ORLO Telvan", "BDEError", ""));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->ToStdString(), "4015-2206");
    app.ExitInstance();
}

// Long work shows the library's progress window over the main window, which stays disabled
// until the window goes; Escape cancels where the work allows it.
TEST_F(AppTest, LongWorkShowsTheProgressWindowOverTheMainWindow) {
    ATelvanApp app;
    FirstStart(app);
    if (HasFatalFailure()) return;
    auto shownWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<MProgressDialog*>(w); progress && progress->isVisible()) return progress;
        return static_cast<MProgressDialog*>(nullptr);
    };
    MProgressService& progress = TheProgressService();
    progress.Start("Rebuild Indexes", "CONTACTS.DB", "Indexing...", true);
    MProgressDialog* window = shownWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Rebuild Indexes"));
    EXPECT_EQ(window->Line1()->text(), QStringLiteral("CONTACTS.DB"));
    progress.SetLine(1, "Sorting...");
    EXPECT_EQ(window->Line2()->text(), QStringLiteral("Sorting..."));
    progress.SetPercent(40);
    EXPECT_FALSE(app.MainFrame()->isEnabled());
    EXPECT_FALSE(progress.Cancelled());
    uitest::Key(window, Qt::Key_Escape);
    EXPECT_TRUE(progress.Cancelled());
    progress.Finish();
    uitest::Pump();
    EXPECT_EQ(shownWindow(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isEnabled());

    // Work that cannot be cancelled ignores Escape.
    progress.Start("", "one", "two", false);
    window = shownWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ORLO Telvan"));
    uitest::Key(window, Qt::Key_Escape);
    EXPECT_FALSE(progress.Cancelled());
    EXPECT_TRUE(window->isVisible());
    progress.Finish();
    app.ExitInstance();
}

// A script over the bus that sends commands the program does not know gets its negative
// answers at once; an unknown command that comes once the box before it is closed is named in
// a message box of its own. An empty request of the conversation's own client has no data; it
// is not told that another program converses.
TEST_F(AppTest, UnknownScriptCommandsAreNamedInAMessageBox) {
    ATelvanApp app;
    ADdeService service(app);
    FirstStartOnABus(app, service);
    if (HasFatalFailure()) return;
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("script"));
    auto call = [&](const char* method, const QList<QVariant>& args = {}) {
        QDBusPendingCallWatcher watcher(client.asyncCall(TopicCall(method, args)));
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished()) loop.exec();
        return watcher.reply();
    };
    ASSERT_EQ(call("Initiate").type(), QDBusMessage::ReplyMessage);
    for (const char* command : {"[BOGUS(]", "[NOSUCH(1)]", "[WHAT("}) {
        QDBusMessage reply = call("Execute", {QString::fromLatin1(command)});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << command;
        EXPECT_FALSE(reply.arguments().value(0).toBool()) << command;
        // The box comes once the answer is out.
        EXPECT_TRUE(uitest::Drain());
    }
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Unrecognized DDE command: [BOGUS(]",
                                                        "Unrecognized DDE command: [NOSUCH(1)]",
                                                        "Unrecognized DDE command: [WHAT("}));
    for (const MPromptRequest& box : prompt.Requests()) {
        EXPECT_EQ(box.style, static_cast<unsigned>(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(box.caption, "ORLO Telvan");
    }

    QDBusMessage empty = call("Request", {QString()});
    ASSERT_EQ(empty.type(), QDBusMessage::ReplyMessage) << empty.errorMessage().toStdString();
    EXPECT_FALSE(empty.arguments().value(0).toBool());
    EXPECT_EQ(call("Request", {QStringLiteral("[GETVERSION")}).arguments().value(1).toString(), "551");
    EXPECT_EQ(call("Terminate").type(), QDBusMessage::ReplyMessage);
    QDBusConnection::disconnectFromBus(QStringLiteral("script"));
    app.ExitInstance();
}

// Thousands of unknown commands sent at once: every one is answered negatively while the box
// of the first is still up, and that one box, the only one, counts the others.
TEST_F(AppTest, UnknownScriptCommandsSentAtOnceShareOneMessageBox) {
    ATelvanApp app;
    ADdeService service(app);
    FirstStartOnABus(app, service);
    if (HasFatalFailure()) return;
    // The program's own message boxes, not the scripted answers.
    MQtPromptService boxes;
    MPromptService* scripted = SetPromptService(&boxes);
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood"));
    auto send = [&](const char* method, const QList<QVariant>& args = {}) {
        return client.asyncCall(TopicCall(method, args));
    };
    // The server answers on this thread: the test waits with the events running.
    auto finish = [](QDBusPendingCall call) {
        uitest::WaitUntil([&] { return call.isFinished(); });
        return call;
    };
    QDBusPendingCall initiate = finish(send("Initiate"));
    ASSERT_TRUE(initiate.isFinished());
    ASSERT_FALSE(initiate.isError()) << initiate.error().message().toStdString();

    constexpr int kCommands = 3000;
    std::vector<QDBusPendingCall> calls;
    calls.reserve(kCommands);
    for (int i = 0; i < kCommands; ++i) calls.push_back(send("Execute", {QStringLiteral("[NOSUCH(%1)]").arg(i)}));
    auto answered = [&] {
        return std::all_of(calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
    };
    // Every box that shows is counted once; it is closed only when every answer is in, so the
    // answers are seen to come while it is up.
    int shown = 0;
    std::vector<std::string> texts;
    QTimer closer;
    closer.setInterval(1);
    auto look = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            if (!box->property("seenByTest").toBool()) {
                box->setProperty("seenByTest", true);
                ++shown;
            }
            if (answered()) {
                texts.push_back(box->text().toStdString());
                box->button(QMessageBox::Ok)->click();
            }
        }
    };
    QObject::connect(&closer, &QTimer::timeout, look);
    closer.start();
    uitest::WaitUntil([&] { return !texts.empty(); }, 60000);
    // Whatever the program posted by then has come: a box that followed the first is up.
    EXPECT_TRUE(uitest::Drain());
    look();
    closer.stop();
    SetPromptService(scripted);

    ASSERT_TRUE(answered());
    int negative = 0;
    for (const QDBusPendingCall& c : calls) {
        const QDBusMessage reply = QDBusPendingReply<bool>(c).reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toBool()) ++negative;
    }
    EXPECT_EQ(negative, kCommands);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Unrecognized DDE command: [NOSUCH(0)]\n\n" + std::to_string(kCommands - 1) +
                            " more came after it.");
    EXPECT_TRUE(prompt.Texts().empty());

    // Once it is closed, the next unknown command has a box of its own.
    finish(send("Execute", {QStringLiteral("[LATER(]")}));
    EXPECT_TRUE(uitest::Drain());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Unrecognized DDE command: [LATER(]"});
    finish(send("Terminate"));
    QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
    app.ExitInstance();
}

// The box that names an unknown command only informs: while it is up, the script's next
// commands are served as if it were not there, those that change the windows too.
TEST_F(AppTest, AnUnknownCommandsBoxLeavesTheScriptsNextCommandsServed) {
    ATelvanApp app;
    ADdeService service(app);
    FirstStartOnABus(app, service);
    if (HasFatalFailure()) return;
    MQtPromptService boxes;
    MPromptService* scripted = SetPromptService(&boxes);
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("next"));
    auto call = [&](const char* method, const QList<QVariant>& args = {}) {
        QDBusPendingCall pending = client.asyncCall(TopicCall(method, args));
        uitest::WaitUntil([&] { return pending.isFinished(); });
        return QDBusPendingReply<>(pending).reply();
    };
    ASSERT_EQ(call("Initiate").type(), QDBusMessage::ReplyMessage);
    // Once the box is up, the next command; then the box is closed.
    QDBusMessage next;
    bool boxStayed = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("seenByTest").toBool()) continue;
            box->setProperty("seenByTest", true);
            next = call("Execute", {QStringLiteral("[SELECTALL(]")});
            boxStayed = box->isVisible();
            box->button(QMessageBox::Ok)->click();
        }
    });
    watcher.start(10);
    EXPECT_FALSE(call("Execute", {QStringLiteral("[NOSUCH(]")}).arguments().value(0).toBool());
    uitest::WaitUntil([&] { return next.type() != QDBusMessage::InvalidMessage; });
    watcher.stop();
    ASSERT_EQ(next.type(), QDBusMessage::ReplyMessage) << "no message named the unknown command";
    EXPECT_TRUE(next.arguments().value(0).toBool()) << "refused while the message was up";
    EXPECT_TRUE(boxStayed);
    call("Terminate");
    QDBusConnection::disconnectFromBus(QStringLiteral("next"));
    SetPromptService(scripted);
    app.ExitInstance();
}

// Security switched on by the administrator's command: before it Administer is closed and
// Security Status says "Off"; after it the account that ran it administers; narrowed to read
// only in the users' table, the same account may not administer any more.
TEST_F(AppTest, SecuritySwitchedOnOpensAdministerToItsAdministratorOnly) {
    const std::filesystem::path tables = std::filesystem::path(SettingsDirectory()) / "ORLOTVAD";
    std::filesystem::remove_all(tables);
    // Other tests start the program in the same settings: security goes with this one.
    struct RemoveTables {
        std::filesystem::path path;
        ~RemoveTables() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } removeTables{tables};
    struct Seen {
        bool administer = false;
        std::string security, access;
    };
    auto look = [](ATelvanApp& app) {
        Seen seen;
        AMainFrame* frame = app.MainFrame();
        // What the open database's File > Administer is enabled by (the phone book's document
        // offers it while a database is open).
        seen.administer = theUserRights && theUserRights->CanAdminister();
        uitest::RunModal([&] { return frame->RunCommand(ID_SECURITY_STATUS) ? 0 : 1; }, [&](QWidget* d) {
            seen.security = uitest::ControlAs<QLabel>(d, IDC_STATUS_SECURITY)->text().toStdString();
            seen.access = uitest::ControlAs<QLabel>(d, IDC_STATUS_ACCESS)->text().toStdString();
            uitest::Click(d, IDOK);
        });
        app.ExitInstance();
        return seen;
    };
    Seen before;
    {
        ATelvanApp app;
        FirstStart(app);
        if (HasFatalFailure()) return;
        before = look(app);
    }
    EXPECT_FALSE(before.administer);
    EXPECT_EQ(before.security, "Off");

    ASSERT_EQ(RunCreateSecurityCommand({}), 0);
    Seen after;
    {
        ATelvanApp app;
        ASSERT_TRUE(app.InitInstance({"-e"}));
        after = look(app);
    }
    EXPECT_TRUE(after.administer);
    EXPECT_EQ(after.security, "On");
    EXPECT_EQ(after.access, "Admin");

    {
        ADBEngine engine;
        theDBEngine = &engine;
        ASSERT_TRUE(engine.Start());
        ASSERT_TRUE(engine.OpenDatabase());
        {
            AUserGroupTable users;
            ASSERT_TRUE(users.Open(0));
            ASSERT_TRUE(users.FindById(GetOrCreateUserId(nullptr)));
            ASSERT_TRUE(users.LockRow());
            users.m_accessRights = kAccessReadOnly;
            ASSERT_TRUE(users.Post());
        }
        engine.CloseDatabase();
        engine.Shutdown();
        theDBEngine = nullptr;
    }
    Seen narrowed;
    {
        ATelvanApp app;
        ASSERT_TRUE(app.InitInstance({"-e"}));
        narrowed = look(app);
    }
    EXPECT_FALSE(narrowed.administer);
    EXPECT_EQ(narrowed.security, "On");
    EXPECT_EQ(narrowed.access, "Read Only");
}

// File > New with no database open never makes a database over a file the engine holds: the
// lock file of the network control directory, named by a link with a database's name, is
// refused before the replace question and keeps every byte. The dialog stays, with the name, for
// another one.
TEST_F(AppTest, NewRefusesTheLockFileUnderADatabasesName) {
    ATelvanApp app;
    FirstStart(app);
    if (HasFatalFailure()) return;
    testsupport::TempDir dir("orlotvn-new");
    const std::filesystem::path lockFile = std::filesystem::path(SettingsDirectory()) / kDbiLockFileName;
    const std::filesystem::path link = dir / "Phones.db";
    std::filesystem::create_symlink(lockFile, link);
    const std::string before = testsupport::ReadFile(lockFile);
    theIniFile.WriteString("ORLO Telvan", "FileOpenDir", dir.str().c_str());
    uitest::RunModal([&] { EXPECT_TRUE(app.MainFrame()->RunCommand(ID_FILE_NEW)); return 0; }, [&](QWidget* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        uitest::Retype(edit, QStringLiteral("Phones.db"));
        const QString typed = edit->text();
        uitest::Key(edit, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(edit->text(), typed);
        uitest::Key(edit, Qt::Key_Escape);
    });
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{heldtest::OfTheEngine(link.string())});
    EXPECT_EQ(testsupport::ReadFile(lockFile), before);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    app.ExitInstance();
}

TEST_F(AppTest, CancelledSetUpEndsTheStart) {
    ATelvanApp app;
    bool started = true;
    uitest::RunModal([&] { started = app.InitInstance({}); return 0; },
                     [](QWidget* setup) { uitest::Click(setup, IDCANCEL); });
    EXPECT_FALSE(started);
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_EQ(theDBEngine, nullptr);
}

TEST_F(AppTest, SetupRefusesWhatIsNotAUsableDirectory) {
    ASetupDialog dialog(nullptr);
    testsupport::TempDir net("orlotvn-setup");
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        auto* edit = uitest::ControlAs<QLineEdit>(d, IDC_SETUP_DIRECTORY);
        edit->setText(QStringLiteral("net"));
        uitest::Click(d, IDOK);
        edit->setText(QString::fromStdString((net / "missing").string()));
        uitest::Click(d, IDOK);
        edit->clear();
        EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled());
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_NET_DIR_FORM));
    EXPECT_EQ(prompt.Texts()[1], "The directory is invalid:\n" + (net / "missing").string() + "\nNo such file or directory.");
}

// The splash's last events (its hide while it is deleted) pass the application's event filter;
// by then the application no longer holds it as a splash.
TEST(AppSplash, TheSplashIsForgottenBeforeItIsTornDown) {
    ATelvanApp app;
    qApp->installEventFilter(&app);
    ASSERT_TRUE(app.ShowSplash());
    struct Watch : QObject {
        ATelvanApp* app = nullptr;
        QObject* splash = nullptr;
        std::vector<bool> heldDuringTeardown;
        bool eventFilter(QObject* watched, QEvent*) override {
            if (watched == splash) heldDuringTeardown.push_back(app->Splash() != nullptr);
            return false;
        }
    } watch;
    watch.app = &app;
    watch.splash = app.Splash();
    // Installed last, so it sees each event before the application's filter does.
    qApp->installEventFilter(&watch);
    app.RemoveSplash();
    qApp->removeEventFilter(&watch);
    qApp->removeEventFilter(&app);
    EXPECT_EQ(app.Splash(), nullptr);
    ASSERT_FALSE(watch.heldDuringTeardown.empty());
    for (bool held : watch.heldDuringTeardown) EXPECT_FALSE(held);
}

// A dialog that comes up while the splash shows (a question of the start) never lies under it:
// the splash goes as the dialog appears.
TEST(AppSplash, TheSplashGivesWayToADialog) {
    ATelvanApp app;
    qApp->installEventFilter(&app);
    ASSERT_TRUE(app.ShowSplash());
    bool splashShownWithDialog = true;
    uitest::RunModal(
        [&] {
            QDialog question;
            return question.exec();
        },
        [&](QWidget* dialog) {
            splashShownWithDialog = app.Splash() && app.Splash()->isVisible();
            qobject_cast<QDialog*>(dialog)->reject();
        });
    EXPECT_FALSE(splashShownWithDialog);
    uitest::Pump(0);
    EXPECT_EQ(app.Splash(), nullptr);
    qApp->removeEventFilter(&app);
}

// The splash stays while the start is busy, however long that takes, and goes at the first
// moment after its time that the program waits for something to do: not while its time runs,
// not in the middle of work that lets events through.
TEST(AppSplash, TheSplashGoesAtTheFirstIdleMomentAfterItsTime) {
    constexpr int kTime = 300;
    ATelvanApp app;
    app.SetSplashTime(kTime);
    QElapsedTimer shown;
    ASSERT_TRUE(app.ShowSplash());
    shown.start();
    QPointer<ASplashDialog> splash = app.Splash();
    {
        QEventLoop idle;
        QTimer::singleShot(20, &idle, &QEventLoop::quit);
        idle.exec();
    }
    if (shown.elapsed() < kTime) {
        EXPECT_NE(app.Splash(), nullptr) << "gone before its time";
    }
    // A long piece of work that lets events through, well past the time.
    while (shown.elapsed() < kTime + 300) QApplication::processEvents();
    EXPECT_NE(app.Splash(), nullptr) << "gone in the middle of the work";
    QEventLoop idle;
    QObject::connect(splash.data(), &QObject::destroyed, &idle, &QEventLoop::quit);
    QTimer::singleShot(5000, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_EQ(app.Splash(), nullptr);
    EXPECT_TRUE(splash.isNull());
}

}  // namespace
