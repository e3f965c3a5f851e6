// The Import dialog and its run on their real widgets: pick a file through the file dialog,
// attach columns, page the preview, import into a real database and read the records back;
// Cancel during a run; the layout saved for the next time.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <cstring>

#include "database/ADBOrderRecord.h"
#include "exchange/AImportExportDll.h"
#include "exchange/AImportSetup.h"
#include "exchange/ImportFieldTable.h"
#include "exchange/ui/AExchangeDialogs.h"
#include "exchange/ui/AImportDialog.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"
#include "tests/exchange_ui/ExchangeDialogTest.h"
#include "tests/support/UiTestSupport.h"

namespace {

using exchangetest::ClickRow;
using exchangetest::RowOf;

void ImportDialogScriptStatus(QWidget* d, bool cancelAtOnce, std::string* count) {
    exchangetest::ScriptStatus(d, cancelAtOnce, count, IDC_IMPORT_STATUS_COUNT, "import-status");
}

class ImportDialogTest : public OpenDbTest {
protected:
    void SetUp() override {
        OpenDbTest::SetUp();
        InstallImportFieldTable();
        ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
        for (const AImportFieldEntry* row = theImportFieldTable; row->id != 0; ++row)
            names.AddString(FindResourceString(row->id));
        names.AddString("Phone: Office");
        names.AddString("Phone: Office Ext");
        for (int i = 0; i < names.GetSize(); ++i) columnMap.push_back(static_cast<uint16_t>(i));
        request.names = &names;
        request.columnMap = &columnMap;
        request.database = db.get();
        request.importedIds = &ids;
    }

    // Picks `file` with the Source button's file dialog: the dialog starts in the folder last
    // used (the file's), the name is typed and Return pressed.
    void PickFile(QWidget* d, const std::string& file) {
        std::filesystem::path p(file);
        theIniFile.WriteString("ORLO Telvan", "FileImportDir", p.parent_path().string().c_str());
        uitest::RunModal([&] {
            uitest::Click(d, IDC_IMPORT_SOURCE);
            return 0;
        }, [&](QWidget* fd) {
            auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            uitest::Type(edit, QString::fromStdString(p.filename().string()));
            uitest::Key(edit, Qt::Key_Return);
            if (fd->isVisible()) uitest::Key(edit, Qt::Key_Return);
        });
    }

    // Attaches a sheet's first two columns to First and Last by clicking their rows and Attach,
    // then steps to the second row, whose first column shows its field.
    static void AttachNames(QWidget* d) {
        auto* columns = uitest::ControlAs<QListWidget>(d, IDC_IMPORT_COLUMNS);
        auto* fields = uitest::ControlAs<QListWidget>(d, IDC_IMPORT_FIELDS);
        const char* targets[] = {"First", "Last"};
        for (int c = 0; c < 2; ++c) {
            ClickRow(columns, c);
            ClickRow(fields, RowOf(fields, targets[c]));
            uitest::Click(d, IDC_IMPORT_ATTACH);
        }
        uitest::Click(d, IDC_IMPORT_NEXT);
        EXPECT_EQ(columns->item(0)->text(), "Bob | First");
    }

    // Names the layout, keeps a screenshot and runs the import to its end, keeping its count.
    static void ImportAs(QWidget* d, const char* layout, const char* screenshot, std::string* count) {
        uitest::Type(uitest::ControlAs<QComboBox>(d, IDC_IMPORT_LAYOUT)->lineEdit(), layout);
        uitest::SaveScreenshot(d, screenshot);
        uitest::RunModal([&] {
            uitest::Click(d, IDOK);
            return 0;
        }, [&](QWidget* status) { ImportDialogScriptStatus(status, false, count); });
    }

    MStringArray names;
    std::vector<uint16_t> columnMap;
    ADBKeyList ids{true};
    AImportRequest request;
    MScriptedPrompt prompt;
};

TEST_F(ImportDialogTest, PickMapPreviewAndImport) {
    const std::string csv = (dir / "people.csv").string();
    testsupport::WriteFile(csv, "Ann,Lee,555-1000\r\nBob,Kay,\"555-2000\"\r\nCy,\"Orr, Jr\",555-3000\r\n");
    AExchangeDialogs dialogs;
    std::string count;
    bool ok = uitest::RunModal([&] { return dialogs.RunImport(request) ? 1 : 0; }, [&](QWidget* d) {
        PickFile(d, csv);
        auto* columns = uitest::ControlAs<QListWidget>(d, IDC_IMPORT_COLUMNS);
        auto* fields = uitest::ControlAs<QListWidget>(d, IDC_IMPORT_FIELDS);
        ASSERT_EQ(columns->count(), 3);
        EXPECT_EQ(columns->item(0)->text(), "Ann | ");
        // Attach the three columns.
        const char* targets[] = {"First", "Last", "Phone: Office"};
        for (int c = 0; c < 3; ++c) {
            ClickRow(columns, c);
            ClickRow(fields, RowOf(fields, targets[c]));
            uitest::Click(d, IDC_IMPORT_ATTACH);
        }
        EXPECT_EQ(columns->item(1)->text(), "Lee | Last");
        // The preview pages on and back.
        uitest::Click(d, IDC_IMPORT_NEXT);
        uitest::Click(d, IDC_IMPORT_NEXT);
        EXPECT_EQ(uitest::ControlAs<QLabel>(d, IDC_IMPORT_RECORD)->text(), "3");
        EXPECT_EQ(columns->item(1)->text(), "Orr, Jr | Last");
        EXPECT_FALSE(uitest::Control(d, IDC_IMPORT_NEXT)->isEnabled());
        uitest::Click(d, IDC_IMPORT_FIRST);
        EXPECT_EQ(uitest::ControlAs<QLabel>(d, IDC_IMPORT_RECORD)->text(), "1");
        // No layout name yet: asked for one.
        prompt.QueueAnswer(IDOK);
        uitest::Click(d, IDOK);
        ASSERT_EQ(prompt.Texts().size(), 1u);
        EXPECT_EQ(prompt.Texts()[0], "Please enter a Layout Name, so these settings will be saved for use again later.");
        uitest::Type(uitest::ControlAs<QComboBox>(d, IDC_IMPORT_LAYOUT)->lineEdit(), "People");
        uitest::SaveScreenshot(d, "import-dialog");
        uitest::RunModal([&] {
            uitest::Click(d, IDOK);
            return 0;
        }, [&](QWidget* status) { ImportDialogScriptStatus(status, false, &count); });
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, "3");
    EXPECT_EQ(db->GetRecordCount(), 3u);
    EXPECT_EQ(ids.GetCount(), 3);
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(db->ReadRecord(r, ids.GetAt(2)->m_id));
    EXPECT_STREQ(r.GetFirstName(), "Cy");
    EXPECT_STREQ(r.GetLastName(), "Orr, Jr");
    EXPECT_EQ(r.GetPhoneNumber(0).ToStdString(), "555-3000");
    // The layout was kept for the next time, column by column.
    EXPECT_EQ(LoadImportLayout("People"), (std::vector<std::string>{"First", "Last", "Phone: Office"}));

    // The next run offers it: choosing it attaches the columns again.
    bool again = uitest::RunModal([&] { return dialogs.RunImport(request) ? 1 : 0; }, [&](QWidget* d) {
        PickFile(d, csv);
        auto* layout = uitest::ControlAs<QComboBox>(d, IDC_IMPORT_LAYOUT);
        ASSERT_EQ(layout->count(), 1);
        uitest::Key(layout, Qt::Key_Down);
        EXPECT_EQ(uitest::ControlAs<QListWidget>(d, IDC_IMPORT_COLUMNS)->item(2)->text(), "555-1000 | Phone: Office");
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_FALSE(again);
}

// Cells longer than their fields are cut between letters as a reader sees them: a Devanagari
// conjunct (a consonant, its virama and a second consonant) is kept or left out whole wherever
// the field's 29 characters end, after one to eight ASCII letters before the conjuncts.
TEST_F(ImportDialogTest, CellsLongerThanTheirFieldsKeepEveryConjunctWhole) {
    const std::string conjuncts[] = {"\u0915\u094D\u0937", "\u0924\u094D\u0930", "\u091C\u094D\u091E"};
    std::string rows;
    std::vector<std::string> kept;
    for (int lead = 0; lead < 8; ++lead) {
        std::string last(size_t(lead), 'a'), whole(size_t(lead), 'a');
        for (int c = 0; c < 15; ++c) last += conjuncts[c % 3];
        for (int c = 0; c < (29 - lead) / 3; ++c) whole += conjuncts[c % 3];
        rows += "Ann," + last + "\r\n";
        kept.push_back(whole);
    }
    const std::string csv = (dir / "conjuncts.csv").string();
    testsupport::WriteFile(csv, rows);
    AExchangeDialogs dialogs;
    std::string count;
    bool ok = uitest::RunModal([&] { return dialogs.RunImport(request) ? 1 : 0; }, [&](QWidget* d) {
        PickFile(d, csv);
        auto* columns = uitest::ControlAs<QListWidget>(d, IDC_IMPORT_COLUMNS);
        auto* fields = uitest::ControlAs<QListWidget>(d, IDC_IMPORT_FIELDS);
        const char* targets[] = {"First", "Last"};
        for (int c = 0; c < 2; ++c) {
            ClickRow(columns, c);
            ClickRow(fields, RowOf(fields, targets[c]));
            uitest::Click(d, IDC_IMPORT_ATTACH);
        }
        ImportAs(d, "Conjuncts", "import-conjuncts", &count);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, "8");
    ASSERT_EQ(ids.GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db->ReadRecord(r, ids.GetAt(i)->m_id));
        EXPECT_EQ(std::string(r.GetLastName()), kept[size_t(i)]) << i << " ASCII letters before the conjuncts";
    }
}

TEST_F(ImportDialogTest, CancelStopsTheRunAndKeepsWhatWasImported) {
    const std::string csv = (dir / "many.csv").string();
    // Far more rows than a run's first slices of work can take before the Cancel lands, however
    // fast the machine: a short file may be imported whole before the status window is seen.
    constexpr int kRows = 100000;
    std::string text;
    for (int i = 0; i < kRows; ++i) text += "Name" + std::to_string(i) + "\n";
    testsupport::WriteFile(csv, text);
    AExchangeDialogs dialogs;
    std::string unused;
    bool ok = uitest::RunModal([&] { return dialogs.RunImport(request) ? 1 : 0; }, [&](QWidget* d) {
        PickFile(d, csv);
        uitest::Type(uitest::ControlAs<QComboBox>(d, IDC_IMPORT_LAYOUT)->lineEdit(), "Names");
        uitest::RunModal([&] {
            uitest::Click(d, IDOK);
            return 0;
        }, [&](QWidget* status) { ImportDialogScriptStatus(status, true, &unused); });
    });
    EXPECT_TRUE(ok);
    uint32_t stored = db->GetRecordCount();
    EXPECT_LT(stored, static_cast<uint32_t>(kRows));
    // Unattached columns went to the notes, as the check box asked.
    if (stored > 0) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db->ReadRecord(r, ids.GetAt(0)->m_id));
        EXPECT_STREQ(r.GetFirstNote(), "Name0\r\n");
    }
}

// An Excel workbook through the import library, whose spreadsheet library reads it in a child
// process of this windowed one: chosen by its format, picked, attached and imported.
TEST_F(ImportDialogTest, AnExcelWorkbookImportsThroughTheLibrary) {
    const std::string xls = (dir / "contacts.xls").string();
    testsupport::WriteFile(xls, testsupport::ReadFile(testsupport::FixturesDir() / "cellfile" / "contacts.xls"));
    AExchangeDialogs dialogs;
    std::string count;
    bool ok = uitest::RunModal([&] { return dialogs.RunImport(request) ? 1 : 0; }, [&](QWidget* d) {
        auto* formats = uitest::ControlAs<QComboBox>(d, IDC_IMPORT_FORMAT);
        formats->setFocus();
        QTest::keyClick(formats, Qt::Key_X);
        ASSERT_EQ(formats->currentText(), "XLS-Microsoft Excel");
        PickFile(d, xls);
        auto* columns = uitest::ControlAs<QListWidget>(d, IDC_IMPORT_COLUMNS);
        ASSERT_GE(columns->count(), 2);
        EXPECT_EQ(columns->item(0)->text(), "Ann | ");
        AttachNames(d);
        ImportAs(d, "Workbook", "import-dialog-xls", &count);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, "3");
    ASSERT_EQ(ids.GetCount(), 3);
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(db->ReadRecord(r, ids.GetAt(0)->m_id));
    EXPECT_STREQ(r.GetFirstName(), "Ann");
    EXPECT_STREQ(r.GetLastName(), "Lee");
}

// A Lotus worksheet (written here by the library's own writer) through the import library,
// which reads it in its reader program like a workbook: chosen by its format with the keyboard,
// picked, attached and imported.
TEST_F(ImportDialogTest, ALotusWorksheetImportsThroughTheLibrary) {
    const std::string wk1 = (dir / "people.wk1").string();
    AImportExportDll library;
    ASSERT_NE(library.SysInit(0), 0);
    uint32_t handle = 0;
    ASSERT_NE(library.FileOpenWrite(&handle, wk1.c_str(), "WK1", 0), 0);
    const char* cells[2][2] = {{"Ann", "Lee"}, {"Bob", "Kay"}};
    for (int32_t r = 0; r < 2; ++r) {
        for (int32_t c = 0; c < 2; ++c) {
            ASSERT_NE(library.FileSetCursor(handle, r, c, 1), 0);
            ASSERT_NE(library.FileCellSetAlpha(handle, cells[r][c]), 0);
        }
    }
    ASSERT_NE(library.FileClose(handle), 0);

    AExchangeDialogs dialogs;
    std::string count;
    bool ok = uitest::RunModal([&] { return dialogs.RunImport(request) ? 1 : 0; }, [&](QWidget* d) {
        auto* formats = uitest::ControlAs<QComboBox>(d, IDC_IMPORT_FORMAT);
        formats->setFocus();
        // Typed quickly, the letters find the format whose name starts with them.
        QTest::keyClicks(formats, "WK*");
        ASSERT_EQ(formats->currentText(), "WK*-Lotus 123");
        PickFile(d, wk1);
        auto* columns = uitest::ControlAs<QListWidget>(d, IDC_IMPORT_COLUMNS);
        ASSERT_EQ(columns->count(), 2);
        EXPECT_EQ(columns->item(0)->text(), "Ann | ");
        EXPECT_EQ(columns->item(1)->text(), "Lee | ");
        AttachNames(d);
        EXPECT_EQ(columns->item(1)->text(), "Kay | Last");
        ImportAs(d, "Worksheet", "import-dialog-wk1", &count);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, "2");
    ASSERT_EQ(ids.GetCount(), 2);
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(db->ReadRecord(r, ids.GetAt(1)->m_id));
    EXPECT_STREQ(r.GetFirstName(), "Bob");
    EXPECT_STREQ(r.GetLastName(), "Kay");
    library.SysExit(0);
}

TEST_F(ImportDialogTest, ImportWithoutAFileAsksForOne) {
    AExchangeDialogs dialogs;
    bool ok = uitest::RunModal([&] { return dialogs.RunImport(request) ? 1 : 0; }, [&](QWidget* d) {
        auto* formats = uitest::ControlAs<QComboBox>(d, IDC_IMPORT_FORMAT);
        // With the library here every format is offered; CSV is chosen at first.
        EXPECT_EQ(formats->count(), 13);
        EXPECT_EQ(formats->currentText(), "CSV-Comma Separated Values");
        prompt.QueueAnswer(IDOK);
        uitest::Click(d, IDOK);
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_FALSE(ok);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Please select a file to import.");
}

}  // namespace
