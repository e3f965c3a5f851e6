// A printer kept for printing that is no longer installed gives way to the printer a print
// without one uses: the desktop's default printer, or where there is no printer at all a PDF
// file in the home folder. Each place that keeps a printer is tried through its dialog: Print
// Labels (ORLOTVN.LBL, its Test Page), Print Envelopes (ORLOTVN.ENV, its Test) and File > Print
// Setup (the program's printer, which Print Report and the lists' Print buttons use). The dialog
// shows the printer it falls back on, the page is printed there and read back with pdftotext,
// and nothing says the printer is invalid; the kept setting stays as it was, and serves again
// once its printer is back.
//
// With a default printer the cases run on a real print server: a cupsd of the test's own whose
// queues write PDF files, in a second run of this program that talks to that server only.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "foundation/MIniFile.h"
#include "foundation/ui/MPathLabel.h"
#include "phonebook/AListLayouts.h"
#include "platform/PrivateProfile.h"
#include "platform/ScriptedServices.h"
#include "printing/AEnvelopeLayout.h"
#include "printing/ALabelSheet.h"
#include "printing/LayoutText.h"
#include "printing/ui/APrintCommands.h"
#include "printing/ui/APrintEnvelopesDialog.h"
#include "printing/ui/APrintLabelsDialog.h"
#include "printing/ui/APrintReportDialog.h"
#include "printing/ui/APrintTarget.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/printing_ui/PrintDialogSupport.h"
#include "tests/printing_ui/PrivateCupsServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace keptprinter {

namespace fs = std::filesystem;
using uitest::Click;
using uitest::ControlAs;

// A printer kept by an older setup, installed no more: its line and its settings (A4).
constexpr const char* kGone = "Ghost";
constexpr const char* kGoneSpec = "Ghost,CUPS,Ghost";
constexpr const char* kGoneMode = "\"Ghost\",1024,0,0,15619,1,9,0,0,0,0,0,1,1,0,0,0,0";

std::string Kept(const MIniFile& ini, const char* key) {
    return ReadProfileString(ini.GetFullPath(), "ORLO Telvan", key, "(none)");
}

// Whether the printed file holds the word; else, for the failure, the words it holds.
::testing::AssertionResult Holds(const std::string& file, const std::string& word) {
    const std::vector<PdfWord> words = PdfWords(file);
    if (FindWord(words, word)) return ::testing::AssertionSuccess();
    std::string all;
    for (const PdfWord& w : words) all += w.text + " ";
    return ::testing::AssertionFailure() << file << " has no \"" << word << "\": " << all;
}

// The whole text of a dialog's printer line.
std::string PrinterLine(QWidget* dialog, int id) {
    auto* line = ControlAs<QLabel>(dialog, id);
    return line ? PathLabelText(line).toStdString() : std::string("(no printer line)");
}

class KeptPrinterGoneTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        // One label layout on a sheet of two by two labels; an addressee for the envelopes.
        ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Four", {"2", "2", "Inches", "", "3", "", "", "2", ""}, {}));
        theIniFile.WriteString("ORLO Telvan", "LastLabel", "Four");
        theIniFile.WriteString("ORLO Telvan", "LastLayout", "Names");
        theIniFile.WriteString("LabelLayouts", "0", "Names");
        ASSERT_TRUE(WriteLayoutText(theIniFile, "LabelLayouts-Names", "[FIRST] [LAST] [COMPANY]"));
        ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, {"Names", "To [COMPANY][LAST]", "Inches", "4", "2", "4", "1.5", "LEFT"}, ""));
        OpenWith(StandardContacts());
    }
    void TearDown() override {
        APrintTarget::SetProgramPrinter(nullptr);
        ListTest::TearDown();
    }

    // A place that keeps a printer: how the gone printer comes to be kept there, and a print
    // through its dialog, which answers the dialog's printer line ("" where there is none).
    struct Place {
        const char* name;
        std::function<void()> keepGone;
        std::function<std::string()> print;
        const char* word;  // a word of what it prints
    };

    std::vector<Place> Places() {
        auto keepGoneIn = [](MIniFile& ini) {
            return [&ini] {
                ini.WriteString("ORLO Telvan", "Printer", kGoneSpec);
                ini.WriteString("ORLO Telvan", "PrinterMode", kGoneMode);
            };
        };
        return {
            {"Print Labels", keepGoneIn(theLabelIni), [this] { return LabelTestPage(); }, "Adams"},
            {"Print Envelopes", keepGoneIn(theEnvelopeIni), [this] { return TestEnvelope(); }, "To"},
            // File > Print Setup keeps its choice for as long as the program runs.
            {"Print Setup, then Print Report", [this] { KeepGoneProgramPrinter(); }, [this] { return PrintReport(); },
             "Baker,"},
            {"Print Setup, then a list's Print", [this] { KeepGoneProgramPrinter(); },
             [] {
                 AListPrintCommand lists;
                 lists.PrintLines(nullptr, "Telephone Types", {"Office", "Home"});
                 return std::string();
             },
             "Home"},
        };
    }

    // Test Page in Print Labels (address labels of the List window); its printer line.
    std::string LabelTestPage() {
        std::string line;
        APrintLabelsDialog dialog(nullptr, doc.get());
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            line = PrinterLine(d, IDC_PL_PRINTER);
            Click(d, IDC_PL_TEST_PAGE);
            Click(d, IDCANCEL);
        }, 60000);
        return line;
    }
    std::string TestEnvelope() {
        std::string line;
        APrintEnvelopesDialog dialog(nullptr, doc.get());
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            line = PrinterLine(d, IDC_PE_PRINTER);
            Click(d, IDC_PE_TEST);
            Click(d, IDCANCEL);
        }, 60000);
        return line;
    }
    std::string PrintReport() {
        std::string line;
        APrintReportDialog dialog(nullptr, doc.get());
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            line = PrinterLine(d, IDC_PR_PRINTER);
            Click(d, IDOK);
            if (d->isVisible()) Click(d, IDCANCEL);
        }, 60000);
        return line;
    }

    void KeepGoneProgramPrinter() {
        programPrinter.SetSpec(MString(kGoneSpec));
        APrintTarget::SetProgramPrinter(&programPrinter);
    }

    APrintTarget programPrinter;
    ProgramListLayouts layouts;
    MScriptedPrompt prompt;
};

// Where no printer exists the print goes into a new file of the home folder, which the dialog
// names beforehand and the word after the print names again.
TEST_F(KeptPrinterGoneTest, WithoutAnyPrinterEachPlacePrintsIntoAFileOfTheHomeFolder) {
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty());
    const QByteArray formerHome = qgetenv("HOME");
    int n = 0;
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        const fs::path home = dir / ("home" + std::to_string(++n));
        fs::create_directories(home);
        qputenv("HOME", QByteArray::fromStdString(home.string()));
        const size_t promptsBefore = prompt.Texts().size();
        place.keepGone();
        const std::string line = place.print();
        const std::string file = (home / "orlotvn.pdf").string();
        if (!line.empty()) {
            EXPECT_EQ(line, FindResourceString(IDS_PRINT_TO_PDF) + std::string(": ") + file);
        }
        ASSERT_TRUE(fs::exists(file));
        EXPECT_TRUE(Holds(file, place.word));
        const std::vector<std::string> all = prompt.Texts();
        const std::vector<std::string> said(all.begin() + static_cast<long>(promptsBefore), all.end());
        EXPECT_EQ(said, std::vector<std::string>{"There is no printer: the document was printed into the file " + file + "."});
        APrintTarget::SetProgramPrinter(nullptr);
    }
    qputenv("HOME", formerHome);
    // The kept printers stay kept.
    for (const MIniFile* ini : {&theLabelIni, &theEnvelopeIni}) {
        EXPECT_EQ(Kept(*ini, "Printer"), kGoneSpec);
        EXPECT_EQ(Kept(*ini, "PrinterMode"), kGoneMode);
    }
}

// The same places on a print server whose default queue writes PDF files.
class KeptPrinterGoneRunTest : public KeptPrinterGoneTest {
protected:
    std::string Printed() {
        std::string file = NextQueueOutput(socket, outDir, seen);
        EXPECT_FALSE(file.empty()) << "the queue wrote no file";
        return file;
    }
    int Completed(const char* queue) const { return CompletedJobsOn(socket, queue); }

    std::string socket = std::getenv("CUPS_SERVER") ? std::getenv("CUPS_SERVER") : "";
    fs::path outDir = std::getenv("ORLOTVN_TEST_CUPS_OUT") ? std::getenv("ORLOTVN_TEST_CUPS_OUT") : "";
    std::set<std::string> seen;
};

TEST_F(KeptPrinterGoneRunTest, DISABLED_OnTheServer) {
    if (outDir.empty()) GTEST_SKIP() << "run by KeptPrinterGoneOnAServerTest with its print server";
    // A print that fell back on a file would land in this home folder.
    const QByteArray formerHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(dir.str()));
    const char* queue = PrivateCupsServer::kQueue;
    ASSERT_EQ(QPrinterInfo::defaultPrinter().printerName().toStdString(), queue);
    ASSERT_TRUE(QPrinterInfo::printerInfo(QString::fromLatin1(kGone)).isNull());

    // ---- each place: the page lands on the default queue
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        const int before = Completed(queue);
        place.keepGone();
        const std::string line = place.print();
        if (!line.empty()) {
            EXPECT_EQ(line, queue);
        }
        const std::string file = Printed();
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(Completed(queue), before + 1);
        EXPECT_TRUE(Holds(file, place.word));
        APrintTarget::SetProgramPrinter(nullptr);
    }
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];
    EXPECT_FALSE(fs::exists(dir / "orlotvn.pdf"));

    // ---- a queue chosen in File > Print Setup and removed since: Print Report prints on the
    // default queue
    const char* edged = PrivateCupsServer::kEdgedQueue;
    {
        APrintCommands commands;
        uitest::RunModal([&] { return commands.RunPrintSetup(nullptr) ? 1 : 0; }, [&](QWidget* p) {
            ASSERT_TRUE(qobject_cast<QPrintDialog*>(p));
            auto* printers = p->findChild<QComboBox*>(QStringLiteral("printers"));
            ASSERT_NE(printers, nullptr);
            uitest::ChooseWithArrows(printers, QString::fromLatin1(edged));
            PressPrintDialogButton(p, QDialogButtonBox::AcceptRole);
        });
        EXPECT_EQ(PrintReport(), edged) << "Print Setup's choice does not serve while it is installed";
        ASSERT_FALSE(Printed().empty());
        ASSERT_TRUE(PrivateCupsServer::RunClient(socket, QStringLiteral("lpadmin"), {QStringLiteral("-x"), QString::fromLatin1(edged)}));
        const int before = Completed(queue);
        EXPECT_EQ(PrintReport(), queue);
        const std::string file = Printed();
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(Completed(queue), before + 1);
        EXPECT_TRUE(Holds(file, "Baker,"));
    }

    // ---- the kept label printer installed again: the Test Page is printed on it, on the paper
    // kept with it (A4; the queue's own is Letter)
    QString why;
    ASSERT_TRUE(PrivateCupsServer::AddQueueOn(socket, kGone, &why)) << why.toStdString();
    EXPECT_EQ(LabelTestPage(), kGone);
    const std::string file = Printed();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Completed(kGone), 1);
    EXPECT_TRUE(Holds(file, "Adams"));
    const QString info = RunTool(QStringLiteral("pdfinfo"), {QString::fromStdString(file)});
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];
    qputenv("HOME", formerHome);
}

TEST(KeptPrinterGoneOnAServerTest, EachPlacePrintsOnTheDefaultQueue) {
    if (geteuid() != 0) GTEST_SKIP() << "the cups-pdf backend runs only for root";
    PrivateCupsServer server;
    std::string why;
    ASSERT_TRUE(server.Start(why)) << why;
    ASSERT_TRUE(server.MakeQueueTheDefault(why)) << why;
    const int status = RunChildTestOnServer(server, "KeptPrinterGoneRunTest.DISABLED_OnTheServer");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "server errors:\n" << ServerErrors(server);
}

}  // namespace keptprinter
