// The print windows in-process on an X display of its own with a window manager, in a fresh
// settings folder and without a printer, as a new user meets them, driven with the X test
// extension's keys: Print Envelopes without a To layout says what to do in the dialog's own
// words and leaves the keyboard on To...; Print Report's printer line names the very file the
// report then goes to (orlotvn-2.pdf beside the orlotvn.pdf of an earlier print), and so does
// the word after the print. A label printer kept from before that is no longer installed gives
// way to the default: Print Labels shows that file and its Test Page is printed into it; on a
// print server of the test's own whose default queue writes PDF files, it shows that queue and
// the Test Page is printed there. The parent tests start Xvfb and openbox (and the print
// server) and run the display's tests (disabled when run alone) in a second run of this
// program on that display.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "foundation/ui/MDialogBuilder.h"
#include "phonebook/ADocumentPrinting.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "printing/LayoutText.h"
#include "printing/ui/APrintCommands.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/app/start/ProgramWindowsOnX.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/printing_ui/PrivateCupsServer.h"

namespace printwinonx {

namespace fs = std::filesystem;

TEST(PrintWindowsOnX, ANewUsersEnvelopesAndReportOnADesktop) {
    RunTestsOnADesktop("PrintWindowsOnXDisplay.DISABLED_*", "1024x768x24");
}

TEST(PrintWindowsOnX, AKeptPrinterThatIsGoneGivesWayToTheDefaultQueueOnADesktop) {
    if (geteuid() != 0) GTEST_SKIP() << "the cups-pdf backend runs only for root";
    PrivateCupsServer server;
    std::string why;
    ASSERT_TRUE(server.Start(why)) << why;
    ASSERT_TRUE(server.MakeQueueTheDefault(why)) << why;
    RunTestsOnADesktop("PrintWindowsOnQueueDisplay.DISABLED_*", "1024x768x24",
                       {"ORLOTVN_TEST_CUPS_SERVER=" + server.Socket(), "ORLOTVN_TEST_CUPS_OUT=" + server.OutDir().string()});
    EXPECT_EQ(ServerErrors(server), "");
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
            for (int line : {IDC_PE_PRINTER, IDC_PR_PRINTER, IDC_PL_PRINTER})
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

    // A label printer kept from before that is no longer installed, and one label layout (the
    // sheet: the first of the shipped ones).
    static void KeepGoneLabelPrinter() {
        theLabelIni.WriteString("ORLO Telvan", "Printer", "Ghost,CUPS,Ghost");
        theLabelIni.WriteString("ORLO Telvan", "PrinterMode", "\"Ghost\",1024,0,0,15619,1,9,0,0,0,0,0,1,1,0,0,0,0");
        theIniFile.WriteString("LabelLayouts", "0", "Names");
        ASSERT_TRUE(WriteLayoutText(theIniFile, "LabelLayouts-Names", "[FIRST] [LAST]"));
    }

    const std::string earlier = (dir / "orlotvn.pdf").string();
    const std::string next = (dir / "orlotvn-2.pdf").string();
    QByteArray formerHome = qgetenv("HOME");
    // Labels merge their layout with the records as the program's start sets it up.
    ProgramListLayouts layouts;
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

// File > Print Labels with a kept printer that is no longer installed, where there is no
// printer: the printer line names the file the default prints into (orlotvn-2.pdf, as
// orlotvn.pdf is there), Test Page prints the sheet into it, the word after the print names it,
// and the kept printer stays kept.
TEST_F(PrintWindowsOnXDisplay, DISABLED_AKeptLabelPrinterThatIsGonePrintsTheTestPageIntoTheFile) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(KeepGoneLabelPrinter());
    answers.answers = [](QWidget* w) { return w->windowTitle() != QStringLiteral("Printing Labels"); };
    const auto note = answers.onAnswer;
    answers.onAnswer = [&](QWidget* w) {
        note(w);
        if (shown.size() == 1) uitest::SaveScreen("print_labels_kept_printer_gone");
    };
    answers.Queue({{"key:alt+t"}, {"key:Return"}, {"key:Escape"}});
    ASSERT_NO_FATAL_FAILURE(Menu("f", "l"));
    WaitForTheCommandsEnd(60000);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Print Labels");
    EXPECT_NE(shown[0].printer.find("orlotvn-2.pdf"), std::string::npos) << shown[0].printer;
    EXPECT_EQ(shown[1].message, "There is no printer: the document was printed into the file " + next + ".");
    EXPECT_EQ(shown[2].title, "Print Labels");
    ASSERT_TRUE(fs::exists(next));
    const std::vector<PdfWord> words = PdfWords(next);
    for (const char* last : {"Adams", "Baker", "Clark"}) EXPECT_NE(FindWord(words, last), nullptr) << last;
    EXPECT_EQ(testsupport::ReadFile(earlier), "an earlier print");
    MStringHandle kept(theLabelIni.GetString("ORLO Telvan", "Printer", ""));
    EXPECT_EQ(kept->ToStdString(), "Ghost,CUPS,Ghost");
}

// The same on a print server whose default queue writes PDF files: Print Labels shows the
// queue, and the Test Page is printed on it.
class PrintWindowsOnQueueDisplay : public PrintWindowsOnXDisplay {
protected:
    std::string socket = qEnvironmentVariable("CUPS_SERVER").toStdString();
    fs::path outDir = qEnvironmentVariable("ORLOTVN_TEST_CUPS_OUT").toStdString();
};

TEST_F(PrintWindowsOnQueueDisplay, DISABLED_AKeptLabelPrinterThatIsGonePrintsTheTestPageOnTheDefaultQueue) {
    if (outDir.empty()) GTEST_SKIP() << "run by PrintWindowsOnX with its print server";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(KeepGoneLabelPrinter());
    const char* queue = PrivateCupsServer::kQueue;
    const auto note = answers.onAnswer;
    answers.onAnswer = [&](QWidget* w) {
        note(w);
        uitest::SaveScreen("print_labels_kept_printer_gone_queue");
    };
    answers.answers = [](QWidget* w) { return w->windowTitle() != QStringLiteral("Printing Labels"); };
    answers.Queue({{"key:alt+t"}});
    // Once the run has handed its page to the queue, Print Labels is back with the keyboard
    // and Escape closes it (looked at from a timer: the dialogs run loops of their own).
    bool escaped = false;
    QTimer back;
    back.setInterval(50);
    QObject::connect(&back, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (escaped || !answers.Done() || !modal || modal->windowTitle() != QStringLiteral("Print Labels") ||
            !input.HasKeyboard(static_cast<xcb_window_t>(modal->winId())) || CompletedJobsOn(socket, queue, "all") == 0)
            return;
        escaped = true;
        input.Key("Escape");
    });
    back.start();
    ASSERT_NO_FATAL_FAILURE(Menu("f", "l"));
    WaitForTheCommandsEnd(60000);
    EXPECT_TRUE(escaped);
    std::set<std::string> seen;
    EXPECT_TRUE(WaitOnDisplay([&] { return CompletedJobsOn(socket, queue) == 1; }, 60000)) << "nothing printed";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Print Labels");
    EXPECT_EQ(shown[0].printer, queue);
    const std::string file = NextQueueOutput(socket, outDir, seen);
    ASSERT_FALSE(file.empty());
    const std::vector<PdfWord> words = PdfWords(file);
    for (const char* last : {"Adams", "Baker", "Clark"}) EXPECT_NE(FindWord(words, last), nullptr) << last;
    EXPECT_FALSE(fs::exists(next));
}

}  // namespace printwinonx
