// Security administration through its windows on a real secured database: the file security
// dialog's passwords, assignments added and removed with several grid rows selected, the
// rights sheet's three pages, and the rights taking effect when the database is opened again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <set>

#include "database/ASecurityAdmin.h"
#include "database/ASecurityTables.h"
#include "database/ui/ARightsSheet.h"
#include "database/ui/ASecurityDialogs.h"
#include "database/ui/ASecurityGrids.h"
#include "foundation/ui/MListBox.h"
#include "foundation/ui/MPathLabel.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

int32_t LevelOf(int32_t fileId, int32_t who) {
    ARightsTable table;
    return table.FindAssignment(fileId, who) ? table.m_accessRights : -1;
}

// Clicks the grid's row whose visible `column` (1-based) shows `text`, with the modifiers.
void ClickRow(AGridControl* grid, int column, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(grid, nullptr);
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        QModelIndex index = grid->model()->index(row, column - 1);
        if (index.data().toString() != text) continue;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, grid->visualRect(index).center());
        return;
    }
    ADD_FAILURE() << "no row " << text.toStdString();
}

void DoubleClickRow(AGridControl* grid, int column, const QString& text) {
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        QModelIndex index = grid->model()->index(row, column - 1);
        if (index.data().toString() != text) continue;
        QPoint at = grid->visualRect(index).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return;
    }
    ADD_FAILURE() << "no row " << text.toStdString();
}

void ClickLine(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
}

// A radio button takes clicks on its circle and label only, not on the rest of its width.
void ClickRadio(QWidget* page, int id) {
    QWidget* button = uitest::Control(page, id);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

void ShowTab(QTabWidget* tabs, int index) {
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(index).center());
}

void Retype(QWidget* dialog, int id, const QString& text) {
    auto* edit = uitest::ControlAs<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    uitest::Key(edit, Qt::Key_Delete);
    uitest::Type(edit, text);
}

// Replaces the edit's text as an input method gives letters the keyboard has no key for (a
// capital sharp s, an accent as a combining mark): committed whole, as typed text.
void Compose(QWidget* dialog, int id, const QString& text) {
    auto* edit = uitest::ControlAs<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    uitest::Key(edit, Qt::Key_Delete);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

std::vector<std::string> GridColumn(AGridControl* grid, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts.push_back(grid->model()->index(row, column - 1).data().toString().toStdString());
    return texts;
}

}  // namespace

class SecurityDialogsTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(CreateSecurityTables());
        path = Create();
        {
            ASecuredFileTable files;
            ASSERT_TRUE(files.Open(0));
            ASSERT_TRUE(files.BeginInsert());
            files.m_path = path.c_str();
            files.m_description = "Phones";
            ASSERT_TRUE(files.Post());
            fileId = files.m_id;
        }
        ASSERT_EQ(SetDatabaseSecurityId(fileId, 560, path.c_str()), fileId);
        me = GetOrCreateUserId(nullptr);
        bob = GetOrCreateUserId("bob");
        carol = GetOrCreateUserId("carol");
        ASSERT_TRUE(GrantAdministrator(fileId, me));
        meName = QString::fromStdString(SecurityUserName().ToStdString());
    }
    // Runs the file security dialog of the database; `script` acts on it.
    int RunFileDialog(const std::function<void(QWidget*)>& script) {
        AFileSecurityDialog dialog(nullptr, fileId, me);
        dialog.LockFileName();
        return uitest::RunModal([&] { return dialog.DoModal(); }, script, 30000);
    }
    // From the file security dialog, opens Permissions and runs `script` on it.
    void InPermissions(QWidget* fileDialog, const std::function<void(QWidget*, APrmsnGridControl*)>& script) {
        uitest::RunModal(
            [&] {
                uitest::Click(fileDialog, IDC_FILESEC_PERMISSIONS);
                return 0;
            },
            [&](QWidget* d) { script(d, uitest::ControlAs<APrmsnGridControl>(d, IDC_PERM_GRID)); }, 30000);
    }

    std::string path;
    int32_t fileId = 0, me = 0, bob = 0, carol = 0;
    QString meName;
    MScriptedPrompt prompt;
};

// A file without a password shows empty password edits (no bullets that stand for a password
// it does not have); OK leaves it without one, and a password typed then is stored and from
// then on stands as the placeholder.
TEST_F(SecurityDialogsTest, AFileWithoutAPasswordShowsNone) {
    std::vector<std::string> shown;
    RunFileDialog([&](QWidget* d) {
        for (int id : {IDC_FILESEC_PASSWORD, IDC_FILESEC_CONFIRM})
            shown.push_back(uitest::ControlAs<QLineEdit>(d, id)->text().toStdString());
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"", ""}));
    {
        ASecuredFileTable files;
        ASSERT_TRUE(files.Open(0));
        ASSERT_TRUE(files.FindById(fileId));
        EXPECT_EQ(files.m_password, 0);
    }
    shown.clear();
    RunFileDialog([&](QWidget* d) {
        Retype(d, IDC_FILESEC_PASSWORD, "secret");
        Retype(d, IDC_FILESEC_CONFIRM, "secret");
        uitest::Click(d, IDOK);
    });
    EXPECT_TRUE(VerifyFilePassword(fileId, "SECRET"));
    RunFileDialog([&](QWidget* d) {
        shown.push_back(uitest::ControlAs<QLineEdit>(d, IDC_FILESEC_PASSWORD)->text().toStdString());
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"          "}));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(SecurityDialogsTest, PasswordsAreKeptUntilTypedConfirmedOrClearedAndNeverShown) {
    ASSERT_TRUE(SetFilePassword(fileId, "OLD"));
    std::vector<std::string> shown;
    QString caption, ruled;
    bool pathReadOnly = false, browse = true;
    bool stayedOpen = false;
    int result = RunFileDialog([&](QWidget* d) {
        for (int id : {IDC_FILESEC_PASSWORD, IDC_FILESEC_CONFIRM}) {
            auto* edit = uitest::ControlAs<QLineEdit>(d, id);
            shown.push_back(edit->text().toStdString());
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        }
        caption = d->windowTitle();
        // The whole path where it fits, else shortened by the rule of every shown path.
        ruled = ElidedPathTitle(d, QStringLiteral("Edit File - "), QString::fromStdString(path));
        pathReadOnly = uitest::ControlAs<QLineEdit>(d, IDC_FILESEC_PATH)->isReadOnly();
        browse = uitest::Control(d, IDC_FILESEC_BROWSE)->isEnabled();
        uitest::SaveScreenshot(d, "security_file");
        // Two different texts: the dialog says so and stays open.
        Retype(d, IDC_FILESEC_PASSWORD, "new");
        Retype(d, IDC_FILESEC_CONFIRM, "news");
        uitest::Click(d, IDOK);
        stayedOpen = d->isVisible();
        Retype(d, IDC_FILESEC_PASSWORD, "");
        Retype(d, IDC_FILESEC_CONFIRM, "");
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(shown, (std::vector<std::string>{"          ", "          "}));
    EXPECT_EQ(caption, ruled);
    EXPECT_TRUE(pathReadOnly);
    EXPECT_FALSE(browse);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_PASSWORD_NOT_CONFIRMED));
    EXPECT_TRUE(VerifyFilePassword(fileId, "OLD")) << "Cancel changes nothing";

    // OK without touching the edits keeps the password; the description is stored.
    RunFileDialog([&](QWidget* d) {
        Retype(d, IDC_FILESEC_DESCRIPTION, "Team phones");
        uitest::Click(d, IDOK);
    });
    EXPECT_TRUE(VerifyFilePassword(fileId, "OLD"));
    // A new password typed in small letters matches in capitals too.
    RunFileDialog([&](QWidget* d) {
        Retype(d, IDC_FILESEC_PASSWORD, "sesame");
        Retype(d, IDC_FILESEC_CONFIRM, "sesame");
        uitest::Click(d, IDOK);
    });
    EXPECT_TRUE(VerifyFilePassword(fileId, "SESAME"));
    // Letters beyond ASCII are folded as the check at opening folds them.
    RunFileDialog([&](QWidget* d) {
        Retype(d, IDC_FILESEC_PASSWORD, "Straße");
        Retype(d, IDC_FILESEC_CONFIRM, "Straße");
        uitest::Click(d, IDOK);
    });
    EXPECT_TRUE(VerifyFilePassword(fileId, "straße"));
    EXPECT_TRUE(VerifyFilePassword(fileId, "STRAßE"));
    // Both edits emptied: no password any more.
    RunFileDialog([&](QWidget* d) {
        Retype(d, IDC_FILESEC_PASSWORD, "");
        Retype(d, IDC_FILESEC_CONFIRM, "");
        uitest::Click(d, IDOK);
    });
    ASecuredFileTable files;
    ASSERT_TRUE(files.Open(0));
    ASSERT_TRUE(files.FindById(fileId));
    EXPECT_EQ(files.m_password, 0);
    EXPECT_STREQ(files.m_description.GetText(), "Team phones");
}

// A new password longer than any may be is refused whole, with a word, and the dialog stays
// open; one of the most letters is stored whole.
TEST_F(SecurityDialogsTest, APasswordLongerThanAnyMayBeIsRefusedAndTheLongestIsKept) {
    ASSERT_TRUE(SetFilePassword(fileId, "OLD"));
    const QString longer(int(kPasswordMaxLetters) + 1, QChar(u'x')), longest(int(kPasswordMaxLetters), QChar(0xDF));
    bool stayedOpen = false;
    RunFileDialog([&](QWidget* d) {
        Retype(d, IDC_FILESEC_PASSWORD, longer);
        Retype(d, IDC_FILESEC_CONFIRM, longer);
        uitest::Click(d, IDOK);
        stayedOpen = d->isVisible();
        Retype(d, IDC_FILESEC_PASSWORD, longest);
        Retype(d, IDC_FILESEC_CONFIRM, longest);
        uitest::Click(d, IDOK);
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_PASSWORD_TOO_LONG));
    const std::string stored = longest.toStdString();
    EXPECT_TRUE(VerifyFilePassword(fileId, stored.c_str()));
    EXPECT_FALSE(VerifyFilePassword(fileId, stored.substr(0, stored.size() - 2).c_str()));
}

// Letters count as a reader sees them: an accent that an input method sends after its letter
// makes no second character, whether or not the letter has a composed form, so 700 letters q
// with a combining accent (1,400 code points) are 700; 1,001 accented letters are still too many.
TEST_F(SecurityDialogsTest, ALetterTypedWithACombiningAccentCountsOnce) {
    QString accented, tooMany;
    for (int i = 0; i < 700; ++i) accented += QStringLiteral("q\u0301");
    for (int i = 0; i < int(kPasswordMaxLetters) + 1; ++i) tooMany += QStringLiteral("e\u0301");
    bool closedAt700 = false, openAt1001 = false;
    RunFileDialog([&](QWidget* d) {
        Compose(d, IDC_FILESEC_PASSWORD, tooMany);
        Compose(d, IDC_FILESEC_CONFIRM, tooMany);
        uitest::Click(d, IDOK);
        openAt1001 = d->isVisible();
        Compose(d, IDC_FILESEC_PASSWORD, accented);
        Compose(d, IDC_FILESEC_CONFIRM, accented);
        uitest::Click(d, IDOK);
        closedAt700 = !d->isVisible();
    });
    EXPECT_TRUE(openAt1001);
    EXPECT_TRUE(closedAt700);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_PASSWORD_TOO_LONG));
    EXPECT_TRUE(VerifyFilePassword(fileId, accented.toStdString().c_str()));
    EXPECT_FALSE(VerifyFilePassword(fileId, accented.left(accented.size() - 2).toStdString().c_str()));
}

// A password of few enough letters that takes too many bytes as typed (1,000 syllables sent as
// their jamo, 6,000 bytes) is refused with the bound it broke, not with the letters'.
TEST_F(SecurityDialogsTest, APasswordRefusedForItsBytesSaysSo) {
    QString jamo;
    for (int i = 0; i < int(kPasswordMaxLetters); ++i) jamo += QStringLiteral("\u1100\u1161");
    bool stayedOpen = false;
    RunFileDialog([&](QWidget* d) {
        Compose(d, IDC_FILESEC_PASSWORD, jamo);
        Compose(d, IDC_FILESEC_CONFIRM, jamo);
        uitest::Click(d, IDOK);
        stayedOpen = d->isVisible();
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_PASSWORD_TOO_MANY_BYTES));
}

// The confirmation is compared as every password is: by its letters in any case and form, so
// what the dialog takes is what opens the database later.
TEST_F(SecurityDialogsTest, TheConfirmationMatchesThePasswordInEveryFormOfItsLetters) {
    const struct {
        const char *password, *confirmation, *later;
    } cases[] = {
        {"pass", "PASS", "Pass"},
        {"straße", "STRASSE", "STRA\u1E9EE"},
        {"café", "CAFE\u0301", "cafe\u0301"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        bool closed = false;
        RunFileDialog([&](QWidget* d) {
            Compose(d, IDC_FILESEC_PASSWORD, QString::fromUtf8(c.password));
            Compose(d, IDC_FILESEC_CONFIRM, QString::fromUtf8(c.confirmation));
            uitest::Click(d, IDOK);
            closed = !d->isVisible();
            if (!closed) uitest::Click(d, IDCANCEL);
        });
        EXPECT_TRUE(closed);
        EXPECT_TRUE(VerifyFilePassword(fileId, c.later)) << c.later;
    }
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
}

TEST_F(SecurityDialogsTest, AssignmentsAreAddedAndRemovedWithSeveralRowsSelected) {
    bool rightsWithTwo = true, removeWithTwo = false;
    std::vector<std::string> afterAdd, afterRemove, levels;
    prompt.QueueAnswer(IDOK);  // remove bob and carol
    prompt.QueueAnswer(IDOK);  // remove the last administrator: refused
    RunFileDialog([&](QWidget* d) {
        InPermissions(d, [&](QWidget* p, APrmsnGridControl* grid) {
            EXPECT_EQ(GridColumn(grid, 2), std::vector<std::string>{meName.toStdString()});
            EXPECT_FALSE(uitest::Control(p, IDC_PERM_RIGHTS)->isEnabled());
            uitest::RunModal(
                [&] {
                    uitest::Click(p, IDC_PERM_ADD);
                    return 0;
                },
                [&](QWidget* u) {
                    auto* users = uitest::ControlAs<AUGGridControl>(u, IDC_UG_GRID);
                    EXPECT_FALSE(uitest::Control(u, IDOK)->isEnabled());
                    ClickRow(users, 3, "bob");
                    ClickRow(users, 3, "carol", Qt::ControlModifier);
                    ClickRow(users, 3, meName, Qt::ControlModifier);  // has one already: left alone
                    EXPECT_EQ(users->GetSelectedRowCount(), 3);
                    uitest::SaveScreenshot(u, "security_users_groups");
                    uitest::Click(u, IDOK);
                });
            afterAdd = GridColumn(grid, 2);
            levels = GridColumn(grid, 3);
            ClickRow(grid, 2, "bob");
            ClickRow(grid, 2, "carol", Qt::ControlModifier);
            rightsWithTwo = uitest::Control(p, IDC_PERM_RIGHTS)->isEnabled();
            removeWithTwo = uitest::Control(p, IDC_PERM_REMOVE)->isEnabled();
            uitest::SaveScreenshot(p, "security_permissions");
            uitest::Click(p, IDC_PERM_REMOVE);
            afterRemove = GridColumn(grid, 2);
            ClickRow(grid, 2, meName);
            uitest::Click(p, IDC_PERM_REMOVE);
            uitest::Click(p, IDOK);
        });
        uitest::Click(d, IDCANCEL);
    });
    std::sort(afterAdd.begin(), afterAdd.end());
    std::vector<std::string> expected = {"bob", "carol", meName.toStdString()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(afterAdd, expected);
    EXPECT_EQ(std::count(levels.begin(), levels.end(), "Modify "), 2);
    EXPECT_EQ(std::count(levels.begin(), levels.end(), "Admin"), 1);
    EXPECT_FALSE(rightsWithTwo);
    EXPECT_TRUE(removeWithTwo);
    EXPECT_EQ(afterRemove, std::vector<std::string>{meName.toStdString()});
    EXPECT_EQ(LevelOf(fileId, me), kAccessAdministrator);
    ASSERT_EQ(prompt.Texts().size(), 3u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_ASK_REMOVE_ASSIGNMENTS));
    EXPECT_EQ(prompt.Texts()[2], FindResourceString(IDS_LAST_ADMINISTRATOR));
}

TEST_F(SecurityDialogsTest, RightsEditedInTheSheetTakeEffectWhenTheUserOpensTheDatabaseAgain) {
    ASSERT_EQ(AddAssignments(fileId, {bob}), ASecurityResult::Done);
    // The sheet for one row: `script` acts on it and closes it.
    auto editRights = [&](QWidget* p, APrmsnGridControl* grid, const QString& who,
                          const std::function<void(ARightsSheet*)>& script) {
        uitest::RunModal(
            [&] {
                DoubleClickRow(grid, 2, who);
                return 0;
            },
            [&](QWidget* s) { script(qobject_cast<ARightsSheet*>(s)); }, 30000);
        (void)p;
    };
    std::vector<std::string> fieldLines;
    QString sheetCaption;
    RunFileDialog([&](QWidget* d) {
        InPermissions(d, [&](QWidget* p, APrmsnGridControl* grid) {
            // Bob becomes an administrator, so that the user may step down.
            editRights(p, grid, "bob", [&](ARightsSheet* sheet) {
                ASSERT_NE(sheet, nullptr);
                sheetCaption = sheet->windowTitle();
                ClickRadio(sheet->AccessPage(), IDC_RIGHTS_ADMIN);
                EXPECT_TRUE(uitest::ControlAs<QAbstractButton>(sheet->AccessPage(), IDC_RIGHTS_ADMIN)->isChecked());
                sheet->Button(IDOK)->click();
                EXPECT_EQ(sheet->GetLevel(), kAccessAdministrator);
            });
            editRights(p, grid, meName, [&](ARightsSheet* sheet) {
                ASSERT_NE(sheet, nullptr);
                ClickRadio(sheet->AccessPage(), IDC_RIGHTS_READ_ONLY);
                ShowTab(sheet->Tabs(), 1);
                QListWidget* features = sheet->FeaturesPage()->List();
                EXPECT_EQ(features->count(), 80);
                EXPECT_EQ(features->item(48)->text().toStdString(), "List: Search Phone Numbers");
                uitest::Click(sheet->FeaturesPage(), IDC_RIGHTS_NONE);
                ClickLine(features, 7);   // "File: Print"
                ClickLine(features, 49);  // "List: Search User Fields", feature 79
                uitest::SaveScreenshot(sheet, "security_rights_features");
                ShowTab(sheet->Tabs(), 2);
                QListWidget* fields = sheet->FieldsPage()->List();
                EXPECT_EQ(fields->count(), 33);
                ClickLine(fields, 0);                          // Salutation, right 3
                ClickLine(fields, 32, Qt::ControlModifier);    // Client/Matter, right 34
                uitest::Click(sheet->FieldsPage(), IDC_RIGHTS_FIELD_READ_ONLY);
                ClickLine(fields, 4);                          // Last Name, right 2
                uitest::Click(sheet->FieldsPage(), IDC_RIGHTS_FIELD_NO_ACCESS);
                for (int i : {0, 4, 32}) fieldLines.push_back(fields->item(i)->text().toStdString());
                uitest::SaveScreenshot(sheet, "security_rights_fields");
                sheet->Button(IDOK)->click();
            });
            uitest::Click(p, IDOK);
        });
        uitest::Click(d, IDCANCEL);
    });
    for (auto& t : prompt.Texts()) ADD_FAILURE() << t;
    EXPECT_EQ(sheetCaption.toStdString(), "Rights for " + path);
    EXPECT_EQ(fieldLines, (std::vector<std::string>{"Salutation\tRead Only", "Last Name\tNo Access",
                                                    "Client/Matter\tRead Only"}));
    EXPECT_EQ(LevelOf(fileId, bob), kAccessAdministrator);

    // The user opens the database again.
    AUserRights again;
    ASSERT_TRUE(LoadUserRights(again));
    LoadFileRights(GetDatabaseSecurityId(path.c_str()), again);
    EXPECT_TRUE(again.IsReadOnly());
    EXPECT_TRUE(again.IsFeatureEnabled(7));
    EXPECT_TRUE(again.IsFeatureEnabled(79));
    EXPECT_FALSE(again.IsFeatureEnabled(0));
    EXPECT_FALSE(again.IsFeatureEnabled(78));
    EXPECT_TRUE(again.IsFeatureEnabled(100)) << "features outside the list keep their switches";
    EXPECT_TRUE(again.IsFieldReadOnly(3));
    EXPECT_TRUE(again.IsFieldReadOnly(34));
    EXPECT_FALSE(again.IsFieldVisible(2));
    EXPECT_FALSE(again.IsFieldReadOnly(0));
    EXPECT_FALSE(IsFileAdministrator(fileId));
}

TEST_F(SecurityDialogsTest, RemoveTakesTheDatabaseOutOfSecurityAndAMismatchAsksFirst) {
    // Another row that the database does not name: No removes nothing, Yes only that row.
    int32_t stray = 0;
    {
        ASecuredFileTable files;
        ASSERT_TRUE(files.Open(0));
        ASSERT_TRUE(files.BeginInsert());
        files.m_path = path.c_str();
        ASSERT_TRUE(files.Post());
        stray = files.m_id;
    }
    ASSERT_TRUE(GrantAdministrator(stray, me));
    for (int answer : {IDNO, IDYES}) {
        prompt.QueueAnswer(IDOK);    // the mismatch note on opening
        prompt.QueueAnswer(IDYES);   // remove the file security?
        prompt.QueueAnswer(answer);  // even though the ids differ?
        AFileSecurityDialog dialog(nullptr, stray, me);
        dialog.LockFileName();
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            uitest::Click(d, IDC_FILESEC_REMOVE);
            if (d->isVisible()) uitest::Click(d, IDCANCEL);
        });
        EXPECT_EQ(LevelOf(stray, me), answer == IDYES ? -1 : kAccessAdministrator);
    }
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_FILE_ID_MISMATCH));
    EXPECT_EQ(prompt.Texts()[2], FindResourceString(IDS_ASK_REMOVE_MISMATCHED));
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), fileId);

    prompt.QueueAnswer(IDYES);
    int result = RunFileDialog([&](QWidget* d) { uitest::Click(d, IDC_FILESEC_REMOVE); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), 0);
    EXPECT_EQ(LevelOf(fileId, me), -1);
}

TEST_F(SecurityDialogsTest, SecurityStatusShowsTheUserAndTheFile) {
    ASSERT_TRUE(SetFilePassword(fileId, "PW"));
    // The engine's name for record locks may come from the settings; the rights are the
    // account's, and so is the name shown beside them.
    theIniFile.WriteString("ORLO Telvan", "UserName", "bob");
    ASSERT_TRUE(LoadUserRights(rights));
    LoadFileRights(fileId, rights);
    std::map<int, std::string> shown;
    ASecurityStatusDialog dialog(nullptr);
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        for (int id = IDC_STATUS_SECURITY; id <= IDC_STATUS_PASSWORD; ++id)
            shown[id] = uitest::ControlAs<QLabel>(d, id)->text().toStdString();
        uitest::SaveScreenshot(d, "security_status");
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(shown[IDC_STATUS_SECURITY], "On");
    EXPECT_EQ(shown[IDC_STATUS_USER_NAME], meName.toStdString());
    EXPECT_EQ(shown[IDC_STATUS_USER_ID], std::to_string(me));
    EXPECT_EQ(shown[IDC_STATUS_ACCOUNT], "Enabled");
    EXPECT_EQ(shown[IDC_STATUS_ACCESS], "Admin");
    EXPECT_EQ(shown[IDC_STATUS_FILE_ID], std::to_string(fileId));
    EXPECT_EQ(shown[IDC_STATUS_PASSWORD], "Yes");
}

TEST_F(SecurityDialogsTest, AUserWhoIsNotTheAdministratorIsToldAndNothingIsSaved) {
    ASSERT_EQ(SetAssignmentRights(fileId, me, kAccessAdministrator, nullptr, nullptr), ASecurityResult::Done);
    ASSERT_TRUE(AddAssignment(fileId, bob));
    // Bob is made administrator and the user's own assignment is taken away behind the dialog.
    ASSERT_EQ(SetAssignmentRights(fileId, bob, kAccessAdministrator, nullptr, nullptr), ASecurityResult::Done);
    ASSERT_EQ(RemoveAssignments(fileId, {me}), ASecurityResult::Done);
    bool open = false;
    RunFileDialog([&](QWidget* d) {
        Retype(d, IDC_FILESEC_DESCRIPTION, "mine now");
        uitest::Click(d, IDOK);
        open = d->isVisible();
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_TRUE(open);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_NOT_FILE_ADMINISTRATOR));
    ASecuredFileTable files;
    ASSERT_TRUE(files.Open(0));
    ASSERT_TRUE(files.FindById(fileId));
    EXPECT_STREQ(files.m_description.GetText(), "Phones");
}

// The Features and Fields lists name each line by a string of its own: no text is missing or
// shown twice, and the lines whose ids other strings once held read as they should.
TEST(RightsTables, EveryLineHasItsOwnText) {
    std::set<std::string> features, fields;
    for (const ARightsRow& row : kFeatureRows) {
        const char* text = FindResourceString(row.textId);
        ASSERT_NE(text, nullptr) << row.textId;
        EXPECT_TRUE(features.insert(text).second) << text;
    }
    for (const ARightsRow& row : kFieldRows) {
        const char* text = FindResourceString(row.textId);
        ASSERT_NE(text, nullptr) << row.textId;
        EXPECT_TRUE(fields.insert(text).second) << text;
    }
    EXPECT_EQ(features.size(), 80u);
    EXPECT_EQ(fields.size(), 33u);
    const std::pair<int, const char*> moved[] = {
        {15, "File: Status"}, {16, "File: Preferences"}, {18, "Edit: Cut"}, {19, "Edit: Copy"}, {20, "Edit: Copy Address(es)"}};
    for (const auto& [position, text] : moved) {
        EXPECT_EQ(kFeatureRows[position].number, position);
        EXPECT_STREQ(FindResourceString(kFeatureRows[position].textId), text);
    }
}
