// The Options sheet and security administration as a user meets them in the main window, on a
// database without security and on a secured one: File > Administer places the database under
// security and sets its password, which the next opening asks for; Security Status says what the
// program knows; Edit > Options shows the pages the user's assignment grants and changes the
// records that use the types and categories; rights edited in the rights sheet decide what the
// user may do once the database is opened again.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <map>

#include "database/ASecurityAdmin.h"
#include "database/ASecurityTables.h"
#include "database/ui/ARightsSheet.h"
#include "database/ui/ASecurityDialogs.h"
#include "database/ui/ASecurityGrids.h"
#include "foundation/ui/MListBox.h"
#include "foundation/ui/MPathLabel.h"
#include "phonebook/AListCommands.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "printing/RecordFieldText.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AOptionsPropertySheet.h"
#include "shell/ui/AProgramDatabaseUi.h"
#include "tests/database/DbTestSupport.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/phonebook_ui/MainWindowTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

void Retype(QWidget* dialog, int id, const QString& text) {
    auto* edit = uitest::ControlAs<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    uitest::Key(edit, Qt::Key_Delete);
    uitest::Type(edit, text);
}

void ClickItem(QListWidget* list, const QString& text) {
    auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(found.first()).center());
}

void ShowTab(QTabWidget* tabs, QWidget* page) {
    const int index = tabs->indexOf(page);
    ASSERT_GE(index, 0);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(index).center());
}

// Presses `button` on `page`, which opens the text entry; `typed` replaces its text (nothing
// typed when null) and OK closes it.
void Enter(QWidget* page, int button, const char* typed) {
    uitest::RunModal(
        [&] {
            uitest::Click(page, button);
            return 0;
        },
        [&](QWidget* d) {
            if (typed) Retype(d, IDC_TEXT_ENTRY_EDIT, QString::fromUtf8(typed));
            uitest::Click(d, IDOK);
        });
}

std::vector<std::string> TabTitles(QTabWidget* tabs) {
    std::vector<std::string> titles;
    for (int i = 0; i < tabs->count(); ++i) titles.push_back(tabs->tabText(i).trimmed().toStdString());
    return titles;
}

}  // namespace

class SecuredDatabaseTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (!securityFromTheStart) {
            ShowMainWindow();
            path = Create();
            databaseUi = std::make_unique<AProgramDatabaseUi>();
            databaseUi->SetMainFrame(frame.get());
            return;
        }
        ASSERT_TRUE(CreateSecurityTables());
        ShowMainWindow();
        path = Create();
        {
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            MRecord r;
            dbtest::FillRecord(r, "Adams");
            ASSERT_TRUE(db.AddRecord(r));
            recordId = r.GetId();
        }
        me = GetOrCreateUserId(nullptr);
        bob = GetOrCreateUserId("bob");
        ASSERT_NE(me, 0);
        // The program's own database windows: the password dialog when a database asks for one.
        databaseUi = std::make_unique<AProgramDatabaseUi>();
        databaseUi->SetMainFrame(frame.get());
    }
    void TearDown() override {
        CloseMainWindow();
        databaseUi.reset();
        MainWindowTest::TearDown();
    }

    // Opens the database in the main window; `password` is typed when the database asks for
    // one.
    bool Open(const char* password = nullptr) {
        bool asked = false;
        bool opened = false;
        if (password) {
            uitest::RunModal([&] { return (opened = windows->OpenDocument(path, "", false)) ? 1 : 0; },
                             [&](QWidget* d) {
                                 asked = true;
                                 Retype(d, IDC_PASSWORD_EDIT, QString::fromUtf8(password));
                                 uitest::Click(d, IDOK);
                             });
            EXPECT_TRUE(asked) << "the password was asked";
        } else {
            opened = windows->OpenDocument(path, "", false);
        }
        uitest::Pump();
        return opened;
    }
    void Close() {
        windows->CloseDocument();
        uitest::Pump();
    }
    bool Enabled(int id) {
        frame->UpdateCommands();
        QAction* action = frame->Action(id);
        return action && action->isEnabled();
    }
    // Runs the menu command, whose window `script` answers.
    void Command(int id, const std::function<void(QWidget*)>& script) {
        uitest::RunModal([&] { return frame->RunCommand(id) ? 1 : 0; }, script, 30000);
    }
    std::map<int, std::string> SecurityStatus() {
        std::map<int, std::string> shown;
        ASecurityStatusDialog dialog(frame.get());
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            for (int id = IDC_STATUS_SECURITY; id <= IDC_STATUS_PASSWORD; ++id)
                shown[id] = uitest::ControlAs<QLabel>(d, id)->text().toStdString();
            uitest::Click(d, IDOK);
        });
        return shown;
    }
    // Reads the test record as stored and answers what `names` makes of it.
    std::vector<std::string> OfRecord(const std::function<std::vector<std::string>(ADatabase&, MRecord&)>& names) {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        EXPECT_TRUE(db.Open());
        MRecord r;
        r.SetIgnoreRights(1);
        EXPECT_TRUE(db.ReadRecord(r, recordId));
        return names(db, r);
    }
    std::vector<std::string> PhoneTypesOfRecord() {
        return OfRecord([](ADatabase& db, MRecord& r) {
            std::vector<std::string> types;
            for (int i = 0; i < r.GetPhoneList().GetCount(); ++i) {
                MString name;
                db.GetPhoneTypeName(static_cast<int16_t>(r.GetPhoneList().GetAt(i)->m_type), name);
                types.push_back(name.ToStdString());
            }
            return types;
        });
    }
    std::vector<std::string> FieldTypesOfRecord() {
        return OfRecord([](ADatabase& db, MRecord& r) {
            std::vector<std::string> types;
            for (int i = 0; i < r.GetFieldList().GetCount(); ++i) {
                MString name;
                db.GetFieldTypeName(static_cast<int16_t>(r.GetFieldList().GetAt(i)->m_type), name);
                types.push_back(name.ToStdString());
            }
            return types;
        });
    }
    std::vector<std::string> CategoriesOfRecord() {
        return OfRecord([](ADatabase&, MRecord& r) {
            std::vector<std::string> names;
            for (int i = 0; i < r.GetCategoryCount(); ++i) names.push_back(r.GetCategory(i));
            return names;
        });
    }
    // Places the database under security with the user as its administrator.
    int32_t Secure() {
        ASecuredFileTable files;
        EXPECT_TRUE(files.Open(0));
        EXPECT_TRUE(files.BeginInsert());
        files.m_path = path.c_str();
        files.m_owner = me;
        EXPECT_TRUE(files.Post());
        const int32_t id = files.m_id;
        files.Close();
        EXPECT_EQ(SetDatabaseSecurityId(id, 560, path.c_str()), id);
        EXPECT_TRUE(GrantAdministrator(id, me));
        return id;
    }

    // False: the tables of security are not made before the test (and no user is known).
    bool securityFromTheStart = true;
    std::unique_ptr<AProgramDatabaseUi> databaseUi;
    std::string path;
    double recordId = 0;
    int32_t me = 0, bob = 0;
    MScriptedPrompt prompt;
};

TEST_F(SecuredDatabaseTest, AdministerSecuresAnOpenDatabaseAndItsPasswordIsAskedAtTheNextOpening) {
    ASSERT_TRUE(Open());
    std::map<int, std::string> before = SecurityStatus();
    EXPECT_EQ(before[IDC_STATUS_FILE_ID], "0");
    EXPECT_EQ(before[IDC_STATUS_PASSWORD], "No");

    // Options works on the database as it is: a telephone type added through the sheet.
    ASSERT_TRUE(Enabled(kCmdOptions));
    Command(kCmdOptions, [&](QWidget* d) {
        auto* sheet = qobject_cast<AOptionsPropertySheet*>(d);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->Tabs()->count(), 6);
        Enter(sheet->PhoneTypesPage(), IDC_PHONE_TYPE_ADD, "Boat");
        sheet->Button(IDOK)->click();
    });

    // Administer: the question, then the file security dialog, where the password is set.
    ASSERT_TRUE(Enabled(kCmdFileAdminister));
    prompt.QueueAnswer(IDYES);
    QString caption, ruled;
    Command(kCmdFileAdminister, [&](QWidget* d) {
        caption = d->windowTitle();
        // The whole path where it fits, else shortened by the rule of every shown path.
        ruled = ElidedPathTitle(d, QStringLiteral("Edit File - "), QString::fromStdString(path));
        Retype(d, IDC_FILESEC_DESCRIPTION, "Team phones");
        Retype(d, IDC_FILESEC_PASSWORD, "open sesame");
        Retype(d, IDC_FILESEC_CONFIRM, "open sesame");
        uitest::SaveScreenshot(d, "administer_new_file");
        uitest::Click(d, IDOK);
    });
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_ASK_ADMINISTER));
    EXPECT_EQ(caption, ruled);
    const int32_t fileId = GetDatabaseSecurityId(path.c_str());
    ASSERT_NE(fileId, 0);
    EXPECT_TRUE(VerifyFilePassword(fileId, "OPEN SESAME"));
    EXPECT_TRUE(IsFileAdministrator(fileId));
    std::map<int, std::string> after = SecurityStatus();
    EXPECT_EQ(after[IDC_STATUS_FILE_ID], std::to_string(fileId));
    EXPECT_EQ(after[IDC_STATUS_PASSWORD], "Yes");
    EXPECT_EQ(after[IDC_STATUS_ACCESS], "Admin");

    // The next opening asks for the password; the type added before is still there.
    Close();
    ASSERT_TRUE(Open("open sesame"));
    EXPECT_TRUE(Enabled(kCmdOptions));
    Command(kCmdOptions, [&](QWidget* d) {
        auto* sheet = qobject_cast<AOptionsPropertySheet*>(d);
        ASSERT_NE(sheet, nullptr);
        auto items = sheet->PhoneTypesPage()->List()->findItems("Boat", Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1);
        sheet->Button(IDCANCEL)->click();
    });
    // A wrong password keeps the database closed.
    Close();
    prompt.QueueAnswer(IDOK);
    EXPECT_FALSE(Open("open says me"));
    EXPECT_EQ(prompt.Texts().back(), FindResourceString(IDS_INCORRECT_PASSWORD));
}

// Security switched on by the administrator's command, run as the real program, and the
// database then opened in the main window: the password given to the command in small letters
// opens it through the password dialog, typed as given or in capitals; so does a password an
// earlier release of the command stored as typed.
class CreatedSecurityTest : public SecuredDatabaseTest {
protected:
    CreatedSecurityTest() { securityFromTheStart = false; }
};

TEST_F(CreatedSecurityTest, ThePasswordGivenToTheCommandOpensTheDatabaseTypedInEitherCase) {
    QProcess command;
    command.start(QString::fromStdString((testsupport::BinDir() / "orlotvn").string()),
                  {"--create-security", QString::fromStdString(path)});
    ASSERT_TRUE(command.waitForStarted());
    // The confirmation is the same password in capitals: letters count alike in either case.
    command.write("secret\nSECRET\n");
    command.closeWriteChannel();
    ASSERT_TRUE(command.waitForFinished(60000));
    ASSERT_EQ(command.exitCode(), 0) << command.readAllStandardError().toStdString();
    ASSERT_NE(GetDatabaseSecurityId(path.c_str()), 0);
    // The program starts after the command: it knows its user from the new tables.
    LoadUserRights(rights);
    ASSERT_TRUE(rights.IsSecurityActive());

    for (const char* typed : {"secret", "SECRET", "Secret"}) {
        SCOPED_TRACE(typed);
        EXPECT_TRUE(Open(typed));
        EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
        Close();
    }
    prompt.QueueAnswer(IDOK);
    EXPECT_FALSE(Open("secrets"));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_INCORRECT_PASSWORD));

    // A database an earlier release of the command secured kept the password as typed, small
    // letters and all: it still opens with the password typed that way.
    {
        char hash[crypto_pwhash_STRBYTES];
        ASSERT_EQ(crypto_pwhash_str(hash, "secret", 6, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                    crypto_pwhash_MEMLIMIT_INTERACTIVE),
                  0);
        ASecuredFileTable files;
        ASSERT_TRUE(files.Open(0));
        ASSERT_TRUE(files.FindById(GetDatabaseSecurityId(path.c_str())));
        ASSERT_TRUE(files.LockRow());
        files.m_passwordHash = hash;
        ASSERT_TRUE(files.Post());
    }
    EXPECT_TRUE(Open("secret"));
    EXPECT_EQ(prompt.Texts().size(), 1u);
    Close();
}

TEST_F(SecuredDatabaseTest, OnASecuredDatabaseOptionsShowsTheGrantedPagesAndChangesTheRecordsThatUseThem) {
    const int32_t fileId = Secure();
    // Bob administers the file; the user keeps full access without the Fields and Salutations
    // pages.
    ASSERT_EQ(AddAssignments(fileId, {bob}), ASecurityResult::Done);
    ASSERT_EQ(SetAssignmentRights(fileId, bob, kAccessAdministrator, nullptr, nullptr), ASecurityResult::Done);
    uint8_t features[128];
    std::fill(std::begin(features), std::end(features), 1);
    features[27] = 0;
    features[30] = 0;
    ASSERT_EQ(SetAssignmentRights(fileId, me, kAccessFull, features, nullptr), ASecurityResult::Done);

    ASSERT_TRUE(Open());
    EXPECT_FALSE(Enabled(kCmdFileAdminister)) << "not an administrator of this file";
    ASSERT_TRUE(Enabled(kCmdOptions));
    std::vector<std::string> titles;
    prompt.QueueAnswer(IDOK);  // the caution before deleting a telephone type
    prompt.QueueAnswer(IDOK);  // merge WORK into FRIENDS
    Command(kCmdOptions, [&](QWidget* d) {
        auto* sheet = qobject_cast<AOptionsPropertySheet*>(d);
        ASSERT_NE(sheet, nullptr);
        titles = TabTitles(sheet->Tabs());
        // Telephone types: one renamed, one deleted, one moved to the top.
        ATypeListPage* types = sheet->PhoneTypesPage();
        ClickItem(types->List(), "Office");
        Enter(types, IDC_PHONE_TYPE_CHANGE, "Desk");
        ClickItem(types->List(), "Mobile");
        Enter(types, IDC_PHONE_TYPE_DELETE, nullptr);
        ClickItem(types->List(), "Home");
        uitest::Click(types, IDC_PHONE_TYPE_UP);
        // Categories: one added, WORK merged into FRIENDS.
        ACategoriesPage* categories = sheet->CategoriesPage();
        ShowTab(sheet->Tabs(), categories);
        Enter(categories, IDC_CATEGORY_ADD, "travel");
        ClickItem(categories->List(), "WORK");
        Enter(categories, IDC_CATEGORY_CHANGE, "FRIENDS");
        uitest::SaveScreenshot(sheet, "options_secured_categories");
        sheet->Button(IDOK)->click();
    });
    EXPECT_EQ(titles, (std::vector<std::string>{"Telephone Types", "Categories", "Titles", "Companies"}));
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_CAUTION_DELETE_PHONE_TYPE));
    EXPECT_EQ(prompt.Texts()[1], FindResourceString(IDS_ASK_MERGE_CATEGORY));
    EXPECT_EQ(PhoneTypesOfRecord(), (std::vector<std::string>{"Desk", "Home"}));
    EXPECT_EQ(CategoriesOfRecord(), std::vector<std::string>{"FRIENDS"});
    MStringHandle order(theIniFile.GetString(theDatabaseSection.GetText(), "PhoneOrder", ""));
    EXPECT_EQ(order->ToStdString().rfind("Home,Desk,", 0), 0u) << order->ToStdString();

    // Read only: no Options at all.
    Close();
    EXPECT_FALSE(IsFileAdministrator(fileId));
    {
        ARightsTable table;
        ASSERT_TRUE(table.FindAssignment(fileId, me));
        ASSERT_TRUE(table.LockRow());
        table.m_accessRights = kAccessReadOnly;
        ASSERT_TRUE(table.Post());
    }
    ASSERT_TRUE(Open());
    EXPECT_FALSE(Enabled(kCmdOptions));
    EXPECT_EQ(SecurityStatus()[IDC_STATUS_ACCESS], "Read Only");
}

TEST_F(SecuredDatabaseTest, RightsEditedThroughAdministerTakeEffectWhenTheDatabaseIsOpenedAgain) {
    const int32_t fileId = Secure();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Enabled(kCmdFileAdminister));
    // File > Administer > Permissions > the user's row: "Edit: Telephone Types" switched off.
    const QString meName = QString::fromStdString(SecurityUserName().ToStdString());
    Command(kCmdFileAdminister, [&](QWidget* d) {
        uitest::RunModal(
            [&] {
                uitest::Click(d, IDC_FILESEC_PERMISSIONS);
                return 0;
            },
            [&](QWidget* p) {
                auto* grid = uitest::ControlAs<APrmsnGridControl>(p, IDC_PERM_GRID);
                ASSERT_NE(grid, nullptr);
                ASSERT_EQ(grid->model()->rowCount(), 1);
                const QModelIndex cell = grid->model()->index(0, 1);
                EXPECT_EQ(cell.data().toString(), meName);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(cell).center());
                uitest::RunModal(
                    [&] {
                        uitest::Click(p, IDC_PERM_RIGHTS);
                        return 0;
                    },
                    [&](QWidget* s) {
                        auto* sheet = qobject_cast<ARightsSheet*>(s);
                        ASSERT_NE(sheet, nullptr);
                        ShowTab(sheet->Tabs(), sheet->FeaturesPage());
                        QListWidget* features = sheet->FeaturesPage()->List();
                        ClickItem(features, "Edit: Telephone Types");
                        EXPECT_FALSE(features->item(26)->isSelected());
                        sheet->Button(IDOK)->click();
                    },
                    30000);
                uitest::Click(p, IDOK);
            },
            30000);
        uitest::Click(d, IDOK);
    });
    for (const std::string& text : prompt.Texts()) ADD_FAILURE() << text;
    ARightsTable table;
    ASSERT_TRUE(table.FindAssignment(fileId, me));
    EXPECT_EQ(table.m_features[26], 0);
    EXPECT_EQ(table.m_features[25], 1);

    Close();
    ASSERT_TRUE(Open());
    // The pages left still work on the secured database: a field type the record uses is
    // renamed, another deleted, one moved up, and a title typed into its word list.
    std::vector<std::string> titles;
    theIniFile.DeleteSection("Titles");
    prompt.QueueAnswer(IDOK);  // the caution before deleting a field type
    Command(kCmdOptions, [&](QWidget* d) {
        auto* sheet = qobject_cast<AOptionsPropertySheet*>(d);
        ASSERT_NE(sheet, nullptr);
        titles = TabTitles(sheet->Tabs());
        ATypeListPage* fields = sheet->FieldsPage();
        ASSERT_NE(fields, nullptr);
        ShowTab(sheet->Tabs(), fields);
        ClickItem(fields->List(), "Birthday");
        Enter(fields, IDC_FIELD_TYPE_CHANGE, "Anniversary");
        ClickItem(fields->List(), "Internet");
        Enter(fields, IDC_FIELD_TYPE_DELETE, nullptr);
        ClickItem(fields->List(), "CompuServe");
        uitest::Click(fields, IDC_FIELD_TYPE_UP);
        ShowTab(sheet->Tabs(), sheet->TitlesPage());
        QWidget* edit = uitest::Control(sheet->TitlesPage(), IDC_WORD_LIST_EDIT);
        ASSERT_NE(edit, nullptr);
        uitest::Type(edit, QStringLiteral("Engineer"));
        sheet->Button(IDOK)->click();
    });
    EXPECT_EQ(titles, (std::vector<std::string>{"Fields", "Categories", "Salutations", "Titles", "Companies"}));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_CAUTION_DELETE_FIELD_TYPE));
    EXPECT_EQ(FieldTypesOfRecord(), std::vector<std::string>{"Anniversary"});
    MStringHandle order(theIniFile.GetString(theDatabaseSection.GetText(), "FieldOrder", ""));
    EXPECT_EQ(order->ToStdString(), "CompuServe,Anniversary,");
    MStringHandle title(theIniFile.GetString("Titles", "0", ""));
    EXPECT_EQ(title->ToStdString(), "Engineer");
}

// An account that is not the secured database's administrator, whose rights come through the
// group "Everyone" (File: Delete off), opens it with its password and copies it with Save As,
// once to a new file and once over that copy: the rights in force stay the open database's
// (its file, its password, Delete and Administer off) until it closes.
TEST_F(SecuredDatabaseTest, SaveAsKeepsTheRightsOfTheOpenDatabase) {
    const int32_t fileId = dbtest::AddSecuredFile(path);
    ASSERT_EQ(SetDatabaseSecurityId(fileId, 560, path.c_str()), fileId);
    ASSERT_TRUE(GrantAdministrator(fileId, bob));
    int32_t everyone = 0;
    {
        AUserGroupTable users;
        ASSERT_TRUE(users.Open(0));
        ASSERT_TRUE(users.BeginInsert());
        users.m_name = "Everyone";
        users.m_type = 2;
        ASSERT_TRUE(users.Post());
        everyone = users.m_id;
    }
    ASSERT_TRUE(AddGroupMembers(everyone, {me}));
    ASSERT_TRUE(AddAssignment(fileId, everyone));
    {
        ARightsTable table;
        ASSERT_TRUE(table.FindAssignment(fileId, everyone));
        ASSERT_TRUE(table.LockRow());
        table.m_features[4] = 0;  // File: Delete
        ASSERT_TRUE(table.Post());
    }
    ASSERT_TRUE(SetFilePassword(fileId, "pw"));

    ASSERT_TRUE(Open("pw"));
    auto expectTheOpenDatabasesRights = [&] {
        std::map<int, std::string> status = SecurityStatus();
        EXPECT_EQ(status[IDC_STATUS_FILE_ID], std::to_string(fileId));
        EXPECT_EQ(status[IDC_STATUS_PASSWORD], "Yes");
        EXPECT_EQ(status[IDC_STATUS_ACCESS], "Modify ");
        EXPECT_FALSE(Enabled(kCmdFileDelete));
        EXPECT_FALSE(Enabled(kCmdFileAdminister));
        EXPECT_TRUE(Enabled(kCmdFileSaveAs));
    };
    expectTheOpenDatabasesRights();

    // Save As asks the password of the database it copies, after its file dialog.
    const std::string copy = (dir / "Copy.db").string();
    auto saveAs = [&] {
        QWidget* fileDialog = nullptr;
        bool asked = false;
        QTimer password;
        password.setInterval(10);
        QObject::connect(&password, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == fileDialog) return;
            password.stop();
            asked = true;
            Retype(modal, IDC_PASSWORD_EDIT, "pw");
            uitest::Click(modal, IDOK);
        });
        Command(kCmdFileSaveAs, [&](QWidget* d) {
            fileDialog = d;
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(copy));
            password.start();
            qobject_cast<QDialog*>(d)->accept();
        });
        EXPECT_TRUE(asked) << "the password was asked";
        uitest::Pump();
    };
    saveAs();
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(GetDatabaseSecurityId(copy.c_str()), 0);
    expectTheOpenDatabasesRights();

    // Over the copy: the copy there is deleted first, and the rights stay all the same.
    prompt.QueueAnswer(IDYES);
    saveAs();
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind(FindResourceString(IDS_ASK_REPLACE), 0), 0u) << prompt.Texts()[0];
    EXPECT_TRUE(std::filesystem::exists(copy));
    expectTheOpenDatabasesRights();

    // Closed, the rights are the user's own again.
    Close();
    EXPECT_EQ(SecurityStatus()[IDC_STATUS_FILE_ID], "0");
}
