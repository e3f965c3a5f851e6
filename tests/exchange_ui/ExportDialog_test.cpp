// The Export dialog and its run on their real widgets: columns chosen, ordered and saved as a
// layout, the file typed, the run watched to its end and the file read back; the question for
// an existing file (append, replace, cancel).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/AImportExportDll.h"
#include "exchange/AImportSetup.h"
#include "exchange/ui/AExchangeDialogs.h"
#include "exchange/ui/AExportDialog.h"
#include "platform/Paths.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"
#include "tests/exchange_ui/ExchangeDialogTest.h"
#include "tests/phonebook/HeldTargets.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using exchangetest::ClickRow;
using exchangetest::RowOf;

void ScriptStatus(QWidget* d, bool cancelAtOnce, std::string* count) {
    exchangetest::ScriptStatus(d, cancelAtOnce, count, IDC_EXPORT_STATUS_COUNT, "export-status");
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

class ExportDialogTest : public OpenDbTest {
protected:
    void SetUp() override {
        OpenDbTest::SetUp();
        // Every run starts without stored layouts.
        for (const char* name : {"All Fields", "Short", "Two"}) EraseImportLayout(name);
        theIniFile.DeleteSection("Import/Export Layouts");
        ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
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
        names.AddString("Phone: Office");
        names.AddString("Phone: Office Ext");
        request.names = &names;
        request.database = db.get();
    }
    void TearDown() override {
        // The layouts are shared with the Import dialog: none of these stays for its tests.
        for (const char* name : {"All Fields", "Short", "Two"}) EraseImportLayout(name);
        theIniFile.DeleteSection("Import/Export Layouts");
        OpenDbTest::TearDown();
    }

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

// A file the program holds, or one of another database's, is never an export's file, under any
// name: the run would put the export in place of the file the engine is working on (or at its
// end, appending), and the database would be gone at its next open, its table left holding
// text, or its locks lost. The
// dialog says so before it asks about an existing file and stays open; the file keeps every
// byte, and the database every contact.
TEST_F(ExportDialogTest, AFileTheProgramHoldsIsRefusedUnderAnyNameAndKeepsItsBytes) {
    const std::string other = (dir / "Other.db").string();
    std::vector<heldtest::HeldTarget> targets;
    ASSERT_NO_FATAL_FAILURE(heldtest::AllHeldTargets(path, other, dir.path(), ".csv", targets));
    for (const heldtest::HeldTarget& target : targets) {
        SCOPED_TRACE(target.label);
        const std::string before = testsupport::ReadFile(target.file);
        const size_t asked = prompt.Texts().size();
        std::string count;
        AExchangeDialogs dialogs;
        bool ok = uitest::RunModal([&] { return dialogs.RunExport(request) ? 1 : 0; }, [&](QWidget* d) {
            uitest::Type(uitest::ControlAs<QLineEdit>(d, IDC_EXPORT_FILE), QString::fromStdString(target.name));
            // Were the file taken, the question for an existing file comes: Append.
            auto* append = new QTimer(d);
            QObject::connect(append, &QTimer::timeout, [append, &count] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || !uitest::Control(modal, IDC_FILE_EXISTS_APPEND)) return;
                append->stop();
                WatchStatus(false, &count);
                uitest::Click(modal, IDC_FILE_EXISTS_APPEND);
            });
            append->start(5);
            uitest::Click(d, IDOK);
            EXPECT_TRUE(d->isVisible()) << "the dialog ended";
            uitest::Click(d, IDCANCEL);
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(testsupport::ReadFile(target.file) == before) << "the file was written over";
        ASSERT_EQ(prompt.Texts().size(), asked + 1);
        EXPECT_EQ(prompt.Texts().back(), target.refusal);
    }
    heldtest::ExpectOtherDatabaseWhole(other);
    EXPECT_EQ(db->GetRecordCount(), 2u);
    db.reset();
    ADatabase reopened(*files);
    ASSERT_TRUE(reopened.Open());
    EXPECT_EQ(reopened.GetRecordCount(), 2u);
}

// The run asks again when it opens the file, whatever the name was chosen by: replacing and
// appending alike stop before the file is touched.
TEST_F(ExportDialogTest, TheRunRefusesAFileTheProgramHoldsWhenItWrites) {
    const std::string other = (dir / "Other.db").string();
    std::vector<heldtest::HeldTarget> targets;
    ASSERT_NO_FATAL_FAILURE(heldtest::AllHeldTargets(path, other, dir.path(), ".csv", targets));
    for (const heldtest::HeldTarget& target : targets) {
        for (bool append : {false, true}) {
            SCOPED_TRACE(target.label + (append ? ", appending" : ", replacing"));
            const std::string before = testsupport::ReadFile(target.file);
            const size_t asked = prompt.Texts().size();
            int total = 0;
            AExportJob job(theExportLibrary, target.name, kExportCsv, kExportRemoveCrLf, append, {"Last"},
                           AExportSettings::Read(), 2, MakeListExportReader(nullptr, db.get(), false, total));
            EXPECT_FALSE(job.Start());
            EXPECT_TRUE(job.StartMessages().empty());
            EXPECT_FALSE(job.Step());
            EXPECT_TRUE(testsupport::ReadFile(target.file) == before) << "the file was written";
            ASSERT_EQ(prompt.Texts().size(), asked + 1);
            EXPECT_EQ(prompt.Texts().back(), target.refusal);
        }
    }
    heldtest::ExpectOtherDatabaseWhole(other);
    EXPECT_EQ(db->GetRecordCount(), 2u);
}

TEST_F(ExportDialogTest, ALibraryFormatIsChosenWithTheKeyboardAndItsFileReadsBack) {
    const std::string out = (dir / "people.xls").string();
    std::string count;
    AExchangeDialogs dialogs;
    bool ok = uitest::RunModal([&] { return dialogs.RunExport(request) ? 1 : 0; }, [&](QWidget* d) {
        auto* formats = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_FORMAT);
        // With the library loaded every format it writes is offered, Excel 5.x last.
        EXPECT_EQ(formats->count(), 17);
        formats->setFocus();
        uitest::Key(formats, Qt::Key_End);
        EXPECT_EQ(formats->currentText(), "XLS-Microsoft Excel 5.x");
        uitest::SaveScreenshot(d, "export-dialog-xls");
        // "All Fields" is the layout at first use: the file name is all that is missing.
        uitest::Type(uitest::ControlAs<QLineEdit>(d, IDC_EXPORT_FILE), QString::fromStdString(out));
        uitest::Click(uitest::Control(d, IDC_EXPORT_NAMES));
        WatchStatus(false, &count);
        uitest::Click(d, IDOK);
    });
    EXPECT_TRUE(ok);
    // The names row and the two records.
    EXPECT_EQ(count, "3");
    // The first row names the columns, the records follow in the list's order; read back by
    // the library's own reader.
    AImportExportDll reader;
    uint32_t handle = 0;
    ASSERT_TRUE(reader.SysInit(0) && reader.FileOpenRead(&handle, out.c_str(), 0, 0));
    int32_t rows = 0;
    int16_t columns = 0, sheets = 0;
    ASSERT_TRUE(reader.FileGetActiveSize(handle, &rows, &columns, &sheets));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, names.GetSize());
    auto cell = [&](int32_t row, int16_t column) {
        char buffer[256] = {};
        return reader.FileSetCursor(handle, row, column, 0) && reader.FileCellGetAsString(handle, buffer, sizeof buffer)
                   ? std::string(buffer)
                   : std::string("?");
    };
    EXPECT_EQ(cell(0, 0), names.GetStringAt(0)->ToStdString());
    int last = -1;
    for (int16_t c = 0; c < columns; ++c)
        if (names.GetStringAt(c)->ToStdString() == "Last") last = c;
    ASSERT_GE(last, 0);
    EXPECT_EQ(cell(1, static_cast<int16_t>(last)), "Kay, Jr");
    EXPECT_EQ(cell(2, static_cast<int16_t>(last)), "Lee");
    reader.FileClose(handle);
    reader.SysExit(0);
    // Every letter fitted the workbook's code page: the run said nothing more.
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ExportDialogTest, AFinishedRunSaysHowManyValuesLostCharactersToTheFormatsCodePage) {
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetFirstName("\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd");  // Cyrillic: no Windows-1252 letters
    r.SetLastName("Petrov");
    ASSERT_TRUE(db->AddRecord(r));
    const std::string out = (dir / "people.dbf").string();
    std::string count;
    AExchangeDialogs dialogs;
    bool ok = uitest::RunModal([&] { return dialogs.RunExport(request) ? 1 : 0; }, [&](QWidget* d) {
        auto* formats = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_FORMAT);
        formats->setFocus();
        while (formats->currentText() != "DBF-DBase IV" && formats->currentIndex() + 1 < formats->count())
            uitest::Key(formats, Qt::Key_Down);
        ASSERT_EQ(formats->currentText(), "DBF-DBase IV");
        uitest::Type(uitest::ControlAs<QLineEdit>(d, IDC_EXPORT_FILE), QString::fromStdString(out));
        WatchStatus(false, &count);
        uitest::Click(d, IDOK);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, "3");
    // The first name, and the name columns made of it, went out with "?" for its letters.
    const std::vector<std::string> texts = prompt.Texts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string note = texts.front();
    EXPECT_EQ(note.rfind("The export is complete.  ", 0), 0u) << note;
    const long lost = std::strtol(note.c_str() + std::strlen("The export is complete.  "), nullptr, 10);
    EXPECT_GE(lost, 1);
    EXPECT_NE(note.find("\"?\""), std::string::npos) << note;
    EXPECT_NE(testsupport::ReadFile(out).find("???? Petrov"), std::string::npos);
}

}  // namespace

namespace {

// The rows of the first sheet of a workbook as python3-xlrd reads it, one line per row, its cells
// separated by "|"; empty when the reader refused the file.
std::string ReadWorkbook(const std::string& path) {
    return testsupport::CommandOutput(
        "/usr/bin/python3 -c \"import sys,xlrd\n"
        "s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "for r in range(s.nrows): print('|'.join(str(v) for v in s.row_values(r)))\" '" + path + "' 2>/dev/null");
}

// Each Export dialog loads the import/export library and lets it go when it closes. A second
// and a third dialog of the same session write Excel 5.x workbooks as the first one did: the
// container library that the workbook writer uses stays loaded with the types it registered.
TEST_F(ExportDialogTest, EveryDialogOfASessionWritesAWorkbook) {
    AExchangeDialogs dialogs;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const std::string out = (dir / ("run" + std::to_string(run) + ".xls")).string();
        std::string count;
        bool ok = uitest::RunModal([&] { return dialogs.RunExport(request) ? 1 : 0; }, [&](QWidget* d) {
            auto* formats = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_FORMAT);
            formats->setFocus();
            uitest::Key(formats, Qt::Key_End);
            EXPECT_EQ(formats->currentText(), "XLS-Microsoft Excel 5.x");
            // From the second run on, the layout stored by the first is chosen from its list.
            if (run > 1) {
                auto* layout = uitest::ControlAs<QComboBox>(d, IDC_EXPORT_LAYOUT);
                layout->setFocus();
                uitest::Key(layout, Qt::Key_Down);
                EXPECT_EQ(layout->currentText(), "All Fields");
            }
            // Values as they are, no names row (the boxes keep their last state between runs).
            for (int box : {IDC_EXPORT_NAMES, IDC_EXPORT_QUOTES}) {
                auto* check = uitest::ControlAs<QCheckBox>(d, box);
                if (check->isChecked()) uitest::Click(check);
            }
            uitest::Type(uitest::ControlAs<QLineEdit>(d, IDC_EXPORT_FILE), QString::fromStdString(out));
            WatchStatus(false, &count);
            uitest::Click(d, IDOK);
        });
        ASSERT_TRUE(ok);
        EXPECT_EQ(count, "2");
        // Both records, in the list's order: the seventh column is the last name.
        std::vector<std::string> lasts;
        std::istringstream rows(ReadWorkbook(out));
        for (std::string line; std::getline(rows, line);) {
            std::vector<std::string> cells;
            std::istringstream row(line);
            for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
            lasts.push_back(cells.size() > 6 ? cells[6] : "?");
        }
        EXPECT_EQ(lasts, (std::vector<std::string>{"Kay, Jr", "Lee"}));
    }
}

}  // namespace

namespace {

// Until the user has chosen a folder, the file dialog starts in the settings directory, as File
// Open does, not in the program's own folder (which an installed program's user cannot write).
TEST_F(ExportDialogTest, TheFileDialogStartsInTheSettingsDirectoryUntilAFolderIsChosen) {
    theIniFile.DeleteKey("ORLO Telvan", "FileExportDir");
    QString started;
    AExchangeDialogs dialogs;
    uitest::RunModal([&] { return dialogs.RunExport(request) ? 1 : 0; }, [&](QWidget* d) {
        uitest::RunModal([&] {
            uitest::Click(d, IDC_EXPORT_FILE_BUTTON);
            return 0;
        }, [&](QWidget* fd) {
            auto* files = qobject_cast<QFileDialog*>(fd);
            ASSERT_NE(files, nullptr);
            started = files->directory().absolutePath();
            uitest::Key(fd, Qt::Key_Escape);
        });
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(started.toStdString(), std::filesystem::path(SettingsDirectory()).lexically_normal().string());
}

}  // namespace
