// The print windows in-process on an X display of its own with a window manager, in a fresh
// settings folder and without a printer, as a new user meets them, driven with the X test
// extension's keys: Print Envelopes without a To layout says what to do in the dialog's own
// words and leaves the keyboard on To...; Print Report's printer line names the very file the
// report then goes to (orlotvn-2.pdf beside the orlotvn.pdf of an earlier print), and so does
// the word after the print. The parent test starts Xvfb and openbox and runs the display's
// tests (disabled when run alone) in a second run of this program on that display.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "foundation/ui/MDialogBuilder.h"
#include "phonebook/ADocumentPrinting.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "printing/ui/APrintCommands.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/app/start/ProgramWindowsOnX.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace printwinonx {

namespace fs = std::filesystem;

TEST(PrintWindowsOnX, ANewUsersEnvelopesAndReportOnADesktop) {
    RunTestsOnADesktop("PrintWindowsOnXDisplay.DISABLED_*", "1024x768x24");
}

class PrintWindowsOnXDisplay : public ProgramWindowsOnXTest {
protected:
    PrintWindowsOnXDisplay() : ProgramWindowsOnXTest("orlotvn-printwinonx") {}
    ~PrintWindowsOnXDisplay() override {
        run.reset();
        SetDocumentPrinting(formerPrinting);
        qputenv("HOME", formerHome);
    }

    void SetUp() override {
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        // Without a printer a print goes into a file of the home folder; an earlier one is there.
        qputenv("HOME", QByteArray::fromStdString(dir.str()));
        std::ofstream(earlier) << "an earlier print";
        MakeDatabase("Club", [](ADBFileSet&, ADatabase& db) {
            for (const char* last : {"Adams", "Baker", "Clark"}) AddContact(db, last);
        });
    }

    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartProgram(path));
        // What each window answered shows: its printer line, its message, where the keyboard is.
        answers.onAnswer = [this](QWidget* w) {
            Shown s;
            s.title = w->windowTitle().toStdString();
            for (int line : {IDC_PE_PRINTER, IDC_PR_PRINTER})
                if (auto* label = uitest::ControlAs<QLabel>(w, line)) s.printer = label->text().toStdString();
            if (auto* box = qobject_cast<QMessageBox*>(w)) s.message = box->text().toStdString();
            if (QWidget* focus = w->focusWidget()) s.focus = GetControlId(focus);
            shown.push_back(s);
        };
    }

    struct Shown {
        std::string title, printer, message;
        int focus = 0;
    };

    const std::string earlier = (dir / "orlotvn.pdf").string();
    const std::string next = (dir / "orlotvn-2.pdf").string();
    QByteArray formerHome = qgetenv("HOME");
    APrintCommands printing;
    ADocumentPrinting* formerPrinting = SetDocumentPrinting(&printing);
    std::vector<Shown> shown;
};

// File > Print Envelopes, then Print with no To layout chosen: the message names the To
// Address Layout and the To... button where it is chosen, the dialog stays with the keyboard
// on To..., and nothing is printed.
TEST_F(PrintWindowsOnXDisplay, DISABLED_EnvelopesWithoutAToLayoutSayWhereItIsChosen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    answers.Queue({{"key:alt+p"}, {"key:Return"}, {"key:Escape"}});
    ASSERT_NO_FATAL_FAILURE(Menu("f", "v"));
    WaitForTheCommandsEnd();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Print Envelopes");
    EXPECT_EQ(shown[1].message,
              "There is no address to print on the envelopes.  Please choose a To Address Layout that has an "
              "Address Text with the To... button.");
    EXPECT_EQ(shown[2].title, "Print Envelopes");
    EXPECT_EQ(shown[2].focus, IDC_PE_TO);
    EXPECT_FALSE(fs::exists(next));
    uitest::SaveScreen("print_envelopes_after_its_message");
}

// File > Print..., Print: the printer line names orlotvn-2.pdf, since orlotvn.pdf is there
// already; the report goes into that file, the earlier one stays as it was, and the word after
// the print names the same file.
TEST_F(PrintWindowsOnXDisplay, DISABLED_TheReportsPrinterLineNamesTheFileItWrites) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The progress window of the run ends by itself.
    answers.answers = [](QWidget* w) { return w->windowTitle() != QStringLiteral("Printing Report"); };
    answers.Queue({{"key:alt+p"}, {"key:Return"}});
    ASSERT_NO_FATAL_FAILURE(Menu("f", "p"));
    WaitForTheCommandsEnd();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Print Report");
    EXPECT_NE(shown[0].printer.find("orlotvn-2.pdf"), std::string::npos) << shown[0].printer;
    EXPECT_EQ(shown[0].printer.find("orlotvn.pdf"), std::string::npos) << shown[0].printer;
    EXPECT_EQ(shown[1].message, "There is no printer: the document was printed into the file " + next + ".");
    EXPECT_TRUE(fs::exists(next));
    EXPECT_EQ(testsupport::ReadFile(earlier), "an earlier print");
}

}  // namespace printwinonx
