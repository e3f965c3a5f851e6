// The administration dialogs over real phone databases: the integrity test (clean, reporting,
// repairing), the database status with its description (kept where it may only be read), the
// password and index questions the database files ask through the program's windows, the New
// database dialog and File Delete.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "database/ADetailTables.h"
#include "database/ARecordTable.h"
#include "foundation/ui/MPathLabel.h"
#include "platform/Paths.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/AFrameRules.h"
#include "shell/ui/AAdminDialogs.h"
#include "shell/ui/ANewDatabaseDialog.h"
#include "shell/ui/APasswordDialog.h"
#include "shell/ui/AProgramDatabaseUi.h"
#include "shell/ui/ATelvanApp.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

QString LabelText(QWidget* dialog, int id) {
    auto* label = uitest::ControlAs<QLabel>(dialog, id);
    return label ? label->text() : QStringLiteral("<none>");
}

class AdminTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        path = Create();
        files = std::make_unique<ADBFileSet>(path.c_str());
        ASSERT_TRUE(files->Validate(false));
    }
    // Two contacts; the first one's contact row goes, its 3 numbers, 2 user fields and 2
    // category links stay behind.
    void MakeOrphans() {
        ADatabase db(*files);
        ASSERT_TRUE(db.Open());
        std::vector<double> ids;
        for (const char* name : {"Adams", "Baker"}) {
            MRecord r;
            dbtest::FillRecord(r, name);
            ASSERT_TRUE(db.AddRecord(r));
            ids.push_back(r.GetId());
        }
        ARecordKeyTable keys(theDBEngine->GetDatabaseHandle(), *files);
        ASSERT_TRUE(keys.Open());
        ASSERT_TRUE(keys.SeekId(ids[0]));
        ASSERT_TRUE(keys.Delete());
    }
    // Runs a dialog that closes itself; one still open after 20 s is closed and fails the test.
    int RunSelfClosing(MDialog& dialog) {
        bool forced = false;
        QTimer::singleShot(20000, &dialog, [&] {
            forced = true;
            dialog.done(QDialog::Rejected);
        });
        int result = dialog.DoModal();
        EXPECT_FALSE(forced);
        return result;
    }

    std::string path;
    std::unique_ptr<ADBFileSet> files;
    MScriptedPrompt prompt;
    MScriptedBeep beep;
};

TEST_F(AdminTest, IntegrityTestOfACleanDatabaseStaysOpenUntilOk) {
    AIntegrityTestDialog dialog(files.get(), false);
    QString text, button;
    bool stillOpen = false;
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        // The checks pump events as they go (this may run inside them): the dialog is looked at
        // once they are over, from a timer of its own.
        auto* watch = new QTimer(d);
        QObject::connect(watch, &QTimer::timeout, d, [&, d, watch] {
            if (!dialog.Finished()) return;
            watch->stop();
            stillOpen = d->isVisible();
            text = LabelText(d, IDC_INTEGRITY_TEXT);
            button = qobject_cast<QAbstractButton*>(uitest::Control(d, IDCANCEL))->text();
            uitest::SaveScreenshot(d, "shell_integrity_test_clean");
            uitest::Click(d, IDCANCEL);
        });
        watch->start(20);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(text.toStdString(), "Tests complete, no problems were found.");
    EXPECT_EQ(button.toStdString(), "Ok");
    EXPECT_EQ(beep.Beeps(), std::vector<unsigned>{0u});
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(AdminTest, IntegrityTestReportsOrRepairsAndCloses) {
    MakeOrphans();
    {
        AIntegrityTestDialog check(files.get(), false);
        EXPECT_EQ(RunSelfClosing(check), IDCANCEL);
        ASSERT_EQ(prompt.Texts().size(), 1u);
        EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_FIX_ORPHANS_FOUND));
    }
    AIntegrityTestDialog fix(files.get(), true);
    EXPECT_EQ(RunSelfClosing(fix), IDCANCEL);
    EXPECT_EQ(fix.windowTitle().toStdString(), "Fix Orphan Records");
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[1], "7 orphan records were fixed.");

    // Nothing left: with repairs the dialog just beeps and closes.
    AIntegrityTestDialog again(files.get(), true);
    EXPECT_EQ(RunSelfClosing(again), IDCANCEL);
    EXPECT_EQ(prompt.Texts().size(), 2u);
}

TEST_F(AdminTest, IntegrityTestSaysHowManyContactsShareARecordNumberAndRepairsThem) {
    // Baker stored three times under his number, as in a file whose unique index was lost.
    {
        ADatabase db(*files);
        ASSERT_TRUE(db.Open());
        for (const char* name : {"Adams", "Baker"}) {
            MRecord r;
            dbtest::FillRecord(r, name);
            ASSERT_TRUE(db.AddRecord(r));
        }
    }
    DbiUseIdleTime();
    const std::string contacts = JoinPath(files->GetSubDirectory().View(), ARecordTable::kFileName);
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(contacts.c_str(), &s), SQLITE_OK);
    // The text indexes name this collation; any order will do for changing the file.
    sqlite3_create_collation(s, "TVNOCASE", SQLITE_UTF8, nullptr, [](void*, int la, const void* a, int lb, const void* b) {
        int n = std::memcmp(a, b, size_t(std::min(la, lb)));
        return n ? n : la - lb;
    });
    const int rc = sqlite3_exec(s,
                                "DROP INDEX x0; CREATE TEMP TABLE t AS SELECT * FROM data WHERE f1 = 2; INSERT INTO t "
                                "SELECT * FROM t; UPDATE t SET rid = NULL; INSERT INTO data SELECT * FROM t",
                                nullptr, nullptr, nullptr);
    sqlite3_close(s);
    ASSERT_EQ(rc, SQLITE_OK);

    AIntegrityTestDialog check(files.get(), false);
    EXPECT_EQ(RunSelfClosing(check), IDCANCEL);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "2 contacts share their record number with another contact.  Choose File Rebuild "
                                 "Indexes, then select fix orphan records to give each its own number.");
    AIntegrityTestDialog fix(files.get(), true);
    EXPECT_EQ(RunSelfClosing(fix), IDCANCEL);
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[1].rfind("2 contacts that shared their record number with another were given numbers "
                                      "of their own.", 0),
              0u)
        << prompt.Texts()[1];
    // Nothing left to report.
    AIntegrityTestDialog again(files.get(), true);
    EXPECT_EQ(RunSelfClosing(again), IDCANCEL);
    EXPECT_EQ(prompt.Texts().size(), 2u);
}

TEST_F(AdminTest, IntegrityTestNamesADamagedTableFileAndSendsToRebuildIndexes) {
    // The telephone numbers' index is cut off from its rows behind the engine's back: its
    // root page claims to be empty.
    {
        ADatabase db(*files);
        ASSERT_TRUE(db.Open());
        MRecord r;
        dbtest::FillRecord(r, "Adams");
        ASSERT_TRUE(db.AddRecord(r));
    }
    DbiUseIdleTime();
    const std::string phones = files->GetPhonePath().ToStdString();
    long root = 0, pageSize = 0;
    {
        sqlite3* s = nullptr;
        ASSERT_EQ(sqlite3_open(phones.c_str(), &s), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE name = 'x0'",
                           -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        root = sqlite3_column_int(st, 0);
        pageSize = sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
        sqlite3_close(s);
    }
    std::string bytes = testsupport::ReadFile(phones);
    const size_t page = size_t(root - 1) * size_t(pageSize);
    ASSERT_EQ(bytes[page], '\x0a');  // a leaf of an index
    bytes[page + 3] = bytes[page + 4] = 0;  // no cells
    testsupport::WriteFile(phones, bytes);

    AIntegrityTestDialog check(files.get(), false);
    EXPECT_EQ(RunSelfClosing(check), IDCANCEL);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    const std::string text = prompt.Texts()[0];
    EXPECT_EQ(text.rfind("The table file " + phones + " is damaged (", 0), 0u) << text;
    EXPECT_NE(text.find("Choose File Rebuild Indexes to repair it."), std::string::npos) << text;
}

TEST_F(AdminTest, DatabaseStatusShowsTheFilesAndCountsAndKeepsAChangedDescription) {
    std::map<int, QString> shown;
    QString wholeDirectory, ruledDirectory;
    uint32_t phoneTypes = 0;
    uint64_t size = 0;
    int result = 0;
    {
        ADatabase db(*files);
        ASSERT_TRUE(db.Open());
        MRecord r;
        dbtest::FillRecord(r, "Adams");
        ASSERT_TRUE(db.AddRecord(r));
        phoneTypes = db.GetPhoneTypeCount();
        size = files->GetTotalSize();
        ADatabaseStatusDialog dialog(&db, nullptr);
        result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            for (int id : {IDC_STATUS_FILE, IDC_STATUS_DIRECTORY, IDC_STATUS_SIZE, IDC_STATUS_RECORDS, IDC_STATUS_PHONE_TYPES})
                shown[id] = LabelText(d, id);
            // The folder whole where it fits, else shortened by the rule of every shown path.
            auto* directory = uitest::ControlAs<QLabel>(d, IDC_STATUS_DIRECTORY);
            ASSERT_NE(directory, nullptr);
            wholeDirectory = PathLabelText(directory);
            ruledDirectory = ElidedPathText(directory->fontMetrics(), QString(), QString::fromStdString(dir.str()),
                                            QString(), directory->contentsRect().width());
            auto* edit = uitest::ControlAs<QLineEdit>(d, IDC_STATUS_DESCRIPTION);
            shown[IDC_STATUS_DESCRIPTION] = edit->text();
            uitest::SaveScreenshot(d, "shell_database_status");
            edit->selectAll();
            uitest::Type(edit, QString(60, QChar('x')));
            shown[0] = edit->text();
            edit->selectAll();
            uitest::Type(edit, QStringLiteral("Family and friends"));
            uitest::Click(d, IDOK);
        });
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown[IDC_STATUS_DESCRIPTION].toStdString(), "Test database");
    EXPECT_EQ(shown[IDC_STATUS_FILE].toStdString(), "Contacts.db");
    EXPECT_EQ(wholeDirectory.toStdString(), dir.str());
    EXPECT_EQ(shown[IDC_STATUS_DIRECTORY], ruledDirectory);
    EXPECT_EQ(shown[IDC_STATUS_SIZE].toStdString(), FormatThousands(std::to_string(size)));
    EXPECT_EQ(shown[IDC_STATUS_RECORDS].toStdString(), "1");
    EXPECT_EQ(shown[IDC_STATUS_PHONE_TYPES].toStdString(), std::to_string(phoneTypes - 1));
    EXPECT_EQ(shown[0].size(), 49);
    ADBFileSet reread(path.c_str());
    ADatabase again(reread);
    ASSERT_TRUE(again.Open());
    EXPECT_STREQ(reread.GetDescription().GetText(), "Family and friends");
}

// A database the user may only read, by the rights or because the engine opened it to be read
// (a directory in the place of its folder's lock file): its description is shown, not offered
// for change, and OK writes nothing and says nothing.
TEST_F(AdminTest, DatabaseStatusOfADatabaseThatMayOnlyBeReadKeepsItsDescription) {
    const std::filesystem::path record = dir / kDbiFolderRecordName;
    for (bool byRights : {true, false}) {
        SCOPED_TRACE(byRights ? "read-only rights" : "opened to be read");
        if (!byRights) std::filesystem::create_directory(record);
        const size_t told = prompt.Texts().size();
        bool readOnly = false, looksReadOnly = false;
        QString typed;
        int result = 0;
        {
            ADBFileSet reading(path.c_str());
            ASSERT_TRUE(reading.Validate(false));
            if (byRights) CurrentRights().SetReadOnly(true);
            ADatabase db(reading);
            ASSERT_TRUE(db.Open());
            ASSERT_EQ(db.IsOpenedToRead(), !byRights);
            ADatabaseStatusDialog dialog(&db, nullptr);
            result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
                auto* edit = uitest::ControlAs<QLineEdit>(d, IDC_STATUS_DESCRIPTION);
                readOnly = edit->isReadOnly();
                // Its field has the dialog's face behind the text, not the white of an edit.
                const QImage shown = edit->grab().toImage();
                const QPoint empty(edit->width() - 6, edit->height() / 2);
                looksReadOnly = shown.pixelColor(empty) == d->palette().color(QPalette::Window) &&
                                shown.pixelColor(empty) != d->palette().color(QPalette::Base);
                edit->setFocus();
                edit->selectAll();
                uitest::Type(edit, QStringLiteral("Changed"));
                typed = edit->text();
                uitest::Click(d, IDOK);
            });
        }
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(readOnly);
        EXPECT_TRUE(looksReadOnly) << "the description shows on white, as a field that takes typing";
        EXPECT_EQ(typed.toStdString(), "Test database");
        // Only the opening's word about the lock file, and no engine error.
        ASSERT_EQ(prompt.Texts().size(), told + (byRights ? 0 : 1));
        if (!byRights) {
            EXPECT_EQ(prompt.Texts().back().rfind("This database is opened to be read only", 0), 0u);
        }
        std::filesystem::remove(record);
        CurrentRights().SetReadOnly(false);
        ADBFileSet reread(path.c_str());
        ADatabase again(reread);
        ASSERT_TRUE(again.Open());
        EXPECT_STREQ(reread.GetDescription().GetText(), "Test database");
    }
}

TEST_F(AdminTest, DatabaseFilesAskThroughTheProgramsWindows) {
    AProgramDatabaseUi ui;
    EXPECT_EQ(&TheDatabaseUi(), &ui);

    // The password: OK waits for a character; the text comes as typed (the check itself lets
    // letters match in either case, and knows passwords stored as typed).
    std::string password;
    bool okBefore = true;
    bool asked = uitest::RunModal([&] { return TheDatabaseUi().AskPassword(password) ? 1 : 0; }, [&](QWidget* d) {
        okBefore = uitest::Control(d, IDOK)->isEnabled();
        uitest::Type(uitest::Control(d, IDC_PASSWORD_EDIT), QStringLiteral("open Sesame"));
        uitest::Click(d, IDOK);
    });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(okBefore);
    EXPECT_EQ(password, "open Sesame");
    EXPECT_FALSE(uitest::RunModal([&] { return TheDatabaseUi().AskPassword(password) ? 1 : 0; },
                                  [](QWidget* d) { uitest::Click(d, IDCANCEL); }));

    // The indexes: a new database is not offered the repair; bits 8-15 are dropped.
    int32_t flags = 0xEFFF;
    bool fix = true;
    bool fixShown = true;
    ASSERT_TRUE(uitest::RunModal([&] { return TheDatabaseUi().ChooseIndexes(flags, false, fix) ? 1 : 0; }, [&](QWidget* d) {
        fixShown = uitest::Control(d, IDC_INDEX_FIX_ORPHANS)->isVisible();
        uitest::Click(d, IDOK);
    }));
    EXPECT_FALSE(fixShown);
    EXPECT_EQ(flags, 0xFF);
    EXPECT_FALSE(fix);
    ASSERT_TRUE(uitest::RunModal([&] { return TheDatabaseUi().ChooseIndexes(flags, true, fix) ? 1 : 0; },
                                 [&](QWidget* d) { uitest::Click(d, IDOK); }));
    EXPECT_TRUE(fix);
}

TEST_F(AdminTest, NewDatabaseDialogWantsAFileNameAndKeepsItsCase) {
    ANewDatabaseDialog dialog(nullptr);
    dialog.SetInitialDir(QString::fromStdString(dir.str()));
    dialog.m_description = QStringLiteral("Club");
    QString description;
    bool saveOffered = false, keyboardToName = false;
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        description = dialog.DescriptionEdit()->text();
        dialog.DescriptionEdit()->end(false);
        dialog.DescriptionEdit()->insert(QStringLiteral(" members"));
        // No file name yet: Save may be pressed, and Enter in the description is Save too.
        QPushButton* save = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save);
        ASSERT_NE(save, nullptr);
        saveOffered = save->isEnabled();
        uitest::Click(save);
        keyboardToName = d->focusWidget() == dialog.FileNameEdit();
        uitest::Key(dialog.DescriptionEdit(), Qt::Key_Return);
        EXPECT_EQ(uitest::ActiveModal(), d);
        uitest::Type(dialog.FileNameEdit(), QStringLiteral("Chess Club"));
        uitest::SaveScreenshot(d, "shell_new_database");
        uitest::Click(save);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(saveOffered);
    EXPECT_TRUE(keyboardToName);
    EXPECT_EQ(description.toStdString(), "Club");
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Please enter a File Name.", "Please enter a File Name."}));
    EXPECT_EQ(dialog.m_description.toStdString(), "Club members");
    EXPECT_EQ(dialog.GetPathName().toStdString(), (dir / "Chess Club.db").string());
}

TEST_F(AdminTest, FileDeleteWithNoDatabaseOpenAsksAndDeletes) {
    ATelvanApp app;
    theIniFile.WriteString(path.c_str(), "PhoneOrder", "Office,");
    auto choose = [&](QWidget* d) {
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(QString::fromStdString(path));
        qobject_cast<QDialog*>(d)->accept();
    };
    prompt.QueueAnswer(IDNO);
    uitest::RunModal([&] { app.OnFileDelete(); return 0; }, choose);
    EXPECT_TRUE(files->Exists());
    prompt.QueueAnswer(IDYES);
    uitest::RunModal([&] { app.OnFileDelete(); return 0; }, choose);
    EXPECT_FALSE(files->Exists());
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[1], std::string(FindResourceString(IDS_ASK_DELETE_DATABASE)) + path + "?");
    MStringHandle order(theIniFile.GetString(path.c_str(), "PhoneOrder", "gone"));
    EXPECT_STREQ(order->GetText(), "gone");
    MStringHandle folder(theIniFile.GetString("ORLO Telvan", "FileOpenDir", ""));
    EXPECT_EQ(folder->GetText(), dir.str());
}

}  // namespace
