// The program in-process on an X display of its own with a window manager (openbox): the
// windows long work shows, as a person sees them and presses keys at them. Every window and
// line that shows a file's path keeps the lead, the file's name and the words after the path
// whole at the window's own narrow width; Escape stops a long command while its window is up
// even where the window manager left the keyboard with the main window; a damaged backup's
// restore leaves the windows, Escape and scripts answering throughout. The parent test starts
// Xvfb and openbox and runs the display's tests (disabled when run alone) in a second run of
// this program on that display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "database/ABackupArchive.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "exchange/ui/AAddressClipboard.h"
#include "exchange/ui/AExchangeDialogs.h"
#include "exchange/ui/AImportDialog.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MPathLabel.h"
#include "foundation/ui/MProgressDialog.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AListCommands.h"
#include "phonebook/ARecordView.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/AStepJobDialog.h"
#include "platform/ScriptedServices.h"
#include "printing/ui/APrintLabelsDialog.h"
#include "printing/ui/APrintTarget.h"
#include "resources/resource_ids.h"
#include "shell/ui/ADdeBus.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/app/start/ProgramWindowsOnX.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace longworkonx {

namespace fs = std::filesystem;

constexpr uint32_t kEscape = 0xff1b;

TEST(LongWorkOnX, PathsAndEscapeOnADesktop) {
    RunTestsOnADesktop("LongWorkOnXDisplay.DISABLED_*", "1024x768x24");
}

// What a line that shows a path must show on the screen, read off its label while it is up.
struct Seen {
    QString text, toolTip;
    int textWidth = 0, room = 0;
    bool wrapped = false;
    bool taken = false;

    void Take(const QLabel* label) {
        text = label->text();
        toolTip = label->toolTip();
        textWidth = label->fontMetrics().horizontalAdvance(text);
        room = label->contentsRect().width();
        wrapped = label->wordWrap();
        taken = true;
    }
    // The lead, the file's name and the words whole, some of the folder given up for "…", all
    // of it on one line within the label; the whole text in the tool tip.
    void Expect(const QString& lead, const fs::path& path, const QString& words) const {
        const QString whole = QString::fromStdString(path.string());
        const QString name = "/" + QString::fromStdString(path.filename().string());
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(taken) << "the line was never seen";
        EXPECT_TRUE(text.startsWith(lead + "/"));
        EXPECT_TRUE(text.endsWith(name + words));
        EXPECT_TRUE(text.contains(QChar(0x2026)));
        EXPECT_LE(textWidth, room);
        EXPECT_FALSE(wrapped);
        EXPECT_EQ(toolTip, lead + whole + words);
    }
};

// The progress window on the screen, if one is up.
MProgressDialog* ShownProgress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<MProgressDialog*>(w); progress && progress->isVisible()) return progress;
    return nullptr;
}

class LongWorkOnXDisplay : public ProgramOnXTest {
protected:
    LongWorkOnXDisplay() : ProgramOnXTest("orlotvn-longwork") {}

    void SetUp() override {
        // A bus of this process's own, before anything of the program uses one: the restore's
        // test asks the program over it.
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        fs::create_directories(deep);
    }

    // Starts the program without a database, its main window narrow and in front.
    AMainFrame* Start(Run& run) {
        if (!run.app.InitInstance({"-e"})) return nullptr;
        AMainFrame* frame = run.app.MainFrame();
        frame->showNormal();
        frame->resize(560, 420);
        WaitOnDisplay([&] { return frame->isActiveWindow(); });
        return frame;
    }

    // Asks the window manager to give the keyboard to `window`, as a click on it or a task bar
    // would, while a long command's window is up; true once the program sees it there.
    bool KeyboardTo(QWidget* window) {
        if (!xtest::ActivateWindow(Display(), static_cast<uint32_t>(window->winId()))) return false;
        return WaitOnDisplay([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 5000);
    }

    // Gives `window` the keyboard through the X server itself, whatever the window manager's
    // rules.
    void KeyboardStraightTo(QWidget* window) {
        xcb_connection_t* c = xcb_connect(Display().c_str(), nullptr);
        if (!xcb_connection_has_error(c)) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, static_cast<xcb_window_t>(window->winId()),
                                XCB_CURRENT_TIME);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        xcb_disconnect(c);
    }

    static AListPane* List(AMainFrame* frame) {
        QWidget* host = frame->ListPane();
        return host ? host->findChild<AListPane*>() : nullptr;
    }

    // Folders deep enough that no window here shows their whole path.
    fs::path deep = dir / "a folder with a rather long name" / "and another folder below it" / "with a third";
};

// File New's progress window, File Delete's and the information line after it, Print Labels'
// printer line, the Import dialog's source and the Import Status window: each at its own
// width shows the lead, the file's name and the words after the path whole.
TEST_F(LongWorkOnXDisplay, DISABLED_EveryPathKeepsItsLeadItsNameAndTheWordsAfterIt) {
    AExchangeDialogs exchangeDialogs;
    Run run;
    run.windows.SetDialogs(&exchangeDialogs);
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    exchangeDialogs.SetParent(frame);

    // The progress windows' path lines, read while the work runs.
    Seen created, deleted;
    Seen* watching = &created;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A new database's indexes: all of them, as offered.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->windowTitle() == "Select Indexes") {
            uitest::Click(modal, IDOK);
            return;
        }
        MProgressDialog* progress = ShownProgress();
        if (!progress || watching->taken) return;
        // Creating: the path is the first line; deleting: the second.
        const QLabel* line = watching == &created ? progress->Line1() : progress->Line2();
        if (line && !line->text().isEmpty()) {
            watching->Take(line);
            uitest::SaveScreenshot(progress, watching == &created ? "longwork_new_progress"
                                                                  : "longwork_delete_progress");
        }
    });
    watch.start(0);
    const fs::path database = deep / "Club members.db";
    ASSERT_TRUE(run.app.OpenDatabase(database.string(), "Members", false));
    created.Expect(QString(), database, QString());

    // Print Labels' printer line: a PDF file in the deep folder.
    const fs::path pdf = deep / "labels of every member of the club for the year.pdf";
    {
        APrintTarget kept;
        kept.SetPdfFile(QString::fromStdString(pdf.string()));
        kept.Store(&theLabelIni, "ORLO Telvan");
    }
    APrintLabelsDialog labels(frame, &run.windows.Document());
    uitest::RunModal([&] { return labels.DoModal(); }, [&](QWidget* d) {
        WaitOnDisplay([&] { return d->isActiveWindow(); }, 3000);
        Seen line;
        line.Take(uitest::ControlAs<QLabel>(d, IDC_PL_PRINTER));
        line.Expect(QStringLiteral("Print to File (PDF): "), pdf, QString());
        uitest::SaveScreenshot(d, "longwork_print_labels");
        uitest::Click(d, IDCANCEL);
    });

    // Import: the source in the dialog and in its run's window.
    const fs::path csv = deep / "contacts exported from the address book of the old club.csv";
    testsupport::WriteFile(csv.string(), "Ann,Lee\r\nBob,Kay\r\n");
    uitest::RunModal([&] { return frame->RunCommand(kCmdFileImport) ? 1 : 0; }, [&](QWidget* d) {
        auto* import = qobject_cast<AImportDialog*>(d);
        ASSERT_NE(import, nullptr);
        import->SetSourcePath(csv.string());
        Seen source;
        source.Take(uitest::ControlAs<QLabel>(d, IDC_IMPORT_PATH));
        source.Expect(QString(), csv, QString());
        uitest::SaveScreenshot(d, "longwork_import");
        uitest::Type(uitest::ControlAs<QComboBox>(d, IDC_IMPORT_LAYOUT)->lineEdit(), "Names");
        uitest::RunModal([&] {
            uitest::Click(d, IDOK);
            return 0;
        }, [&](QWidget* status) {
            Seen shown;
            shown.Take(uitest::ControlAs<QLabel>(status, IDC_IMPORT_STATUS_PATH));
            shown.Expect(QString(), csv, QString());
            uitest::SaveScreenshot(status, "longwork_import_status");
            // Its button reads "Ok" once the two records are in.
            auto* button = uitest::ControlAs<QAbstractButton>(status, IDCANCEL);
            WaitOnDisplay([&] { return button->text() == "Ok"; });
            uitest::Click(button);
        });
    });

    // File Delete of the database: its progress window and the information line after it.
    run.windows.CloseDocument();
    watching = &deleted;
    ASSERT_TRUE(DeleteDatabase(database.string().c_str()));
    watch.stop();
    deleted.Expect(QString(), database, QString());
    AStatusBar* bar = frame->StatusBar();
    ASSERT_NE(bar, nullptr);
    const QString words = QStringLiteral(" has been deleted.");
    EXPECT_EQ(bar->Message(), QString::fromStdString(database.string()) + words);
    const QLabel* message = nullptr;
    for (const QLabel* label : bar->findChildren<QLabel*>())
        if (PathLabelText(label) == bar->Message() && label->isVisible()) message = label;
    ASSERT_NE(message, nullptr);
    Seen line;
    line.Take(message);
    line.Expect(QString(), database, words);
    uitest::SaveScreenshot(frame, "longwork_deleted");
    for (const auto& t : prompt.Texts()) ADD_FAILURE() << t;
}

// Copy Address(es) over a selection long enough to show its progress window: the window manager
// gives the keyboard back to the main window, and Escape pressed there stops the copy. The
// clipboard keeps what it held.
TEST_F(LongWorkOnXDisplay, DISABLED_EscapeInTheMainWindowStopsACopyOfAddresses) {
    const std::string path = (dir / "Club.db").string();
    {
        Run quiet;
        ASSERT_TRUE(quiet.app.InitInstance({"-e"}));
        MakeQuietDatabase(path, "Club", [](ADBFileSet&, ADatabase& db) {
            for (int i = 0; i < 50; ++i) AddContact(db, "Member" + std::to_string(i));
        });
    }
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(run.app.OpenDatabase(path, "", false));
    AListPane* list = List(frame);
    ASSERT_NE(list, nullptr);
    InstallAddressCopy();
    const auto wait = theAddressProgressAfter;
    theAddressProgressAfter = std::chrono::milliseconds(0);
    list->RunCommand(kCmdListSelectAll);
    ASSERT_EQ(list->View().GetListBox().GetSelectedCount(), 50);
    QApplication::clipboard()->setText(QStringLiteral("kept"));

    bool keyboardInMain = false, pressed = false, stopped = false;
    xtest::Keyboard keyboard(Display());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        MProgressDialog* progress = ShownProgress();
        if (pressed || !progress) return;
        pressed = true;
        uitest::SaveScreenshot(progress, "longwork_copy_progress");
        keyboardInMain = KeyboardTo(frame);
        keyboard.Chord({kEscape});
        stopped = WaitOnDisplay([&] { return ShownProgress() == nullptr; }, 5000);
    });
    watch.start(0);
    list->RunCommand(kCmdCopyAddresses);
    watch.stop();
    theAddressProgressAfter = wait;
    ADatabaseView::theAddressCopy = nullptr;
    ARecordView::theAddressCopy = nullptr;

    ASSERT_TRUE(pressed) << "no progress window came";
    EXPECT_TRUE(keyboardInMain) << "the window manager did not give the main window the keyboard";
    EXPECT_TRUE(stopped) << "Escape in the main window left the copy running";
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_TRUE(frame->isEnabled());
}

// Assign Categories, whose window is modal (as are the windows of every other long job): the
// keyboard is put on the main window straight through the X server, as a window manager that
// pays no heed to the modal window leaves it, and Escape is pressed there before the program
// hands the keyboard on to the run's window. The run stops as its Cancel stops it; the records
// done stay done.
TEST_F(LongWorkOnXDisplay, DISABLED_EscapeInTheMainWindowStopsAssignCategories) {
    constexpr int kContacts = 60;
    const std::string path = (dir / "Teams.db").string();
    {
        Run quiet;
        ASSERT_TRUE(quiet.app.InitInstance({"-e"}));
        MakeQuietDatabase(path, "Teams", [](ADBFileSet&, ADatabase& db) {
            for (int i = 0; i < kContacts; ++i) AddContact(db, "Player" + std::to_string(i));
        });
    }
    // Each record written takes a while, so that the run lasts.
    ADatabase::theWriteStepHook = [](int step) {
        if (step == 6) ::usleep(40000);
    };
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(run.app.OpenDatabase(path, "", false));

    bool started = false, pressed = false, stopped = false;
    xtest::Keyboard keyboard(Display());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (pressed && modal && !qobject_cast<AStepJobDialog*>(modal)) {
            // A stopped run leaves its dialog open for another try: closed.
            uitest::Click(modal, IDCANCEL);
        } else if (!started && modal && !qobject_cast<AStepJobDialog*>(modal)) {
            started = true;
            uitest::Type(uitest::Control(modal, IDC_ASSIGN_EDIT), "tennis");
            uitest::Click(modal, IDC_ASSIGN_ENTIRE);
            QTimer::singleShot(0, modal, [modal] { uitest::Click(modal, IDC_ASSIGN_OK); });
        } else if (!pressed && qobject_cast<AStepJobDialog*>(modal)) {
            auto* bar = uitest::ControlAs<MDil>(modal, IDC_DELSEL_PROGRESS);
            if (!bar || bar->Percent() < 5) return;
            pressed = true;
            // The server has both done when the program reads its events again.
            KeyboardStraightTo(frame);
            keyboard.Chord({kEscape});
            stopped = WaitOnDisplay(
                [] { return !qobject_cast<AStepJobDialog*>(QApplication::activeModalWidget()); }, 5000);
        }
    });
    watch.start(0);
    frame->RunCommand(kCmdListAssignCategories);
    watch.stop();
    ADatabase::theWriteStepHook = nullptr;

    ASSERT_TRUE(pressed) << "the run's window never showed its progress";
    EXPECT_TRUE(stopped) << "Escape in the main window left the run going";
    // Stopped between records: some got the category, not all.
    ADatabase* db = run.windows.Document().GetListDatabase();
    ASSERT_NE(db, nullptr);
    int tennis = 0;
    for (uint32_t at = 1; db->GoToPosition(at); ++at) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db->ReadRecord(r, db->GetCurrentId()));
        tennis += r.FindCategory("TENNIS") >= 0 ? 1 : 0;
    }
    EXPECT_GT(tennis, 0);
    EXPECT_LT(tennis, kContacts);
}

// A damaged backup restored with "Add all" over a database, as a crash leaves one: twenty
// thousand contacts, one record among them that the damage made of six thousand categories, and
// then the zero bytes of the copy's unwritten end. Every category comes in while the windows
// answer: the event loop never stands still for long, the main window paints, Escape at the
// progress window is taken at once (the restore runs on to its end) and a script's request is
// answered while the progress window is up. The zeros add no contact: the restore stops where
// they begin and says so.
TEST_F(LongWorkOnXDisplay, DISABLED_ADamagedBackupRestoresWhileTheWindowsAnswer) {
    constexpr int kContacts = 20000, kCategories = 6000;
    const std::string path = (dir / "Club.db").string();
    {
        Run quiet;
        ASSERT_TRUE(quiet.app.InitInstance({"-e"}));
        MakeQuietDatabase(path, "Club", [](ADBFileSet&, ADatabase& db) {
            for (const char* last : {"Adams", "Baker", "Clark"}) AddContact(db, last);
        });
    }
    const std::string backup = (dir / "Club.tvb").string();
    {
        ABackupArchiveWriter writer;
        for (int i = 0; i < kContacts; ++i) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetId(i + 1);
            r.SetLastName(("Member" + std::to_string(i)).c_str());
            r.SetFirstName("Ann");
            r.AddCategory("Tennis");
            if (i == kContacts / 2) {
                std::vector<std::string> names;
                for (int c = 0; c < kCategories; ++c) names.push_back("Damaged " + std::to_string(c));
                r.AddCategories(names);
            }
            writer.Add(r);
        }
        testsupport::WriteFile(backup, writer.GetBytes() + std::string(1 << 20, '\0'));
    }

    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    ADdeService dde(run.app);
    ASSERT_TRUE(dde.Start());
    ASSERT_TRUE(run.app.OpenDatabase(path, "", false));
    ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }));

    xtest::Input input(Display());
    DialogAnswers answers(input);
    // The progress window is not answered: the work ends it.
    answers.answers = [](QWidget* w) { return !w->property("orlotvnProgress").toBool(); };
    QString said;
    answers.onAnswer = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            said = box->text();
            uitest::SaveScreen("longwork_restore_damaged");
        }
    };
    // The backup in the file dialog, "Add all" (the first choice) in the Restore dialog, OK to
    // what the restore says.
    answers.Queue({{"type:" + backup, "key:Return"}, {"key:Return"}, {"key:Return"}});

    // While the progress window is up, Escape is pressed again and again, and a script asks for
    // the version again and again: each waits for its answer for as long as the windows stand
    // still. Each Escape's arrival anywhere in the program is noted.
    QElapsedTimer clock;
    clock.start();
    qint64 escapeSent = -1, slowestEscape = 0;
    int escapesTaken = 0, escapesFromTheServersStamp = 0;
    struct EscapeWatch : QObject {
        std::function<void(const QKeyEvent*)> taken;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                taken(static_cast<QKeyEvent*>(event));
            return false;
        }
    } escapes;
    // What the program is answerable for begins when the X server made the key press: before that
    // the press waited for the server to be given the processor, which on a busy machine alone
    // can take a second. The server stamps its events from the same monotonic clock in
    // milliseconds, cut to 32 bits; where the stamp does not fall between the sending and now
    // (another clock), the wait is counted from the sending. What is left (the server handing the
    // press on, the program's reader thread) the test cannot tell apart from the program's own wait.
    escapes.taken = [&](const QKeyEvent* key) {
        if (escapeSent < 0) return;
        const qint64 sinceSent = clock.elapsed() - escapeSent;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const auto nowMs = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
        const qint64 sinceStamped = static_cast<uint32_t>(nowMs - static_cast<uint32_t>(key->timestamp()));
        qint64 waited = sinceSent;
        if (sinceStamped <= sinceSent) {
            waited = sinceStamped;
            ++escapesFromTheServersStamp;
        }
        slowestEscape = std::max(slowestEscape, waited);
        escapeSent = -1;
        ++escapesTaken;
    };
    qApp->installEventFilter(&escapes);
    qint64 asked = -1, slowestAnswer = 0;
    int answered = 0, failed = 0;
    // Requests held back until the restore ends would all be answered after its window went.
    int answeredWhileUp = 0;
    QProcess client;
    const QString program = QString::fromStdString((testsupport::BinDir() / "orlotvn-dde").string());
    auto ask = [&] {
        asked = clock.elapsed();
        client.start(program, {QStringLiteral("[GETVERSION")});
    };
    QObject::connect(&client, &QProcess::finished, [&] {
        slowestAnswer = std::max(slowestAnswer, clock.elapsed() - asked);
        ++(client.exitCode() == 0 ? answered : failed);
        if (ShownProgress()) {
            if (client.exitCode() == 0) ++answeredWhileUp;
            ask();
        }
    });
    // However the test ends, a request still under way then is not counted: its end, told as the
    // client goes, would meet what the counting uses gone before it.
    struct StopCounting {
        QProcess& client;
        ~StopCounting() { client.disconnect(); }
    } stopCounting{client};
    bool progressSeen = false;
    std::unique_ptr<uitest::WindowLife> life;
    // The restore's work is what must leave the windows answering: the longest stand-still is
    // taken as its window goes. What follows (the list filled again from the tables, as at any
    // opening of a database) reads the disk on the window's thread, which a machine busy with
    // its disk can hold up for a second.
    QTimer watch;
    qint64 longestWhileUp = -1;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        MProgressDialog* progress = ShownProgress();
        if (!progress) {
            if (life && longestWhileUp < 0) longestWhileUp = life->LongestGap();
            return;
        }
        if (!progressSeen) {
            progressSeen = true;
            uitest::SaveScreenshot(progress, "longwork_restore_progress");
            life = std::make_unique<uitest::WindowLife>(frame);
            ask();
        }
        if (escapeSent < 0) {
            escapeSent = clock.elapsed();
            input.Key("Escape");
        }
    });
    watch.start(100);

    const auto window = static_cast<xcb_window_t>(frame->winId());
    ASSERT_TRUE(WaitOnDisplay([&] { return input.HasKeyboard(window); }, 3000)) << "the keyboard is elsewhere";
    input.Key("alt+f");
    ASSERT_TRUE(WaitOnDisplay([] { return QApplication::activePopupWidget() != nullptr; }, 3000)) << "no File menu";
    input.Key("t");
    ASSERT_TRUE(WaitOnDisplay([&] { return progressSeen && answers.Done() && !QApplication::activeModalWidget(); },
                              120000))
        << "the restore did not end";
    watch.stop();
    if (life && longestWhileUp < 0) longestWhileUp = life->LongestGap();
    const qint64 longest = longestWhileUp;
    client.waitForFinished(30000);
    qApp->removeEventFilter(&escapes);

    ASSERT_TRUE(life);
    std::printf("during the restore: the event loop stood still for %lld ms at most; %d presses of Escape (%d timed "
                "from the server's stamp), taken within %lld ms; %d requests (%d answered while its window was up), answered within %lld ms\n",
                static_cast<long long>(longest), escapesTaken, escapesFromTheServersStamp,
                static_cast<long long>(slowestEscape), answered, answeredWhileUp, static_cast<long long>(slowestAnswer));
    EXPECT_LT(longest, 1000) << "the windows stood still";
    EXPECT_GT(life->Paints(), 10) << "the main window did not paint";
    EXPECT_GT(escapesTaken, 0);
    EXPECT_LT(slowestEscape, 1000) << "Escape waited for the restore";
    EXPECT_GT(answered, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(answeredWhileUp, 0) << "the script waited for the restore";

    // The last member ends in zero bytes (no numbers, no fields, the reserved words) that the
    // zeros continue: they may stand where its last items were, so it is damaged too.
    char expected[160];
    std::snprintf(expected, sizeof expected, "The file is damaged after record %d.  Of the %d complete records",
                  kContacts - 1, kContacts - 1);
    EXPECT_TRUE(said.startsWith(QString::fromUtf8(expected))) << said.toStdString();
    ADatabase* db = run.windows.Document().GetListDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetRecordCount(), static_cast<uint32_t>(3 + kContacts - 1)) << "the zeros were taken for contacts";
    // The table holds its counter row, Tennis and the damage's names.
    EXPECT_EQ(db->GetCategoryCount(), static_cast<uint32_t>(2 + kCategories));
    for (const auto& t : prompt.Texts()) ADD_FAILURE() << t;
}

// A backup of thirty contacts that a crash cut short inside the last one's first name (zeros
// from there to its end), restored from the File menu over older copies of the same contacts:
// with "Replace all matching records" the twenty-nine whole ones replace their copies and the
// last contact keeps its note and categories; with "Add all" the twenty-nine are added and no
// contact of what is left of the last one. Both times the words count the twenty-nine.
TEST_F(LongWorkOnXDisplay, DISABLED_ABackupCutShortInsideARecordRestoresOnlyTheWholeOnes) {
    constexpr int kContacts = 30;
    auto contact = [](MRecord& r, int i, bool older) {
        const std::string n = std::to_string(i);
        r.SetIgnoreRights(1);
        r.SetFirstName(("First" + n).c_str());
        r.SetLastName(("Last" + n).c_str());
        r.SetCompany(("Company " + n).c_str());
        r.SetFirstNote(((older ? "Older note of contact " : "Note of contact ") + n).c_str());
        r.AddCategory(older ? "KEPT" : "FRIENDS");
        r.AddCategory(older ? "OLDER" : "WORK");
        r.SetRecordDate(older ? 1600000000 : 1700000000);
        r.SetKeepRecordDate(true);
    };
    const std::string path = (dir / "Club.db").string();
    {
        Run quiet;
        ASSERT_TRUE(quiet.app.InitInstance({"-e"}));
        MakeQuietDatabase(path, "Club", [&](ADBFileSet&, ADatabase& db) {
            for (int i = 0; i < kContacts; ++i) {
                MRecord r;
                contact(r, i, true);
                ASSERT_TRUE(db.AddRecord(r));
            }
        });
    }
    const std::string backup = (dir / "Club.tvb").string();
    {
        ABackupArchiveWriter writer;
        size_t lastBegins = 0;
        for (int i = 0; i < kContacts; ++i) {
            MRecord r;
            contact(r, i, false);
            r.SetId(i + 1);
            lastBegins = writer.GetBytes().size();
            writer.Add(r);
        }
        std::string bytes = writer.GetBytes();
        // The id, then the first name's length and "Fi".
        const size_t cut = lastBegins + 8 + 1 + 2;
        ASSERT_EQ(bytes.substr(cut - 2, 2), "Fi");
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end(), '\0');
        testsupport::WriteFile(backup, bytes);
    }

    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(run.app.OpenDatabase(path, "", false));
    ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }));
    ADatabase* db = run.windows.Document().GetListDatabase();
    ASSERT_NE(db, nullptr);
    // Each stored contact by its last name: its first name, note and categories.
    auto contacts = [&] {
        std::multimap<std::string, std::string> out;
        for (uint32_t p = 1; p <= db->GetRecordCount(); ++p) {
            MRecord r;
            r.SetIgnoreRights(1);
            EXPECT_TRUE(db->GoToPosition(p) && db->ReadRecord(r, db->GetCurrentId()));
            std::string held = std::string(r.GetFirstName()) + "/" + r.GetFirstNote();
            for (int c = 0; c < r.GetCategoryCount(); ++c) held += std::string("/") + r.GetCategory(c);
            out.emplace(r.GetLastName(), held);
        }
        return out;
    };

    xtest::Input input(Display());
    DialogAnswers answers(input);
    QString said;
    answers.onAnswer = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) said = box->text();
    };
    const struct {
        const char* mode;
        const char* choose;  // the keys that choose the mode in the Restore dialog (it opens on "Add all")
        const char* words;
        size_t stored;
    } runs[] = {
        {"Replace all matching records", "Down", "0 were added, 29 replaced the records they match and 0 were left", 30},
        {"Add all records to the database", "", "29 were added, 0 replaced the records they match and 0 were left", 59},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.mode);
        said.clear();
        std::vector<std::string> restore = {"key:Return"};
        if (*r.choose) restore.insert(restore.begin(), std::string("key:") + r.choose);
        answers.Queue({{"type:" + backup, "key:Return"}, restore, {"key:Return"}});
        const auto window = static_cast<xcb_window_t>(frame->winId());
        ASSERT_TRUE(WaitOnDisplay([&] { return input.HasKeyboard(window); }, 3000)) << "the keyboard is elsewhere";
        input.Key("alt+f");
        ASSERT_TRUE(WaitOnDisplay([] { return QApplication::activePopupWidget() != nullptr; }, 3000)) << "no File menu";
        input.Key("t");
        ASSERT_TRUE(WaitOnDisplay([&] { return answers.Done() && !QApplication::activeModalWidget(); }, 30000))
            << "the restore did not end";
        // The restore's words carry the file's path as their caption.
        EXPECT_EQ(answers.titles, (std::vector<std::string>{"Open", "Restore", backup}));
        EXPECT_TRUE(said.startsWith("The file is damaged after record 29.  Of the 29 complete records before the "
                                    "damage, " + QString::fromUtf8(r.words)))
            << said.toStdString();
        const std::multimap<std::string, std::string> now = contacts();
        EXPECT_EQ(now.size(), r.stored);
        for (const auto& [last, held] : now) {
            if (last == "Last29") {
                EXPECT_EQ(held, "First29/Older note of contact 29/KEPT/OLDER") << "the stored contact lost a field";
            } else {
                const std::string n = last.substr(4);
                EXPECT_EQ(held, "First" + n + "/Note of contact " + n + "/FRIENDS/WORK") << last;
            }
        }
    }
}

}  // namespace longworkonx
