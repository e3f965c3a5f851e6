// The File menu's recent databases on the real program: each open puts its database first,
// six are kept in the settings file and come back at the next start, a click on an entry opens
// that database, and an entry whose file is gone leaves the list when its open fails.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "database/ADBFileSet.h"
#include "foundation/MIniFile.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "shell/ADocumentManager.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/ATelvanApp.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(RegistryFilePath());
        std::filesystem::remove(SettingsFilePath("IDAPI.CFG"));
        std::filesystem::remove(SettingsFilePath("ORLOTVN.INI"));
        MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "Splash560", true);
        SetDocumentManager(&windows);
    }
    void TearDown() override {
        if (app) Stop();
        SetDocumentManager(nullptr);
    }
    // A start with no database, as "orlotvn -e" (the first one asks for the network folder).
    void Start() {
        app = std::make_unique<ATelvanApp>();
        bool started = false;
        if (std::filesystem::exists(SettingsFilePath("IDAPI.CFG"))) {
            started = app->InitInstance({"-e"});
        } else {
            uitest::RunModal([&] { started = app->InitInstance({"-e"}); return 0; },
                             [&](QWidget* setup) { uitest::Click(setup, IDOK); });
        }
        ASSERT_TRUE(started);
        app->MainFrame()->activateWindow();
    }
    void Stop() {
        windows.CloseDocument();
        app->ExitInstance();
        app.reset();
    }
    std::string MakeDatabase(const std::string& name) {
        const std::string path = (dir.path() / name).string();
        ADBFileSet files(path.c_str(), name.c_str());
        // The program asks which indexes the new database gets: the proposed ones.
        bool created = false;
        uitest::RunModal([&] { created = files.Create(); return 0; }, [](QWidget* indexes) { uitest::Click(indexes, IDOK); });
        EXPECT_TRUE(created);
        return std::filesystem::weakly_canonical(path).string();
    }
    // The texts of the File menu's recent entries, top down.
    std::vector<std::string> MenuEntries() const {
        std::vector<std::string> texts;
        for (QAction* action : app->MainFrame()->RecentFileActions()) texts.push_back(action->text().toStdString());
        return texts;
    }
    std::vector<std::string> Stored() const {
        std::vector<std::string> stored;
        for (int i = 1; i <= 8; ++i) {
            std::unique_ptr<MString> value(theIniFile.GetString("Recent File List", ("File" + std::to_string(i)).c_str(), ""));
            stored.push_back(value ? value->ToStdString() : std::string());
        }
        while (!stored.empty() && stored.back().empty()) stored.pop_back();
        return stored;
    }
    // Opens the File menu with Alt+F and picks the entry by its number key.
    void ChooseFromFileMenu(char digit) {
        AMainFrame* frame = app->MainFrame();
        QMenu* file = frame->menuBar()->actions().first()->menu();
        ASSERT_NE(file, nullptr);
        // The entry's digit once the menu is open, then a wait until it has closed and what the
        // entry posted has come.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame)) << "the main window is not the active one";
        uitest::OnPopup pick([digit](QWidget* menu) {
            QTest::keyClick(menu, static_cast<Qt::Key>(Qt::Key_0 + (digit - '0')));
        });
        QTest::keyClick(frame, Qt::Key_F, Qt::AltModifier);
        ASSERT_TRUE(uitest::WaitUntil([&] { return pick.Ran() && !QApplication::activePopupWidget(); }))
            << "the File menu did not open and close";
        EXPECT_TRUE(uitest::Drain());
    }
    std::string Opened() { return windows.Document().GetDatabasePath().ToStdString(); }
    // File > New of `name` with that description; the new database's indexes, asked once the
    // file dialog has gone, are answered with `indexes` (IDOK: the proposed ones).
    void NewDatabase(const QString& name, const QString& description, int indexes) {
        QWidget* fileDialog = nullptr;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == fileDialog) return;
            answer.stop();
            uitest::Click(modal, indexes);
        });
        uitest::RunModal([&] { EXPECT_TRUE(app->MainFrame()->RunCommand(ID_FILE_NEW)); return 0; }, [&](QWidget* d) {
            fileDialog = d;
            if (!description.isEmpty())
                uitest::Type(d->findChild<QLineEdit*>(QStringLiteral("descriptionEdit")), description);
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            uitest::Retype(edit, name);
            answer.start();
            uitest::Key(edit, Qt::Key_Return);
        });
        EXPECT_FALSE(answer.isActive()) << "the indexes were not asked";
    }

    testsupport::TempDir dir{"orlotvn-recent"};
    MScriptedPrompt prompt;
    MScriptedProgress progress;
    APhonebookWindows windows;
    std::unique_ptr<ATelvanApp> app;
};

TEST_F(RecentFilesTest, OpensAreListedMostRecentFirstStoredAndOpenedFromTheMenu) {
    Start();
    EXPECT_TRUE(MenuEntries().empty());
    std::vector<std::string> paths;
    for (const char* name : {"A.db", "B.db", "C.db"}) {
        paths.push_back(MakeDatabase(name));
        ASSERT_TRUE(app->OpenDatabase(paths.back(), "", true));
    }
    EXPECT_EQ(Stored(), (std::vector<std::string>{paths[2], paths[1], paths[0]}));
    ASSERT_EQ(MenuEntries().size(), 3u);
    EXPECT_EQ(MenuEntries()[0].substr(0, 3), "&1 ");
    EXPECT_NE(MenuEntries()[0].find("C.db"), std::string::npos);
    EXPECT_NE(MenuEntries()[2].find("A.db"), std::string::npos);

    // Entry 3 (A) from the menu: A is open and comes first; nothing is listed twice.
    ChooseFromFileMenu('3');
    EXPECT_EQ(Opened(), paths[0]);
    EXPECT_EQ(Stored(), (std::vector<std::string>{paths[0], paths[2], paths[1]}));

    // Six places: the oldest entries fall off.
    for (const char* name : {"D.db", "E.db", "F.db", "G.db"}) {
        paths.push_back(MakeDatabase(name));
        ASSERT_TRUE(app->OpenDatabase(paths.back(), "", true));
    }
    const std::vector<std::string> six = {paths[6], paths[5], paths[4], paths[3], paths[0], paths[2]};
    EXPECT_EQ(Stored(), six);
    EXPECT_EQ(MenuEntries().size(), 6u);

    // The next start offers the same list, and its entries open.
    Stop();
    Start();
    EXPECT_EQ(MenuEntries().size(), 6u);
    EXPECT_NE(MenuEntries()[5].find("C.db"), std::string::npos);
    ChooseFromFileMenu('6');
    EXPECT_EQ(Opened(), paths[2]);
    EXPECT_EQ(Stored().front(), paths[2]);
    EXPECT_EQ(Stored().size(), 6u);
}

// With a database open, File Open and File New are the open database's own commands: what
// they open or make enters the list as well, first, as the menu shows it.
TEST_F(RecentFilesTest, DatabasesOpenedOrMadeWhileAnotherIsOpenEnterTheList) {
    Start();
    const std::string first = MakeDatabase("First.db");
    const std::string second = MakeDatabase("Second.db");
    ASSERT_TRUE(app->OpenDatabase(first, "", true));
    AMainFrame* frame = app->MainFrame();
    theIniFile.WriteString("ORLO Telvan", "FileOpenDir", dir.str().c_str());
    uitest::RunModal([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_OPEN)); return 0; }, [&](QWidget* d) {
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        uitest::Retype(name, QStringLiteral("Second.db"));
        uitest::Key(name, Qt::Key_Return);
    });
    ASSERT_EQ(Opened(), second);
    EXPECT_EQ(Stored(), (std::vector<std::string>{second, first}));

    // The new database's indexes, asked once the file dialog has gone: the proposed ones.
    NewDatabase(QStringLiteral("Third"), QStringLiteral("Third"), IDOK);
    const std::string third = std::filesystem::weakly_canonical(dir.path() / "Third.db").string();
    ASSERT_EQ(Opened(), third);
    EXPECT_EQ(Stored(), (std::vector<std::string>{third, second, first}));
    ASSERT_EQ(MenuEntries().size(), 3u);
    EXPECT_NE(MenuEntries()[0].find("Third.db"), std::string::npos);
    EXPECT_NE(MenuEntries()[1].find("Second.db"), std::string::npos);
}

// A database the program deletes leaves the list at once, from the menu and the settings file,
// whichever File > Delete runs: the program's with no database open, or the open database's,
// for another database or itself. File > New over a database, cancelled at its indexes,
// deletes nothing: the database stays whole, and listed.
TEST_F(RecentFilesTest, ADatabaseTheProgramDeletesLeavesTheList) {
    Start();
    std::vector<std::string> paths;
    for (const char* name : {"A.db", "B.db", "C.db", "D.db"}) {
        paths.push_back(MakeDatabase(name));
        ASSERT_TRUE(app->OpenDatabase(paths.back(), "", true));
    }
    windows.CloseDocument();
    AMainFrame* frame = app->MainFrame();
    theIniFile.WriteString("ORLO Telvan", "FileOpenDir", dir.str().c_str());
    // File > Delete of `name`, answered Yes.
    auto remove = [&](const char* name) {
        prompt.QueueAnswer(IDYES);
        uitest::RunModal([&] { EXPECT_TRUE(frame->RunCommand(ID_FILE_DELETE)); return 0; }, [&](QWidget* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            uitest::Retype(edit, QString::fromLatin1(name));
            uitest::Key(edit, Qt::Key_Return);
        });
    };
    auto listed = [&](const std::vector<std::string>& expected) {
        EXPECT_EQ(Stored(), expected);
        ASSERT_EQ(MenuEntries().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NE(MenuEntries()[i].find(std::filesystem::path(expected[i]).filename().string()), std::string::npos);
    };

    remove("C.db");  // no database open: the program's own command
    EXPECT_FALSE(std::filesystem::exists(paths[2]));
    listed({paths[3], paths[1], paths[0]});

    ASSERT_TRUE(app->OpenDatabase(paths[0], "", true));
    remove("B.db");  // another database than the open one
    EXPECT_FALSE(std::filesystem::exists(paths[1]));
    EXPECT_EQ(Opened(), paths[0]);
    listed({paths[0], paths[3]});
    remove("A.db");  // the open one itself
    EXPECT_FALSE(std::filesystem::exists(paths[0]));
    EXPECT_EQ(Opened(), "");
    listed({paths[3]});

    // File > New over D, whose indexes are then cancelled: D stays as it was.
    const std::string contacts = ADBFileSet(paths[3].c_str()).GetContactsPath().ToStdString();
    const std::string header = testsupport::ReadFile(paths[3]), table = testsupport::ReadFile(contacts);
    prompt.QueueAnswer(IDYES);
    NewDatabase(QStringLiteral("D.db"), QString(), IDCANCEL);
    EXPECT_EQ(testsupport::ReadFile(paths[3]), header);
    EXPECT_EQ(testsupport::ReadFile(contacts), table);
    listed({paths[3]});
    EXPECT_EQ(prompt.PendingAnswers(), 0u);
}

TEST_F(RecentFilesTest, AnEntryWhoseFileIsGoneLeavesTheListWhenNotMadeAnew) {
    Start();
    const std::string kept = MakeDatabase("Kept.db");
    const std::string gone = MakeDatabase("Gone.db");
    ASSERT_TRUE(app->OpenDatabase(kept, "", true));
    ASSERT_TRUE(app->OpenDatabase(gone, "", true));
    windows.CloseDocument();
    ASSERT_TRUE(DeleteDatabase(gone.c_str()));
    ASSERT_EQ(Stored(), (std::vector<std::string>{gone, kept}));

    // The program offers to make it anew; No: the entry goes, from the menu and the file.
    prompt.QueueAnswer(IDNO);
    ChooseFromFileMenu('1');
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find("Gone.db"), std::string::npos);
    EXPECT_EQ(Stored(), (std::vector<std::string>{kept}));
    ASSERT_EQ(MenuEntries().size(), 1u);
    EXPECT_NE(MenuEntries()[0].find("Kept.db"), std::string::npos);

    // A settings file with an empty place and a repeated entry: both are skipped.
    Stop();
    theIniFile.WriteString("Recent File List", "File2", "");
    theIniFile.WriteString("Recent File List", "File3", kept.c_str());
    Start();
    EXPECT_EQ(MenuEntries().size(), 1u);
}

}  // namespace
