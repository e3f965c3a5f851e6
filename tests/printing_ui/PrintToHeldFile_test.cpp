// Printing into a file never writes over a file the program holds (the open database's file, a
// table file, the lock file, a folder record), under any name: the print dialog refuses the
// name before it asks whether to replace the file, in Print Setup and in the preview alike,
// and a run refuses a file named long before (kept with the dialog's printer) when it starts.
// A PDF written over a table file took every contact with it, and the program died reading the
// table's pages from under its memory map.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "foundation/MIniFile.h"
#include "foundation/ui/MDialog.h"
#include "printing/AEnvelopeLayout.h"
#include "printing/LayoutText.h"
#include "printing/ui/APrintCommands.h"
#include "printing/ui/APrintEnvelopesDialog.h"
#include "printing/ui/APrintLabelsDialog.h"
#include "printing/ui/APrintReportDialog.h"
#include "printing/ui/APrintTarget.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/HeldTargets.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing_ui/PrintDialogSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;

// In an open print dialog: prints into a file, names `file` and presses OK. The dialog must
// refuse: it is still open afterwards, and is cancelled.
void ChooseHeldFileAndCancel(QWidget* dialog, const std::string& file) {
    ASSERT_TRUE(qobject_cast<QPrintDialog*>(dialog));
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEnabled()) << "not printing into a file";
    box->selectAll();
    uitest::Type(box, QString::fromStdString(file));
    PressPrintDialogButton(dialog, QDialogButtonBox::AcceptRole);
    // The box has the keyboard once the dialog is the active window, which the windowing
    // system reports when it gets to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 10000)) << "the keyboard is not in the file box";
    EXPECT_TRUE(dialog->isVisible()) << "the dialog took the file";
    PressPrintDialogButton(dialog, QDialogButtonBox::RejectRole);
}

class PrintToHeldFileTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        OpenWith(StandardContacts());
        // Another database's files, closed, are refused alike.
        ASSERT_NO_FATAL_FAILURE(heldtest::AllHeldTargets(path, other, dir.path(), ".pdf", targets));
        // The settings files the test changes are put back for the tests after it.
        for (MIniFile* file : {&theIniFile, &theLabelIni, &theEnvelopeIni}) {
            const fs::path at = file->GetFullPath();
            kept.push_back({at, fs::exists(at) ? testsupport::ReadFile(at) : std::string()});
        }
    }
    void TearDown() override {
        for (const auto& [at, bytes] : kept) testsupport::WriteFile(at, bytes);
        ListTest::TearDown();
    }
    // The database still opens with every contact.
    void ExpectDatabaseWhole() {
        EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), 8u);
        ADBFileSet files(path.c_str());
        ADatabase reopened(files);
        ASSERT_TRUE(reopened.Open());
        EXPECT_EQ(reopened.GetRecordCount(), 8u);
        heldtest::ExpectOtherDatabaseWhole(other);
    }
    std::string other = (dir / "Other.db").string();
    std::vector<heldtest::HeldTarget> targets;
    std::vector<std::pair<fs::path, std::string>> kept;
};

}  // namespace

TEST_F(PrintToHeldFileTest, PrintSetupRefusesTheFileBeforeItsReplaceQuestion) {
    // The file chosen before, which a refused choice leaves in place.
    const QString chosen = QString::fromStdString((dir / "chosen.pdf").string());
    APrintTarget::SetProgramPrinter(nullptr);
    for (const heldtest::HeldTarget& target : targets) {
        SCOPED_TRACE(target.label);
        const std::string before = testsupport::ReadFile(target.file);
        const size_t asked = prompt.Texts().size();
        APrintCommands commands;
        const int result = uitest::RunModal([&] { return commands.RunPrintSetup(nullptr) ? 1 : 0; },
                                            [&](QWidget* d) { ChooseHeldFileAndCancel(d, target.name); });
        EXPECT_EQ(result, 0);
        ASSERT_EQ(prompt.Texts().size(), asked + 1);
        EXPECT_EQ(prompt.Texts().back(), target.refusal);
        EXPECT_TRUE(testsupport::ReadFile(target.file) == before) << "the file was written over";
    }
    ExpectDatabaseWhole();
}

TEST_F(PrintToHeldFileTest, AReportIntoAFileNamedBeforeIsRefusedWhenItStarts) {
    for (const heldtest::HeldTarget& target : targets) {
        SCOPED_TRACE(target.label);
        const std::string before = testsupport::ReadFile(target.file);
        const size_t asked = prompt.Texts().size();
        APrintReportDialog dialog(nullptr, doc.get());
        dialog.Target().SetPdfFile(QString::fromStdString(target.name));
        const int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            uitest::Click(d, IDOK);
            // Refused before the run: the dialog stays for another printer.
            EXPECT_TRUE(d->isVisible());
            uitest::Click(d, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(prompt.Texts().size(), asked + 1);
        EXPECT_EQ(prompt.Texts().back(), target.refusal);
        EXPECT_TRUE(testsupport::ReadFile(target.file) == before) << "the file was written over";
    }
    ExpectDatabaseWhole();
}

// Labels and envelopes keep their printer in their own files: a file kept there is asked about
// again when they print.
TEST_F(PrintToHeldFileTest, LabelsAndEnvelopesIntoAKeptFileAreRefusedWhenTheyStart) {
    const heldtest::HeldTarget& table = targets[4];  // the table file by a symbolic link
    ASSERT_EQ(table.label, "table file by a symbolic link");
    auto keep = [&](MIniFile& file) {
        APrintTarget kept;
        kept.SetPdfFile(QString::fromStdString(table.name));
        kept.Store(&file, "ORLO Telvan");
    };
    // An address label layout and sheet, and both envelope layouts, so that each dialog may print.
    theIniFile.WriteString("LabelLayouts", "0", "Names");
    ASSERT_TRUE(WriteLayoutText(theIniFile, "LabelLayouts-Names", "[FIRST] [LAST]"));
    theIniFile.WriteString("ORLO Telvan", "LastLayout", "Names");
    theIniFile.WriteString("ORLO Telvan", "LastLabel", "Address 1 x 2 5/8 (30 per sheet)");
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kFrom, {"Home", "Ann Adams", "Inches", "0.25", "0.25", "3", "1", "LEFT"}, ""));
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, {"Names", "To [LAST]", "Inches", "4", "2", "4", "1.5", "LEFT"}, ""));
    const struct {
        const char* what;
        int test;
        std::function<std::unique_ptr<MDialog>()> make;
    } dialogs[] = {
        {"Print Labels", IDC_PL_TEST_PAGE,
         [&] {
             keep(theLabelIni);
             return std::make_unique<APrintLabelsDialog>(nullptr, doc.get());
         }},
        {"Print Envelopes", IDC_PE_TEST,
         [&] {
             keep(theEnvelopeIni);
             return std::make_unique<APrintEnvelopesDialog>(nullptr, doc.get());
         }},
    };
    const std::string before = testsupport::ReadFile(table.file);
    for (const auto& made : dialogs) {
        SCOPED_TRACE(made.what);
        const size_t asked = prompt.Texts().size();
        std::unique_ptr<MDialog> dialog = made.make();
        uitest::RunModal([&] { return dialog->DoModal(); }, [&](QWidget* d) {
            uitest::Click(d, made.test);
            uitest::Click(d, IDOK);
            EXPECT_TRUE(d->isVisible());
            uitest::Click(d, IDCANCEL);
        });
        ASSERT_EQ(prompt.Texts().size(), asked + 2);
        EXPECT_EQ(prompt.Texts()[asked], table.refusal);
        EXPECT_EQ(prompt.Texts()[asked + 1], table.refusal);
    }
    EXPECT_TRUE(testsupport::ReadFile(table.file) == before) << "the file was written over";
    ExpectDatabaseWhole();
}

// The preview's Print asks in a print dialog of its own, which refuses the same way.
TEST_F(PrintToHeldFileTest, ThePreviewsPrintDialogRefusesTheFile) {
    const heldtest::HeldTarget& lockFile = targets[7];  // the lock file by a symbolic link
    ASSERT_EQ(lockFile.label, "lock file by a symbolic link");
    const std::string before = testsupport::ReadFile(lockFile.file);
    const size_t asked = prompt.Texts().size();
    APrintReportDialog dialog(nullptr, doc.get());
    dialog.Target().SetPdfFile(QString::fromStdString((dir / "report.pdf").string()));
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        uitest::RunModal([&] { uitest::Click(d, IDC_PR_PREVIEW); return 0; }, [&](QWidget* preview) {
            ASSERT_TRUE(qobject_cast<QPrintPreviewDialog*>(preview));
            QAction* print = nullptr;
            for (QAction* action : preview->findChildren<QAction*>())
                if (action->text() == QStringLiteral("Print")) print = action;
            ASSERT_NE(print, nullptr);
            uitest::RunModal([&] { print->trigger(); return 0; },
                             [&](QWidget* printDialog) { ChooseHeldFileAndCancel(printDialog, lockFile.name); });
            preview->close();
        });
        uitest::Click(d, IDCANCEL);
    });
    ASSERT_EQ(prompt.Texts().size(), asked + 1);
    EXPECT_EQ(prompt.Texts().back(), lockFile.refusal);
    EXPECT_TRUE(testsupport::ReadFile(lockFile.file) == before) << "the file was written over";
    EXPECT_FALSE(fs::exists(dir / "report.pdf"));
    ExpectDatabaseWhole();
}
