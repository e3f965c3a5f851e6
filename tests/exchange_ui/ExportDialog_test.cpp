// The Export dialog and its run on their real widgets: columns chosen, ordered and saved as a
// layout, the file typed, the run watched to its end and the file read back; the question for
// an existing file (append, replace, cancel).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "exchange/AImportSetup.h"
#include "exchange/ui/AExchangeDialogs.h"
#include "exchange/ui/AExportDialog.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

void ClickRow(QListWidget* list, int row) {
    ASSERT_NE(list, nullptr);
    ASSERT_LT(row, list->count());
    QRect r = list->visualItemRect(list->item(row));
    list->scrollToItem(list->item(row));
    r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

int RowOf(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text) return i;
    return -1;
}

// Clicks the run's button once it reads "Ok", or Cancel at once.
void ScriptStatus(QWidget* d, bool cancelAtOnce, std::string* count) {
    auto* button = qobject_cast<QAbstractButton*>(uitest::Control(d, IDCANCEL));
    ASSERT_NE(button, nullptr);
    if (cancelAtOnce) {
        uitest::Click(button);
        return;
    }
    auto* watch = new QTimer(d);
    QObject::connect(watch, &QTimer::timeout, d, [=] {
        if (button->text() != "Ok") return;
        watch->stop();
        *count = qobject_cast<QLabel*>(uitest::Control(d, IDC_EXPORT_STATUS_COUNT))->text().toStdString();
        uitest::SaveScreenshot(d, "export-status");
        uitest::Click(button);
    });
    watch->start(10);
}

// The run's window opens once the question before it has closed: it is scripted when it comes.
void WatchStatus(bool cancelAtOnce, std::string* count) {
    auto* watch = new QTimer;
    QObject::connect(watch, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !uitest::Control(modal, IDC_EXPORT_STATUS_COUNT)) return;
        watch->stop();
        watch->deleteLater();
        ScriptStatus(modal, cancelAtOnce, count);
    });
    watch->start(5);
}

class ExportDialogTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Every run starts without stored layouts.
        for (const char* name : {"All Fields", "Short", "Two"}) EraseImportLayout(name);
        theIniFile.DeleteSection("Import/Export Layouts");
        path = Create();
        files = std::make_unique<ADBFileSet>(path.c_str());
        db = std::make_unique<ADatabase>(*files);
        ASSERT_TRUE(db->Open());
        for (const char* last : {"Lee", "Kay, Jr"}) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetFirstName("Ann");
            r.SetLastName(last);
            r.SetCompany("ACME");
            r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, "555-0100", "12"));
            ASSERT_TRUE(db->AddRecord(r));
        }
        ASSERT_TRUE(db->SetOrder(0, true));
        BuildExchangeFieldNames(nullptr, names);
        names.Add(new MString("Phone: Office"));
        names.Add(new MString("Phone: Office Ext"));
        request.names = &names;
        request.database = db.get();
    }
    void TearDown() override {
        // The layouts are shared with the Import dialog: none of these stays for its tests.
        for (const char* name : {"All Fields", "Short", "Two"}) EraseImportLayout(name);
        theIniFile.DeleteSection("Import/Export Layouts");
        db.reset();
        files.reset();
        DbTest::TearDown();
    }

    std::string path;
    std::unique_ptr<ADBFileSet> files;
    std::unique_ptr<ADatabase> db;
    MStringArray names;
    AExportRequest request;
    MScriptedPrompt prompt;
};

TEST_F(ExportDialogTest, FirstUseOffersAllFieldsThenAChosenLayoutIsExportedAndKept) {
    const std::string out = (dir / "people.csv").string();
    std::string count;
    AExchangeDialogs dialogs;
    bool ok = uitest::RunModal([&] { return dialogs.RunExport(request) ? 1 : 0; }, [&](QWidget* d) {
        auto* list = uitest::ControlAs<QListWidget>(d, IDC_EXPORT_COLUMNS);
        auto* fields = uitest::ControlAs<QListWidget>(d, IDC_EXPORT_FIELDS);
        auto* combo = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_LAYOUT);
        auto* formats = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_FORMAT);
        EXPECT_EQ(combo->currentText(), "All Fields");
        EXPECT_EQ(list->count(), names.GetSize());
        EXPECT_EQ(formats->currentText(), "CSV-Comma Separated Values");
        EXPECT_FALSE(uitest::Control(d, IDC_EXPORT_SELECTIONS)->isEnabled());
        EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_EXPORT_ALL)->isChecked());
        EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_EXPORT_REMOVE_CRLF)->isChecked());
        uitest::SaveScreenshot(d, "export-dialog");

        // Erasing the layout shown empties the columns and the layout box.
        prompt.QueueAnswer(IDOK);
        uitest::Click(d, IDC_EXPORT_ERASE);
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(combo->currentText(), "");
        // Nothing chosen yet: each missing piece is asked for in turn.
        prompt.QueueAnswer(IDOK);
        uitest::Click(d, IDOK);
        uitest::Type(uitest::ControlAs<QLineEdit>(d, IDC_EXPORT_FILE), QString::fromStdString(out));
        prompt.QueueAnswer(IDOK);
        uitest::Click(d, IDOK);
        uitest::Type(combo->lineEdit(), "Short");
        prompt.QueueAnswer(IDOK);
        uitest::Click(d, IDOK);

        for (const char* c : {"Last", "First", "Phone: Office Ext"}) {
            ClickRow(fields, RowOf(fields, c));
            uitest::Click(d, IDC_EXPORT_ADD);
        }
        // The last added is selected: Down is off there, Up moves it above "First".
        EXPECT_FALSE(uitest::Control(d, IDC_EXPORT_DOWN)->isEnabled());
        uitest::Click(d, IDC_EXPORT_UP);
        ClickRow(list, 0);
        EXPECT_FALSE(uitest::Control(d, IDC_EXPORT_UP)->isEnabled());
        uitest::Click(d, IDC_EXPORT_DOWN);
        uitest::Click(uitest::Control(d, IDC_EXPORT_NAMES));
        uitest::RunModal([&] {
            uitest::Click(d, IDOK);
            return 0;
        }, [&](QWidget* status) { ScriptStatus(status, false, &count); });
    });
    EXPECT_TRUE(ok);
    ASSERT_EQ(prompt.Texts().size(), 4u);
    EXPECT_EQ(prompt.Texts()[1], "Please enter or select a file to export.");
    EXPECT_EQ(prompt.Texts()[2], "Please enter a Layout Name, so these settings will be saved for use again later.");
    EXPECT_EQ(prompt.Texts()[3], "You must add at least one field to the 'Data to export' listbox.");
    EXPECT_EQ(count, "2");
    EXPECT_EQ(testsupport::ReadFile(out),
              "Phone: Office Ext,Last,First\r\n12,\"Kay, Jr\",Ann\r\n12,Lee,Ann\r\n");
    EXPECT_EQ(LoadImportLayout("Short"), (std::vector<std::string>{"Phone: Office Ext", "Last", "First"}));
    EXPECT_TRUE(theIniFile.GetBool("ORLO Telvan", "ExportFieldNames", false));
}

TEST_F(ExportDialogTest, AnExistingFileIsAppendedToReplacedOrLeftAlone) {
    const std::string out = (dir / "out.txt").string();
    testsupport::WriteFile(out, "old\r\n");
    auto chooseTab = [](QWidget* d) {
        auto* formats = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_FORMAT);
        formats->setFocus();
        uitest::Key(formats, Qt::Key_Down);  // TXT follows CSV
        EXPECT_EQ(formats->currentText(), "TXT-Tab Separated Values");
    };
    std::string count;
    // Append: the question offers it for delimited text.
    AExchangeDialogs dialogs;
    bool ok = uitest::RunModal([&] { return dialogs.RunExport(request) ? 1 : 0; }, [&](QWidget* d) {
        auto* combo = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_LAYOUT);
        combo->lineEdit()->selectAll();
        uitest::Type(combo->lineEdit(), "Two");
        auto* list = uitest::ControlAs<QListWidget>(d, IDC_EXPORT_COLUMNS);
        while (list->count() > 2) {
            ClickRow(list, 2);
            uitest::Click(d, IDC_EXPORT_REMOVE);
        }
        chooseTab(d);
        uitest::Type(uitest::ControlAs<QLineEdit>(d, IDC_EXPORT_FILE), QString::fromStdString(out));
        uitest::RunModal([&] {
            uitest::Click(d, IDOK);
            return 0;
        }, [&](QWidget* exists) {
            EXPECT_TRUE(uitest::Control(exists, IDC_FILE_EXISTS_APPEND)->isEnabled());
            uitest::SaveScreenshot(exists, "export-file-exists");
            WatchStatus(false, &count);
            uitest::Click(exists, IDC_FILE_EXISTS_APPEND);
        });
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(testsupport::ReadFile(out), "old\r\nAnn Kay, Jr\tAnn Kay, Jr\r\nAnn Lee\tAnn Lee\r\n");

    // Replace: the file holds the new export alone.
    ok = uitest::RunModal([&] { return dialogs.RunExport(request) ? 1 : 0; }, [&](QWidget* d) {
        auto* combo = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_LAYOUT);
        uitest::Key(combo, Qt::Key_Down);  // the stored layout "Two"
        EXPECT_EQ(uitest::ControlAs<QListWidget>(d, IDC_EXPORT_COLUMNS)->count(), 2);
        uitest::Type(uitest::ControlAs<QLineEdit>(d, IDC_EXPORT_FILE), QString::fromStdString(out));
        uitest::RunModal([&] {
            uitest::Click(d, IDOK);
            return 0;
        }, [&](QWidget* exists) {
            WatchStatus(false, &count);
            uitest::Click(exists, IDC_FILE_EXISTS_REPLACE);
        });
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(testsupport::ReadFile(out), "\"Ann Kay, Jr\",\"Ann Kay, Jr\"\r\nAnn Lee,Ann Lee\r\n");

    // A merge file that exists is only offered replacing; No leaves it.
    const std::string merge = (dir / "out.mrg").string();
    testsupport::WriteFile(merge, "old");
    prompt.QueueAnswer(IDCANCEL);
    ok = uitest::RunModal([&] { return dialogs.RunExport(request) ? 1 : 0; }, [&](QWidget* d) {
        auto* formats = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_FORMAT);
        formats->setCurrentIndex(formats->findText("MRG-WordPerfect Merge File"));
        auto* combo = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_LAYOUT);
        combo->lineEdit()->selectAll();
        uitest::Type(combo->lineEdit(), "Two");
        ClickRow(uitest::ControlAs<QListWidget>(d, IDC_EXPORT_FIELDS), 0);
        uitest::Click(d, IDC_EXPORT_ADD);
        uitest::Type(uitest::ControlAs<QLineEdit>(d, IDC_EXPORT_FILE), QString::fromStdString(merge));
        uitest::Click(d, IDOK);
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_FALSE(ok);
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_EQ(prompt.Texts().back(), "This file already exists.  Do you want to replace it?");
    EXPECT_EQ(testsupport::ReadFile(merge), "old");
}

}  // namespace
