// The print commands of the main window's menu: enabled once a database is open, the print
// dialogs are installed and the user has the right; Print Labels, Print and Print Envelopes open
// their dialogs on the open database's List window; Print record prints the Record window's
// record.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <filesystem>

#include "phonebook/AListCommands.h"
#include "phonebook/ARecordView.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "platform/ScriptedServices.h"
#include "printing/RecordFieldText.h"
#include "printing/ui/APrintCommands.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/phonebook_ui/MainWindowTestSupport.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

class PrintCommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        oldPrinting = SetDocumentPrinting(&commands);
        ShowMainWindow();
        commands.InstallFrameCommands(frame.get());
    }
    void TearDown() override {
        CloseMainWindow();
        SetDocumentPrinting(oldPrinting);
        MainWindowTest::TearDown();
    }
    bool Enabled(int id) {
        frame->UpdateCommands();
        QAction* action = frame->Action(id);
        return action && action->isEnabled();
    }

    APrintCommands commands;
    ADocumentPrinting* oldPrinting = nullptr;
    MScriptedPrompt prompt;
};

// The modes Print Labels offers when the command runs.
std::vector<std::string> PrintLabelsModes(AMainFrame& frame) {
    std::vector<std::string> modes;
    int result = uitest::RunModal([&] { return frame.RunCommand(kCmdFilePrintLabels) ? 1 : 0; }, [&](QWidget* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Print Labels");
        auto* mode = uitest::ControlAs<QComboBox>(d, IDC_PL_MODE);
        ASSERT_NE(mode, nullptr);
        for (int i = 0; i < mode->count(); ++i) modes.push_back(mode->itemText(i).toStdString());
        EXPECT_EQ(mode->currentIndex(), 0);
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, 1);
    return modes;
}

TEST_F(PrintCommandsTest, TheMenuCommandOpensPrintLabelsForTextLabelsOrOnTheOpenDatabase) {
    // No database open: text labels only.
    EXPECT_TRUE(Enabled(kCmdFilePrintLabels));
    EXPECT_EQ(PrintLabelsModes(*frame), (std::vector<std::string>{"Print Text labels"}));
    const std::string path = Create();
    ASSERT_TRUE(windows->OpenDocument(path, "", false));
    uitest::Pump();
    EXPECT_TRUE(Enabled(kCmdFilePrintLabels));
    // A report and its preview need entries; envelopes only the right.
    EXPECT_FALSE(Enabled(kCmdFilePrint));
    EXPECT_TRUE(Enabled(kCmdFilePrintEnvelopes));
    EXPECT_FALSE(Enabled(kCmd1308));
    EXPECT_EQ(PrintLabelsModes(*frame), (std::vector<std::string>{"Print Address labels", "Print Text labels"}));
    // Without the right to print labels the command is off, with a database or without.
    rights.SetFeature(9, 0);
    EXPECT_FALSE(Enabled(kCmdFilePrintLabels));
    windows->CloseDocument();
    uitest::Pump();
    rights.SetFeature(9, 0);
    EXPECT_FALSE(Enabled(kCmdFilePrintLabels));
}

TEST_F(PrintCommandsTest, CtrlPOpensPrintReport) {
    OpenWith(StandardContacts());
    view.reset();
    doc.reset();
    ASSERT_TRUE(windows->OpenDocument(path, "", false));
    uitest::Pump();
    int result = uitest::RunModal([&] { uitest::Key(windows->ListPane(), Qt::Key_P, Qt::ControlModifier); return 1; },
                                  [&](QWidget* d) {
                                      EXPECT_EQ(d->windowTitle().toStdString(), "Print Report");
                                      uitest::Click(d, IDCANCEL);
                                  });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(frame->Action(kCmdFilePrint)->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
}

TEST_F(PrintCommandsTest, PrintEnvelopesAndRecordsWithinTheUsersRights) {
    OpenWith(StandardContacts());
    view.reset();
    doc.reset();
    ASSERT_TRUE(windows->OpenDocument(path, "", false));
    uitest::Pump();
    struct Case {
        int command, feature;
        const char* caption;
    } cases[] = {{kCmdFilePrint, 8, "Print Report"}, {kCmdFilePrintEnvelopes, 10, "Print Envelopes"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Enabled(c.command)) << c.command;
        int result = uitest::RunModal([&] { return frame->RunCommand(c.command) ? 1 : 0; }, [&](QWidget* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), c.caption);
            uitest::Click(d, IDCANCEL);
        });
        EXPECT_EQ(result, 1);
        rights.SetFeature(c.feature, 0);
        EXPECT_FALSE(Enabled(c.command)) << c.command;
        rights.SetFeature(c.feature, 1);
    }
    EXPECT_TRUE(Enabled(kCmd1308));
    rights.SetFeature(6, 0);
    EXPECT_FALSE(Enabled(kCmd1308));
    rights.SetFeature(6, 1);

    // Print record: the Record window's record with field labels, on the default printer (here,
    // where the tests see no printer, a file in the home folder).
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(dir.str()));
    const std::string pdf = (dir / "orlotvn.pdf").string();
    // The Record window follows the List window's caret.
    ASSERT_TRUE(uitest::WaitUntil([&] {
        const double caret = windows->ListPane()->View().GetCurrentRecordId();
        return !windows->ListPane()->SelectionTimer().isActive() && caret != 0.0 &&
               static_cast<double>(windows->RecordPane()->View().GetCurrentId()) == caret;
    }));
    EXPECT_TRUE(Enabled(kCmdRecordPrint));
    EXPECT_TRUE(frame->RunCommand(kCmdRecordPrint));
    uitest::Pump();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    std::vector<PdfWord> words = PdfWords(pdf);
    KeepForReview(pdf, "print_record");
    EXPECT_EQ(PdfPages(pdf), 1);
    // The record shown (Acme, the first of the list) and no other, with its field labels.
    int names = 0;
    for (const char* last : {"Adams", "Baker", "Clark", "Miller", "Morris", "Young", "Zimmer"})
        names += FindWord(words, last) != nullptr;
    EXPECT_EQ(names, 0);
    EXPECT_NE(FindWord(words, "Acme"), nullptr);
    EXPECT_NE(FindWord(words, "Company:"), nullptr);
    // Each print says where its file went; the next one goes into a new file, never over the
    // last one.
    const std::string second = (dir / "orlotvn-2.pdf").string();
    const auto before = std::filesystem::last_write_time(pdf);
    EXPECT_TRUE(frame->RunCommand(kCmdRecordPrint));
    uitest::Pump();
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(std::filesystem::last_write_time(pdf), before);
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], "There is no printer: the document was printed into the file " + pdf + ".");
    EXPECT_EQ(prompt.Texts()[1], "There is no printer: the document was printed into the file " + second + ".");
    rights.SetFeature(57, 0);
    EXPECT_FALSE(Enabled(kCmdRecordPrint));
    qputenv("HOME", oldHome);
}

}  // namespace
