// The program's start in-process, with the real engine, the real phone book windows as the
// document manager and the program's own questions answered by the test: the first run makes
// the sample database from the shipped backup and shows it, later starts show it again, "-e"
// opens nothing, a path keeps its case, a disabled account ends the start, and File New with no
// database open makes and shows a new database.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "database/ABackupArchive.h"
#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/ADetailTables.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "foundation/MIniFile.h"
#include "phonebook/AListColumns.h"
#include "phonebook/APhonebookSettings.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MDialogBuilder.h"
#include "phonebook/ARecordView.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/ARecordPane.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "printing/AReportFormat.h"
#include "printing/RecordFieldText.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ADocumentManager.h"
#include "shell/AStartup.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "shell/ui/ATelvanApp.h"
#include "telephony/ui/ATelephonyCommands.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Calls `open`, answering the modal dialogs that come up one after another with the scripts in
// order; a dialog nobody answers within 20 s is closed and fails the test.
void RunModals(const std::function<void()>& open, std::vector<std::function<void(QWidget*)>> scripts) {
    size_t next = 0;
    QWidget* answered = nullptr;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered || next >= scripts.size()) return;
        answered = modal;
        scripts[next++](modal);
    });
    bool forced = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        while (QWidget* modal = QApplication::activeModalWidget()) {
            forced = true;
            if (auto* d = qobject_cast<QDialog*>(modal)) d->done(QDialog::Rejected);
            else modal->close();
            QApplication::processEvents();
        }
    });
    poll.start();
    watchdog.start(20000);
    open();
    EXPECT_EQ(next, scripts.size()) << "fewer dialogs came up than expected";
    EXPECT_FALSE(forced) << "a dialog was left open";
}

void ClickOk(QWidget* dialog) { uitest::Click(dialog, IDOK); }

// The records in a backup file.
int BackupRecords(const std::string& path) {
    std::string bytes = testsupport::ReadFile(path);
    ABackupArchiveReader reader(bytes);
    MRecord record;
    int n = 0;
    while (reader.Next(record) == AArchiveStatus::Ok) ++n;
    return n;
}

// The widest name in the List window's first column, in `metrics`, with its width.
std::pair<int, QString> WidestName(ADatabaseListBox& rows, const QFontMetrics& metrics) {
    int widest = 0;
    QString widestName;
    for (int row = 0; row < rows.GetRowCount(); ++row) {
        MString t[3];
        rows.GetRowTexts(row, t[0], t[1], t[2]);
        const QString name = QString::fromUtf8(t[0].GetText());
        if (metrics.horizontalAdvance(name) > widest) widest = metrics.horizontalAdvance(name), widestName = name;
    }
    return {widest, widestName};
}

std::string Setting(const char* key) {
    MStringHandle value(theIniFile.GetString("ORLO Telvan", key, "<absent>"));
    return value->GetText();
}

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FreshProgramSettings(dir / "net", true));
        MIniFile ini("ORLOTVN.INI");
        ini.WriteInt("ORLO Telvan", "ResizeX", 380);  // room for the List window's names
        InstallImportFieldTable();
    }

    // One run of the program as main() makes it: the phone book windows installed, then the
    // application.
    struct Run {
        APhonebookWindows windows;
        ATelvanApp app;
        bool started = false;
        Run() { SetDocumentManager(&windows); }
        ~Run() {
            app.ExitInstance();
            windows.CloseDocument();
            SetDocumentManager(nullptr);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        bool HasPanes() { return app.MainFrame() && app.MainFrame()->ListPane() && app.MainFrame()->RecordPane(); }
    };

    testsupport::TempDir dir{"orlotvn-start"};
    MScriptedPrompt prompt;
    ProgramFieldTexts fieldTexts;
    ProgramDisplayName displayName;
};

TEST_F(ProgramStartTest, FirstRunMakesTheSampleAndShowsItThenLaterStartsOfferIt) {
    const std::string sample = AStartup::SampleDatabasePath();
    const int shipped = BackupRecords(AStartup::SampleBackupPath());
    ASSERT_GE(shipped, 20);
    {
        Run run;
        QString asked;
        RunModals([&] { run.started = run.app.InitInstance({}); },
                  {[&](QWidget* indexes) {
                      asked = indexes->windowTitle();
                      ClickOk(indexes);
                  }});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(asked.toStdString(), "Select Indexes");
        ASSERT_TRUE(run.HasPanes());
        EXPECT_EQ(run.windows.DocumentPath(), sample);
        EXPECT_EQ(run.windows.DocumentDescription(), "Sample database");
        EXPECT_NE(run.app.MainFrame()->windowTitle().indexOf(QStringLiteral("Sample database")), -1);
        ADatabase* db = run.windows.Document().GetListDatabase();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->GetRecordCount(), static_cast<uint32_t>(shipped));
        EXPECT_EQ(Setting("SampleDB"), "No");
        // Preferences still names no database to start with.
        EXPECT_EQ(Setting("Database"), "<absent>");

        run.app.MainFrame()->resize(1000, 640);
        ASSERT_TRUE(uitest::Drain());
        uitest::SaveScreenshot(run.app.MainFrame(), "shell_main_window_sample");
    }
    {
        // The next start asks nothing and opens nothing while Preferences names no database:
        // the information line says what to do, and the File menu's list offers the sample,
        // which opens as it was left.
        Run run;
        run.started = run.app.InitInstance({});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(uitest::ActiveModal(), nullptr);
        EXPECT_FALSE(run.HasPanes());
        EXPECT_EQ(run.windows.DocumentPath(), "");
        EXPECT_EQ(run.app.MainFrame()->windowTitle().toStdString(), "ORLO Telvan");
        ASSERT_NE(run.app.MainFrame()->StatusBar(), nullptr);
        EXPECT_EQ(run.app.MainFrame()->StatusBar()->Message().toStdString(), "Choose File New or Open to open a database.");
        ASSERT_FALSE(run.app.RecentFiles().Entries().empty());
        EXPECT_EQ(run.app.RecentFiles().Entries().front(), sample);
        run.app.OpenRecentFile(0);
        ASSERT_TRUE(run.HasPanes());
        EXPECT_EQ(run.windows.DocumentPath(), sample);
        EXPECT_EQ(run.windows.Document().GetListDatabase()->GetRecordCount(), static_cast<uint32_t>(shipped));
        EXPECT_EQ(Setting("Database"), "<absent>");
    }
    {
        // "-e": no database, even with one remembered.
        Run run;
        ASSERT_TRUE(run.app.InitInstance({"-E"}));
        EXPECT_FALSE(run.HasPanes());
        EXPECT_EQ(run.windows.DocumentPath(), "");
        EXPECT_EQ(run.app.MainFrame()->windowTitle().toStdString(), "ORLO Telvan");
    }
    // Nothing was asked or reported, also not while the program ended.
    for (const auto& t : prompt.Texts()) ADD_FAILURE() << t;
}

// A new user's first look: with no width stored the List window shows the sample's names whole
// (last name, first name in the rows' font), and the windows carry the program's own icon.
TEST_F(ProgramStartTest, TheFirstListWindowShowsTheSampleNamesWholeUnderTheProgramsIcon) {
    MIniFile("ORLOTVN.INI").DeleteKey("ORLO Telvan", "ResizeX");
    Run run;
    RunModals([&] { run.started = run.app.InitInstance({}); }, {ClickOk});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.HasPanes());
    AMainFrame* frame = run.app.MainFrame();
    frame->resize(1000, 640);
    ASSERT_TRUE(uitest::Drain());
    auto* list = frame->ListPane()->findChild<AListPane*>();
    ASSERT_NE(list, nullptr);
    QFontMetrics metrics(list->RowFont());
    ADatabaseListBox& rows = list->View().GetListBox();
    ASSERT_GE(rows.GetRowCount(), 20);
    const auto [widest, widestName] = WidestName(rows, metrics);
    EXPECT_GE(list->viewport()->width(), rows.GetTextIndent() + widest) << widestName.toStdString();
    EXPECT_LT(list->width(), frame->width() / 2);  // the Record window keeps the most room
    uitest::SaveScreenshot(frame, "shell_first_list_window");

    // The program's icon, not the desktop's generic one: the card's blue frame and its white page.
    const QImage icon = frame->windowIcon().pixmap(64, 64).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(4, 32), QColor(0x1f, 0x4e, 0x79));
    EXPECT_EQ(icon.pixelColor(28, 48), QColor(0xfa, 0xf8, 0xf0));
}

// After a restart with a chosen List font the List window takes its measure from that font: its
// rows are as high as the font's text, it starts wide enough for the sample's names in it, and
// a second column starts only where the first has room for as many of its characters as the
// small font would have.
TEST_F(ProgramStartTest, AfterARestartTheListWindowTakesItsMeasureFromTheChosenFont) {
    MIniFile("ORLOTVN.INI").DeleteKey("ORLO Telvan", "ResizeX");
    {
        Run run;
        RunModals([&] { run.started = run.app.InitInstance({}); }, {ClickOk});
        ASSERT_TRUE(run.started);
    }
    struct Case {
        const char* face;
        int points;
        bool bold;
    };
    // The first has none chosen: the small bold font.
    const Case cases[] = {
        {nullptr, 0, false}, {"DejaVu Sans", 14, true}, {"DejaVu Serif", 20, false}, {"DejaVu Sans Mono", 11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.face ? c.face : "small bold") << " " << c.points);
        if (!c.face) {
            MProfileFont(&theIniFile, ListProductSection().GetText(), "NamesListFont").Clear();
        } else {
            // Stored as the Font command stores it.
            QFont chosen(QString::fromUtf8(c.face), c.points);
            chosen.setBold(c.bold);
            MLogFont log;
            qstrncpy(log.lfFaceName, c.face, sizeof log.lfFaceName);
            log.lfHeight = -QFontMetrics(chosen).height();
            log.lfWeight = c.bold ? 700 : 400;
            MProfileFont stored(&theIniFile, ListProductSection().GetText(), "NamesListFont");
            ASSERT_TRUE(stored.Set(log, 0, c.bold ? "Bold" : "Regular", c.points));
        }
        Run run;
        ASSERT_TRUE(run.app.InitInstance({AStartup::SampleDatabasePath()}));
        ASSERT_TRUE(run.HasPanes());
        AMainFrame* frame = run.app.MainFrame();
        frame->resize(1400, 900);
        ASSERT_TRUE(uitest::Drain());
        auto* list = frame->ListPane()->findChild<AListPane*>();
        ASSERT_NE(list, nullptr);
        if (c.face) {
            EXPECT_EQ(list->RowFont().family().toStdString(), c.face);
        }
        const QFontMetrics metrics(list->RowFont());
        EXPECT_GE(list->RowHeight(), metrics.ascent() + metrics.descent());
        ADatabaseListBox& rows = list->View().GetListBox();
        ASSERT_GE(rows.GetRowCount(), 20);
        const auto [widest, widestName] = WidestName(rows, metrics);
        const int width = list->viewport()->width();
        EXPECT_GE(width, rows.GetTextIndent() + widest) << widestName.toStdString();
        EXPECT_LT(list->width(), frame->width() / 2);
        AListColumns& columns = rows.GetColumns();
        columns.Layout(width);
        EXPECT_EQ(columns.GetScaledMinimumColumn(),
                  columns.GetMinimumColumn() * MDialogUnits::ForFont(list->RowFont()).baseX /
                      MDialogUnits::ForFont(QFont(QStringLiteral("DejaVu Sans"), 8, QFont::Bold)).baseX);
        // No second column cuts the names.
        EXPECT_GE(columns.GetColumn2Start(), rows.GetTextIndent() + widest) << widestName.toStdString();
        uitest::SaveScreenshot(frame, std::string("shell_list_font_") + (c.face ? c.face : "default") + "_" +
                                          std::to_string(c.points));
    }
}

// After an open the panes come back as they were left: "ListActivate" gives the List window
// the keyboard (else the Record window has it), "MDIZoomed" maximises the active pane; Split
// shows both again and remembers it.
TEST_F(ProgramStartTest, AnOpenedDatabaseShowsItsPanesZoomedAndActiveAsStored) {
    const std::string path = (dir / "Panes.db").string();
    {
        Run run;
        ASSERT_TRUE(run.app.InitInstance({"-e"}));
        MakeQuietDatabase(path, "Panes");
    }
    struct Case {
        bool zoomed, listActive;
        bool listShown, recordShown;
    };
    const Case cases[] = {
        {false, false, true, true}, {false, true, true, true}, {true, false, false, true}, {true, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoomed " << c.zoomed << ", list active " << c.listActive);
        MIniFile ini("ORLOTVN.INI");
        ini.WriteBool("ORLO Telvan", "MDIZoomed", c.zoomed);
        ini.WriteBool("ORLO Telvan", "ListActivate", c.listActive);
        Run run;
        ASSERT_TRUE(run.app.InitInstance({path}));
        ASSERT_TRUE(run.HasPanes());
        AMainFrame* frame = run.app.MainFrame();
        ASSERT_TRUE(uitest::Drain());
        QWidget* list = frame->ListPane();
        EXPECT_EQ(list->isVisible(), c.listShown);
        EXPECT_EQ(frame->RecordPane()->isVisible(), c.recordShown);
        QWidget* focus = frame->focusWidget();
        EXPECT_EQ(focus && (focus == list || list->isAncestorOf(focus)), c.listActive);
        // Otherwise the Record window, made last, is the active one: a key typed goes there.
        EXPECT_EQ(focus && frame->RecordPane()->isAncestorOf(focus), !c.listActive);
        if (c.zoomed) {
            ASSERT_TRUE(frame->RunCommand(ID_WINDOW_SPLIT));
            EXPECT_TRUE(list->isVisible());
            EXPECT_TRUE(frame->RecordPane()->isVisible());
            EXPECT_EQ(Setting("MDIZoomed"), "No");
        }
    }
}

TEST_F(ProgramStartTest, APathOnTheCommandLineOpensAsWrittenAndAMissingOneLeavesTheProgramRunning) {
    const std::string path = (dir / "Club Members.db").string();
    {
        Run run;
        ASSERT_TRUE(run.app.InitInstance({"-e"}));
        MakeQuietDatabase(path, "Chess club");
    }
    EXPECT_EQ(Setting("SampleDB"), "No");  // a command line given: no sample
    EXPECT_FALSE(fs::exists(AStartup::SampleDatabasePath()));
    {
        Run run;
        ASSERT_TRUE(run.app.InitInstance({path}));
        ASSERT_TRUE(run.HasPanes());
        EXPECT_EQ(run.windows.DocumentPath(), path);
        EXPECT_NE(run.app.MainFrame()->windowTitle().indexOf(QStringLiteral("Chess club")), -1);
    }
    {
        // A database that is not there: the open asks to create it; No leaves no database.
        const std::string missing = (dir / "Nowhere.db").string();
        prompt.QueueAnswer(IDNO);
        Run run;
        ASSERT_TRUE(run.app.InitInstance({missing}));
        EXPECT_FALSE(run.HasPanes());
        ASSERT_EQ(prompt.Texts().size(), 1u);
        EXPECT_NE(prompt.Texts()[0].find(missing), std::string::npos) << prompt.Texts()[0];
        EXPECT_FALSE(fs::exists(missing));
    }
}

TEST_F(ProgramStartTest, ADisabledAccountEndsTheStartWithItsMessage) {
    {
        ADBEngine engine;
        theDBEngine = &engine;
        ASSERT_TRUE(engine.Start());
        ASSERT_TRUE(engine.OpenDatabase());
        ASSERT_TRUE(CreateSecurityTables());
        const int32_t id = GetOrCreateUserId(nullptr);
        ASSERT_NE(id, 0);
        AUserGroupTable users;
        ASSERT_TRUE(users.Open(0));
        ASSERT_TRUE(users.FindById(id));
        ASSERT_TRUE(users.LockRow());
        users.m_flags = 1;
        ASSERT_TRUE(users.Post());
        users.Close();
        engine.CloseDatabase();
        engine.Shutdown();
        theDBEngine = nullptr;
    }
    Run run;
    EXPECT_FALSE(run.app.InitInstance({}));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_ACCOUNT_DISABLED));
    EXPECT_EQ(run.app.MainFrame(), nullptr);
    EXPECT_EQ(theDBEngine, nullptr);
    EXPECT_FALSE(fs::exists(AStartup::SampleDatabasePath()));
}

TEST_F(ProgramStartTest, FileNewWithNoDatabaseOpenMakesAndShowsTheNewDatabase) {
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-e"}));
    AMainFrame* frame = run.app.MainFrame();
    theIniFile.WriteString("ORLO Telvan", "FileOpenDir", dir.str().c_str());
    RunModals([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_NEW)); },
              {[&](QWidget* d) {
                   auto* description = d->findChild<QLineEdit*>(QStringLiteral("descriptionEdit"));
                   description->setText(QStringLiteral("Bridge partners"));
                   d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Bridge"));
                   qobject_cast<QDialog*>(d)->accept();
               },
               ClickOk});
    const std::string path = (dir / "Bridge.db").string();
    ASSERT_TRUE(run.HasPanes());
    EXPECT_EQ(run.windows.DocumentPath(), path);
    EXPECT_EQ(run.windows.DocumentDescription(), "Bridge partners");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Setting("FileOpenDir"), dir.str());
}

// File New with no database open, in place of a database on a disk that fills up before the
// new one is whole: the user hears that the disk is full, the database there stays as it was,
// and nothing of the new one is left.
TEST_F(ProgramStartTest, FileNewOnAFullDiskKeepsTheDatabaseThere) {
    testsupport::SmallDisk disk(1024 * 1024);
    if (!disk.Ready()) GTEST_SKIP() << disk.Why();
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-e"}));
    const std::string old = (disk / "Old.db").string();
    MakeQuietDatabase(old, "Old", [](ADBFileSet&, ADatabase& db) { AddContact(db, "Adams"); });
    ASSERT_GT(disk.FillUp("fill"), 0u);
    std::vector<std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(disk.path())) before.push_back(entry.path().string());
    theIniFile.WriteString("ORLO Telvan", "FileOpenDir", disk.path().string().c_str());
    prompt.QueueAnswer(IDYES);  // replace the database there
    QString said;
    RunModals([&] { EXPECT_TRUE(run.app.MainFrame()->RunCommand(ID_FILE_NEW)); },
              {[&](QWidget* d) {
                   d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Old"));
                   qobject_cast<QDialog*>(d)->accept();
               },
               ClickOk,
               [&](QWidget* d) {
                   // The program's message window, over the main window.
                   if (auto* text = qobject_cast<QPlainTextEdit*>(uitest::Control(d, 1041))) said = text->toPlainText();
                   ClickOk(d);
               }});
    EXPECT_TRUE(said.contains(QStringLiteral("The disk is full."))) << said.toStdString();
    EXPECT_EQ(prompt.Texts().size(), 1u);
    EXPECT_FALSE(run.HasPanes());
    std::vector<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(disk.path())) after.push_back(entry.path().string());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    ADBFileSet files(old.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.GetRecordCount(), 1u);
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// File New, Rebuild Indexes of the new database, File Open of the one before and Rebuild
// Indexes of it, round after round in one run, and at the end a rebuild with no database open:
// every table file the engine takes on is let go again, so no round runs out of room (each
// takes on a database's dozen tables, past the engine connection's limit after one round).
TEST_F(ProgramStartTest, NewOpenAndRebuildIndexesCanBeRepeatedInOneRun) {
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-e"}));
    AMainFrame* frame = run.app.MainFrame();
    theIniFile.WriteString("ORLO Telvan", "FileOpenDir", dir.str().c_str());
    auto typeFileName = [](const std::string& name) {
        return [name](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(name));
            qobject_cast<QDialog*>(d)->accept();
        };
    };
    auto rebuild = [&](const std::string& path) {
        prompt.QueueAnswer(IDYES);
        RunModals([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_REBUILD_INDEXES)); }, {typeFileName(path), ClickOk});
    };
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "Round" + std::to_string(round);
        RunModals([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_NEW)); },
                  {[&](QWidget* d) {
                       d->findChild<QLineEdit*>(QStringLiteral("descriptionEdit"))->setText(QString::fromStdString(name));
                       typeFileName(name)(d);
                   },
                   ClickOk});
        ASSERT_EQ(run.windows.DocumentPath(), (dir / (name + ".db")).string());
        rebuild((dir / (name + ".db")).string());
        const std::string earlier = (dir / ("Round" + std::to_string(round > 1 ? round - 1 : 1) + ".db")).string();
        RunModals([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_OPEN)); }, {typeFileName(earlier)});
        ASSERT_EQ(run.windows.DocumentPath(), earlier);
        rebuild(earlier);
    }
    rebuild((dir / "Round2.db").string());
    // Only the questions of the rebuilds were asked: no engine error came up.
    for (const std::string& text : prompt.Texts())
        EXPECT_EQ(text.rfind(FindResourceString(IDS_ASK_REBUILD), 0), 0u) << text << " (after " << prompt.Texts().size() << " texts)";
    EXPECT_EQ(prompt.Texts().size(), 9u);
}

// File > Rebuild Indexes of a database that cannot be rebuilt here says why before it asks
// anything: with no database open and with another open (which stays open), for a database
// whose folder this program cannot hold, for one the "ReadOnly" setting keeps from change, and
// for a main file without its folder of tables, which lacks its tables (no folder to hold).
TEST_F(ProgramStartTest, RebuildIndexesRefusesADatabaseThatMayOnlyBeReadBeforeItsQuestion) {
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-e"}));
    AMainFrame* frame = run.app.MainFrame();
    const std::string open = (dir / "Open.db").string();
    const std::string locked = (dir / "locked" / "Locked.db").string();
    fs::create_directories(dir / "locked");
    MakeQuietDatabase(open, "Open");
    MakeQuietDatabase(locked, "Locked");
    // A directory where the folder's lock file would be: this program may only read there.
    fs::create_directory(dir / "locked" / kDbiFolderRecordName);
    const std::string onlyRead = "This database may only be read and cannot be rebuilt: ";
    const std::string lonely = (dir / "Lonely.db").string();
    fs::copy_file(open, lonely);
    const std::string noTables = std::string(FindResourceString(IDS_NO_SUB_TABLE)) + "\n" +
                                 (dir / "Lonely" / "ORLOTVMN.DB").string();
    const struct {
        const char* what;
        bool withOpen;
        bool readOnlySetting;
        std::string target;
        std::string said;
    } cases[] = {
        {"no database open", false, false, locked, onlyRead},
        {"another database open", true, false, locked, onlyRead},
        {"the program set to read only", false, true, open, FindResourceString(IDS_NOT_AUTHORIZED)},
        {"a main file without its tables", false, false, lonely, noTables},
        {"a main file without its tables, another database open", true, false, lonely, noTables},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withOpen) {
            ASSERT_TRUE(run.app.OpenDatabase(open, "", true));
        }
        theIniFile.WriteBool("ORLO Telvan", "ReadOnly", c.readOnlySetting);
        const size_t told = prompt.Texts().size();
        RunModals([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_REBUILD_INDEXES)); },
                  {[&](QWidget* d) {
                      d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(c.target));
                      qobject_cast<QDialog*>(d)->accept();
                  }});
        ASSERT_EQ(prompt.Texts().size(), told + 1) << "asked before it refused";
        EXPECT_EQ(prompt.Texts().back().rfind(c.said, 0), 0u) << prompt.Texts().back();
        EXPECT_EQ(run.windows.DocumentPath(), c.withOpen ? open : "");
        theIniFile.WriteBool("ORLO Telvan", "ReadOnly", false);
        run.windows.CloseDocument();
    }
}

TEST_F(ProgramStartTest, RebuildIndexesWithNoDatabaseOpenRepairsOrphansWhenAsked) {
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-e"}));
    // A database whose first contact lost its contact row: 3 numbers, 2 user fields and 2
    // category links point at nothing.
    const std::string path = (dir / "Orphans.db").string();
    MakeQuietDatabase(path, "Orphans", [](ADBFileSet& files, ADatabase& db) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName("Adams");
        r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 0, 0, 0, "555-0100", ""));
        r.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", 0, 0, 0, "555-0101", ""));
        r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, "1 May"));
        r.AddCategory("FRIENDS");
        ASSERT_TRUE(db.AddRecord(r));
        ARecordKeyTable keys(theDBEngine->GetDatabaseHandle(), files);
        ASSERT_TRUE(keys.Open());
        ASSERT_TRUE(keys.SeekId(r.GetId()));
        ASSERT_TRUE(keys.Delete());
    });
    prompt.QueueAnswer(IDYES);
    bool fixOffered = false;
    RunModals([&] { EXPECT_TRUE(run.app.MainFrame()->RunCommand(ID_FILE_REBUILD_INDEXES)); },
              {[&](QWidget* d) {
                   d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(path));
                   qobject_cast<QDialog*>(d)->accept();
               },
               [&](QWidget* indexes) {
                   fixOffered = uitest::Control(indexes, IDC_INDEX_FIX_ORPHANS)->isVisible();
                   ClickOk(indexes);
               }});
    EXPECT_TRUE(fixOffered);
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], std::string(FindResourceString(IDS_ASK_REBUILD)) + path + "?");
    EXPECT_EQ(prompt.Texts()[1], "4 orphan records were fixed.");
    EXPECT_FALSE(run.HasPanes());
}

// With a database open, the File commands that close it say on the information line what they
// did once they are done: Rebuild Indexes and Delete of the open database; Delete of another
// database leaves the open one and says so too.
TEST_F(ProgramStartTest, FileCommandsThatCloseTheDatabaseLeaveWhatTheyDidOnTheInformationLine) {
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-e"}));
    AMainFrame* frame = run.app.MainFrame();
    const std::string path = (dir / "Phones.db").string();
    const std::string other = (dir / "Other.db").string();
    MakeQuietDatabase(path, "Phones", [](ADBFileSet&, ADatabase& db) { AddContact(db, "Adams"); });
    MakeQuietDatabase(other, "Other");
    auto typeFileName = [](const std::string& name) {
        return [name](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(name));
            qobject_cast<QDialog*>(d)->accept();
        };
    };
    auto line = [&] { return frame->StatusBar()->Message().toStdString(); };

    ASSERT_TRUE(run.app.OpenDatabase(path, "", true));
    prompt.QueueAnswer(IDYES);
    RunModals([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_REBUILD_INDEXES)); }, {typeFileName(path), ClickOk});
    EXPECT_FALSE(run.HasPanes());
    EXPECT_EQ(line(), path + " has been rebuilt.");

    ASSERT_TRUE(run.app.OpenDatabase(path, "", true));
    prompt.QueueAnswer(IDYES);
    RunModals([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_DELETE)); }, {typeFileName(other)});
    EXPECT_TRUE(run.HasPanes());
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(line(), other + " has been deleted.");

    prompt.QueueAnswer(IDYES);
    RunModals([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_DELETE)); }, {typeFileName(path)});
    EXPECT_FALSE(run.HasPanes());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(line(), path + " has been deleted.");
    EXPECT_EQ(prompt.Texts().size(), 3u) << prompt.Texts().back();
}

// Under the "ReadOnly" setting the start has the rights a database's close leaves: File Delete
// is off from the first moment, as it is after a database was opened and closed.
TEST_F(ProgramStartTest, UnderTheReadOnlySettingTheStartHasTheRightsOfAClose) {
    MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "ReadOnly", true);
    Run run;
    ASSERT_TRUE(run.app.InitInstance({"-e"}));
    AMainFrame* frame = run.app.MainFrame();
    auto deleteEnabled = [&] {
        frame->UpdateCommands();
        QAction* action = frame->Action(ID_FILE_DELETE);
        return action && action->isEnabled();
    };
    EXPECT_TRUE(theUserRights->IsReadOnly());
    EXPECT_FALSE(deleteEnabled());
    const std::string path = (dir / "Phones.db").string();
    MakeQuietDatabase(path, "Phones");
    ASSERT_TRUE(run.app.OpenDatabase(path, "", true));
    EXPECT_FALSE(deleteEnabled());
    run.windows.CloseDocument();
    EXPECT_TRUE(theUserRights->IsReadOnly());
    EXPECT_FALSE(deleteEnabled());
}

// The program installs its telephony once the start has opened the database (main's order):
// the record shown first then has a working Dial button beside its number, as every record
// shown later has; without the telephony nothing can dial and the button is off again.
TEST_F(ProgramStartTest, TheFirstRecordShownDialsOnceTheTelephonyIsInstalled) {
    const std::string path = (dir / "Calls.db").string();
    {
        Run run;
        ASSERT_TRUE(run.app.InitInstance({"-e"}));
        MakeQuietDatabase(path, "Calls", [](ADBFileSet&, ADatabase& db) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName("Adams");
            r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, "555-0100", ""));
            ASSERT_TRUE(db.AddRecord(r));
        });
    }
    Run run;
    ASSERT_TRUE(run.app.InitInstance({path}));
    ASSERT_TRUE(run.HasPanes());
    auto* record = qobject_cast<ARecordPane*>(run.app.MainFrame()->RecordPane());
    ASSERT_NE(record, nullptr);
    auto* number = qobject_cast<QLineEdit*>(FindControl(record->Page(), IDC_REC_PHONE));
    QWidget* dial = FindControl(record->Page(), IDC_REC_PHONE_DIAL);
    ASSERT_NE(number, nullptr);
    ASSERT_NE(dial, nullptr);
    // The List window shows its first record in the Record window a moment after the start.
    uitest::WaitUntil([&] { return !number->text().isEmpty(); });
    ASSERT_EQ(number->text(), QStringLiteral("555-0100"));
    EXPECT_FALSE(dial->isEnabled());  // nothing can dial yet
    {
        ATelephonyCommands telephony(theIniFile);
        telephony.Install(run.app.MainFrame());
        EXPECT_TRUE(dial->isEnabled());
    }
    EXPECT_FALSE(dial->isEnabled());
}

}  // namespace
