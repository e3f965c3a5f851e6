// File > Print Setup: the printer chosen in the desktop's print dialog serves every print that
// keeps no printer of its own (the record, the preview, the Options lists) for as long as the
// program runs; Cancel keeps the one before.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "printing/ui/APrintCommands.h"
#include "printing/ui/APrintTarget.h"
#include "foundation/MIniFile.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/printing_ui/PrintDialogSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The output-file box of the print dialog (the one holding a PDF path).
QLineEdit* FileBox(QWidget* dialog) {
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (edit->isVisible() && edit->text().endsWith(QStringLiteral(".pdf"))) return edit;
    return nullptr;
}

// Runs Print Setup, types `file` into its output box and presses Print (or Cancel).
bool ChooseFile(APrintCommands& commands, const fs::path& file, bool ok) {
    int result = uitest::RunModal([&] { return commands.RunPrintSetup(nullptr) ? 1 : 0; },
                                  [&](QWidget* dialog) {
                                      ASSERT_TRUE(qobject_cast<QPrintDialog*>(dialog));
                                      QLineEdit* box = FileBox(dialog);
                                      ASSERT_TRUE(box);
                                      box->selectAll();
                                      uitest::Type(box, QString::fromStdString(file.string()));
                                      PressPrintDialogButton(dialog, ok ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole);
                                  });
    return result == 1;
}

QString LoadedPath() {
    APrintTarget target;
    target.Load(nullptr, nullptr);
    return target.IsPdfFile() ? target.PdfPath() : QString();
}

}  // namespace

TEST(PrintSetupTest, TheChosenPrinterServesPrintsWithoutOneOfTheirOwnUntilTheProgramEnds) {
    const fs::path dir = fs::temp_directory_path() / ("orlotvn-printsetup-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path chosen = dir / "chosen.pdf";
    const QString before = LoadedPath();
    {
        APrintCommands commands;
        ASSERT_TRUE(ChooseFile(commands, chosen, true));
        EXPECT_EQ(LoadedPath().toStdString(), chosen.string());

        // A list printed without a printer of its own goes to the chosen file.
        AListPrintCommand lists;
        lists.PrintLines(nullptr, "Telephone Types", {"Office", "Home"});
        ASSERT_TRUE(fs::exists(chosen));
        const QString text = RunTool(QStringLiteral("pdftotext"), {QString::fromStdString(chosen.string()), QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("Telephone Types")) && text.contains(QStringLiteral("Home")))
            << text.toStdString();

        // Cancel keeps the printer chosen before; the dialog opens on it.
        EXPECT_FALSE(ChooseFile(commands, dir / "other.pdf", false));
        EXPECT_EQ(LoadedPath().toStdString(), chosen.string());
    }
    // Once the commands are gone the desktop's default serves again.
    EXPECT_EQ(LoadedPath(), before);
    fs::remove_all(dir);
}

// A kept PDF file deep in folders, its path longer than a setting's usual length, is read back
// whole: a cut path would print into another file.
TEST(PrintSetupTest, AKeptFileDeepInFoldersIsReadBackWhole) {
    testsupport::TempDir dir("orlotvn-deep-pdf");
    MIniFile ini((dir / "ORLOTVN.LBL").string());
    const std::string deep = (dir / std::string(120, 'a') / std::string(120, 'b') / "labels.pdf").string();
    ASSERT_GT(deep.size(), 254u);
    APrintTarget kept;
    kept.SetPdfFile(QString::fromStdString(deep));
    kept.Store(&ini, "ORLO Telvan");
    APrintTarget loaded;
    loaded.Load(&ini, "ORLO Telvan");
    ASSERT_TRUE(loaded.IsPdfFile());
    EXPECT_EQ(loaded.PdfPath().toStdString(), deep);
}
