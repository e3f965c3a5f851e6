// Printing on a real print server: a cupsd of the test's own with a cups-pdf queue (the
// queue's PDF files are what a printer would put on paper). A label Test Page, a report and a
// test envelope are printed through the dialogs onto the queue, and the files it wrote are read
// back with pdftotext and as pictures: outlines and texts stand where the sheet and the layouts
// put them on the paper, and where the print preview shows them. A report without margins on a
// queue that cannot print the paper's outer quarter inch starts where that queue reaches, and
// its margins and a test envelope's blocks stand from there, while a label sheet stays where it
// is on the paper; a label text chosen in red arrives in red. The printer dialogs open on the printer chosen before (a PDF file here), though a
// queue exists.
//
// The server lives in this process; the printing runs in a second run of this program (its
// own hidden test) whose printing system talks to that server only.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "foundation/MIniFile.h"
#include "phonebook/AListLayouts.h"
#include "platform/ScriptedServices.h"
#include "printing/AEnvelopeLayout.h"
#include "printing/AReportJob.h"
#include "printing/LayoutText.h"
#include "printing/ui/APrintEnvelopesDialog.h"
#include "printing/ui/APrintLabelsDialog.h"
#include "printing/ui/APrintReportDialog.h"
#include "printing/ui/APrintTarget.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/printing_ui/PageImageSupport.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/printing_ui/PrintDialogSupport.h"
#include "tests/printing_ui/PrivateCupsServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using uitest::Click;
using uitest::Control;
using uitest::ControlAs;
using uitest::Retype;

constexpr double kPt = 0.72;  // points per hundredth of an inch
constexpr const char* kSheet = "Address 1 x 2 5/8 (30 per sheet)";

// In an open printer dialog: it shows `file` as the current choice (when given); the queue is
// chosen and OK pressed.
void ChooseQueue(QWidget* dialog, const std::string& file) {
    ASSERT_TRUE(qobject_cast<QPrintDialog*>(dialog));
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    ASSERT_NE(printers, nullptr);
    if (!file.empty()) {
        EXPECT_EQ(printers->currentText().toStdString(), "Print to File (PDF)");
        auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), file);
    }
    uitest::ChooseWithArrows(printers, QString::fromLatin1(PrivateCupsServer::kQueue));
    PressPrintDialogButton(dialog, QDialogButtonBox::AcceptRole);
}

// The picture of the preview that `button` of `dialog` opens.
QImage PreviewOf(QWidget* dialog, int button) {
    QImage page;
    uitest::RunModal([&] { Click(dialog, button); return 0; }, [&](QWidget* preview) {
        // The preview lays its pages out once it is shown.
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pages, nullptr);
        ASSERT_TRUE(uitest::WaitUntil([&] { return pages->pageCount() > 0; }));
        uitest::Pump();
        page = PreviewPage(preview);
        preview->close();
    });
    return page;
}

void ExpectInkAlike(const QImage& printed, const QImage& preview, const QRect& area, const char* what) {
    const QRect a = InkBounds(printed, area), b = InkBounds(preview, area);
    ASSERT_FALSE(a.isEmpty()) << what;
    ASSERT_FALSE(b.isEmpty()) << what;
    EXPECT_NEAR(a.left(), b.left(), 2) << what;
    EXPECT_NEAR(a.top(), b.top(), 2) << what;
    EXPECT_NEAR(a.right(), b.right(), 3) << what;
    EXPECT_NEAR(a.bottom(), b.bottom(), 3) << what;
}

// Lines away from the paper's edge (a test envelope also frames the paper itself).
std::vector<double> AwayFromPaperEdge(std::vector<double> lines, int size) {
    std::erase_if(lines, [size](double v) { return v < 6 || v > size - 6; });
    return lines;
}

// The queue that cannot print the outer quarter inch, on Letter paper (whose printable area its
// driver describes).
APrintTarget EdgedLetterQueue() {
    APrintTarget edged;
    const std::string queue = PrivateCupsServer::kEdgedQueue;
    edged.SetSpec(MString(queue + ",CUPS," + queue));
    MDevMode letter = edged.DevMode();
    letter.dmPaperSize = 1;
    edged.SetDevMode(letter);
    return edged;
}

class CupsQueueRunTest : public ListTest {
protected:
    std::string Printed() {
        std::string file = NextQueueOutput(socket, outDir, seen);
        EXPECT_FALSE(file.empty()) << "the queue wrote no file";
        return file;
    }
    std::string socket = std::getenv("CUPS_SERVER") ? std::getenv("CUPS_SERVER") : "";
    fs::path outDir = std::getenv("ORLOTVN_TEST_CUPS_OUT") ? std::getenv("ORLOTVN_TEST_CUPS_OUT") : "";
    std::set<std::string> seen;
    ProgramListLayouts layouts;
    MScriptedPrompt prompt;
};

TEST_F(CupsQueueRunTest, DISABLED_PrintsOnTheQueue) {
    if (outDir.empty()) GTEST_SKIP() << "run by CupsQueueTest with its print server";
    ASSERT_FALSE(QPrinterInfo::printerInfo(QString::fromLatin1(PrivateCupsServer::kQueue)).isNull());

    // ---- a label Test Page: 30 outlined labels of a Letter sheet, from a PDF file to the queue
    const std::string file = (dir / "labels.pdf").string();
    {
        APrintTarget kept;
        kept.SetPdfFile(QString::fromStdString(file));
        kept.Store(&theLabelIni, "ORLO Telvan");
    }
    theIniFile.WriteString("CreateLayouts", "0", "Sample");
    ASSERT_TRUE(WriteLayoutText(theIniFile, "CreateLayouts-Sample", "Hello"));
    theIniFile.WriteString("ORLO Telvan", "LastCreateLayout", "Sample");
    theIniFile.WriteString("ORLO Telvan", "LastLabel", kSheet);
    QImage labelPreview;
    APrintLabelsDialog labels(nullptr, nullptr);
    uitest::RunModal([&] { return labels.DoModal(); }, [&](QWidget* d) {
        uitest::RunModal([&] { Click(d, IDC_PL_PRINTER_BUTTON); return 0; }, [&](QWidget* p) { ChooseQueue(p, file); });
        EXPECT_NE(ControlAs<QLabel>(d, IDC_PL_PRINTER)->text().indexOf(QString::fromLatin1(PrivateCupsServer::kQueue)), -1);
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_PL_LABEL)->currentText().toStdString(), kSheet);
        // The label text prints in red, chosen with its font.
        uitest::RunModal([&] { Click(d, IDC_PL_TEXT_BUTTON); return 0; }, [&](QWidget* t) {
            EXPECT_EQ(ControlAs<QComboBox>(t, IDC_LTEXT_NAME)->currentText().toStdString(), "Sample");
            uitest::RunModal([&] { Click(t, IDC_LTEXT_FONT); return 0; }, [&](QWidget* f) {
                auto* colour = f->findChild<QComboBox*>(QStringLiteral("fontColor"));
                ASSERT_NE(colour, nullptr);
                uitest::ChooseWithArrows(colour, "Red");
                QTest::keyClick(f, Qt::Key_Return);
            });
            Click(t, IDC_LTEXT_OK);
        });
        Retype(Control(d, IDC_PL_TEXT_COUNT), "30");
        Click(d, IDC_PL_TEST_PAGE);
        labelPreview = PreviewOf(d, IDC_PL_PREVIEW);
        Click(d, IDCANCEL);
    }, 60000);
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];
    EXPECT_FALSE(fs::exists(file));
    const std::string labelFile = Printed();
    ASSERT_FALSE(labelFile.empty());
    KeepForReview(labelFile, "queue_label_test_page");
    const QImage labelPaper = RenderPdfPage(labelFile, (dir / "labels").string());
    ASSERT_FALSE(labelPaper.isNull());
    ASSERT_FALSE(labelPreview.isNull());
    // The sheet: the first row half an inch from the top, ten rows an inch high; columns 2.63
    // inches wide from 0.19 inch, 0.12 apart.
    std::vector<double> rows, columns = {19, 282, 294, 557, 569, 832};
    for (int r = 0; r <= 10; ++r) rows.push_back(50 + 100 * r);
    const std::vector<double> paperRows = OutlinePositions(labelPaper, true), paperColumns = OutlinePositions(labelPaper, false);
    EXPECT_TRUE(SameLines(paperRows, rows)) << LinePositionsText(paperRows);
    EXPECT_TRUE(SameLines(paperColumns, columns)) << LinePositionsText(paperColumns);
    // The text in the first label's top-left corner, on the paper and in the preview.
    const std::vector<PdfWord> labelWords = PdfWords(labelFile);
    const PdfWord* hello = FindWord(labelWords, "Hello");
    ASSERT_NE(hello, nullptr);
    EXPECT_NEAR(hello->xMin, 19 * kPt + 1, 1.5);
    EXPECT_GE(hello->yMin, 50 * kPt - 0.5);
    EXPECT_LT(hello->yMin, 50 * kPt + 5);
    // The preview shows the run Print makes (without outlines): its labels' texts stand where
    // the Test Page has them, in the first label and the last.
    ExpectInkAlike(labelPaper, labelPreview, QRect(22, 53, 256, 94), "first label");
    ExpectInkAlike(labelPaper, labelPreview, QRect(572, 953, 256, 94), "last label");
    // What the queue received is red text: its ink red, its smoothed edges paler red, no black.
    const QImage labelColours = RenderPdfPageInColour(labelFile, (dir / "labels-colour").string());
    ASSERT_FALSE(labelColours.isNull());
    const InkColours helloInk = InkColoursIn(
        labelColours, PixelsInsideWord(hello->xMin, hello->yMin, hello->xMax, hello->yMax), QColor(255, 0, 0));
    EXPECT_GT(helloInk.ofColour, 15);
    EXPECT_EQ(helloInk.black, 0);

    // ---- the same Test Page on a printer that cannot print the paper's outer quarter inch:
    // the labels stay where the sheet has them on the paper, as the sheet is cut
    EdgedLetterQueue().Store(&theLabelIni, "ORLO Telvan");
    APrintLabelsDialog labelsOnEdged(nullptr, nullptr);
    uitest::RunModal([&] { return labelsOnEdged.DoModal(); }, [&](QWidget* d) {
        EXPECT_NE(ControlAs<QLabel>(d, IDC_PL_PRINTER)->text().indexOf(QString::fromLatin1(PrivateCupsServer::kEdgedQueue)), -1);
        Retype(Control(d, IDC_PL_TEXT_COUNT), "30");
        Click(d, IDC_PL_TEST_PAGE);
        Click(d, IDCANCEL);
    }, 60000);
    const std::string edgedLabelFile = Printed();
    ASSERT_FALSE(edgedLabelFile.empty());
    const QImage edgedLabels = RenderPdfPage(edgedLabelFile, (dir / "labels-edged").string());
    ASSERT_FALSE(edgedLabels.isNull());
    const std::vector<double> edgedLabelRows = OutlinePositions(edgedLabels, true);
    const std::vector<double> edgedLabelColumns = OutlinePositions(edgedLabels, false);
    EXPECT_TRUE(SameLines(edgedLabelRows, rows)) << LinePositionsText(edgedLabelRows);
    EXPECT_TRUE(SameLines(edgedLabelColumns, columns)) << LinePositionsText(edgedLabelColumns);

    // ---- a report with one-inch margins and a header, on the queue chosen in its dialog
    OpenWith(StandardContacts());
    QImage reportPreview;
    APrintReportDialog report(nullptr, doc.get());
    uitest::RunModal([&] { return report.DoModal(); }, [&](QWidget* d) {
        uitest::RunModal([&] { Click(d, IDC_PR_PRINTER_BUTTON); return 0; }, [&](QWidget* p) { ChooseQueue(p, ""); });
        Retype(Control(d, IDC_PR_HEADER), "Our Phones");
        Retype(Control(d, IDC_PR_LEFT), "1");
        Retype(Control(d, IDC_PR_TOP), "1");
        reportPreview = PreviewOf(d, IDC_PR_PREVIEW);
        Click(d, IDOK);
    }, 60000);
    const std::string reportFile = Printed();
    ASSERT_FALSE(reportFile.empty());
    KeepForReview(reportFile, "queue_report");
    const std::vector<PdfWord> reportWords = PdfWords(reportFile);
    const PdfWord* header = FindWord(reportWords, "Our");
    ASSERT_NE(header, nullptr);
    EXPECT_NEAR(header->yMin, 100 * kPt, 4.0);
    const PdfWord* acme = FindWord(reportWords, "Acme");
    ASSERT_NE(acme, nullptr);
    EXPECT_NEAR(acme->xMin, 100 * kPt, 1.5);
    const QImage reportPaper = RenderPdfPage(reportFile, (dir / "report").string());
    ASSERT_FALSE(reportPaper.isNull());
    ASSERT_FALSE(reportPreview.isNull());
    ExpectInkAlike(reportPaper, reportPreview, reportPaper.rect(), "report page");

    // ---- reports on a printer that cannot print the paper's outer quarter inch: the margins
    // stand from where the printer reaches, so none starts on the edge and each keeps its size
    const APrintTarget edged = EdgedLetterQueue();
    for (int margin : {0, 50}) {
        AReportRunSettings run;
        run.title = "Edges";
        run.leftMargin = run.topMargin = margin;
        EXPECT_EQ(RunReportWithProgress(nullptr, edged, run, ReadyLinesCallback({"Edge line"})), IDOK) << margin;
        const std::string edgedFile = Printed();
        ASSERT_FALSE(edgedFile.empty()) << margin;
        const std::vector<PdfWord> edgedWords = PdfWords(edgedFile);
        const PdfWord* edge = FindWord(edgedWords, "Edge");
        ASSERT_NE(edge, nullptr) << margin;
        EXPECT_NEAR(edge->xMin, (25 + margin) * kPt, 1.5) << margin;
        EXPECT_GE(edge->yMin, (25 + margin) * kPt - 0.5) << margin;
        EXPECT_LT(edge->yMin, (25 + margin) * kPt + 5) << margin;
    }

    // ---- a test envelope on the queue kept for envelopes
    {
        APrintTarget kept;
        const std::string queue = PrivateCupsServer::kQueue;
        kept.SetSpec(MString(queue + ",CUPS," + queue));
        kept.Store(&theEnvelopeIni, "ORLO Telvan");
    }
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kFrom, {"Home", "Ann Adams\r\n1 Main St", "Inches", "0.25", "0.25", "3", "1", "LEFT"}, ""));
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, {"Names", "To [COMPANY][LAST]", "Inches", "4", "2", "4", "1.5", "LEFT"}, ""));
    QImage envelopePreview;
    APrintEnvelopesDialog envelopes(nullptr, doc.get());
    uitest::RunModal([&] { return envelopes.DoModal(); }, [&](QWidget* d) {
        EXPECT_NE(ControlAs<QLabel>(d, IDC_PE_PRINTER)->text().indexOf(QString::fromLatin1(PrivateCupsServer::kQueue)), -1);
        Click(d, IDC_PE_TEST);
        envelopePreview = PreviewOf(d, IDC_PE_PREVIEW);
        Click(d, IDCANCEL);
    }, 60000);
    const std::string envelopeFile = Printed();
    ASSERT_FALSE(envelopeFile.empty());
    KeepForReview(envelopeFile, "queue_test_envelope");
    const QImage envelopePaper = RenderPdfPage(envelopeFile, (dir / "envelope").string());
    ASSERT_FALSE(envelopePaper.isNull());
    ASSERT_FALSE(envelopePreview.isNull());
    // The frames of the two blocks: From at 0.25 inch, 3 by 1; To at 4 by 2 inches, 4 by 1.5.
    const std::vector<double> frameRows = AwayFromPaperEdge(OutlinePositions(envelopePaper, true), envelopePaper.height());
    const std::vector<double> frameColumns = AwayFromPaperEdge(OutlinePositions(envelopePaper, false), envelopePaper.width());
    EXPECT_TRUE(SameLines(frameRows, {25, 125, 200, 350})) << LinePositionsText(frameRows);
    EXPECT_TRUE(SameLines(frameColumns, {25, 325, 400, 800})) << LinePositionsText(frameColumns);
    const std::vector<PdfWord> envelopeWords = PdfWords(envelopeFile);
    const PdfWord* to = FindWord(envelopeWords, "To");
    ASSERT_NE(to, nullptr);
    EXPECT_NEAR(to->xMin, 400 * kPt + 1, 1.5);
    EXPECT_GE(to->yMin, 200 * kPt - 0.5);
    EXPECT_LT(to->yMin, 200 * kPt + 5);
    // The preview shows the run Print makes (without frames): its first envelope's texts stand
    // where the test envelope has them.
    ExpectInkAlike(envelopePaper, envelopePreview, QRect(28, 28, 294, 94), "return address");
    ExpectInkAlike(envelopePaper, envelopePreview, QRect(403, 203, 394, 144), "addressee");

    // ---- the same test envelope on the printer that cannot print the outer quarter inch: its
    // frame goes round what the printer prints, and both blocks stand from that frame's corner
    edged.Store(&theEnvelopeIni, "ORLO Telvan");
    QImage edgedPreview;
    APrintEnvelopesDialog onEdged(nullptr, doc.get());
    uitest::RunModal([&] { return onEdged.DoModal(); }, [&](QWidget* d) {
        EXPECT_NE(ControlAs<QLabel>(d, IDC_PE_PRINTER)->text().indexOf(QString::fromLatin1(PrivateCupsServer::kEdgedQueue)), -1);
        Click(d, IDC_PE_TEST);
        edgedPreview = PreviewOf(d, IDC_PE_PREVIEW);
        Click(d, IDCANCEL);
    }, 60000);
    const std::string edgedEnvelopeFile = Printed();
    ASSERT_FALSE(edgedEnvelopeFile.empty());
    KeepForReview(edgedEnvelopeFile, "queue_test_envelope_edged");
    const QImage edgedPaper = RenderPdfPage(edgedEnvelopeFile, (dir / "envelope-edged").string());
    ASSERT_FALSE(edgedPaper.isNull());
    // The printable area from 0.25 inch to 0.25 inch before the far edges (its right and bottom
    // frames three hundredths thick); From at 0.5 inch, 3 by 1; To at 4.25 by 2.25 inches, 4 by
    // 1.5, its right edge on the printable area's. Nothing is framed on the paper's edge.
    const std::vector<double> edgedRows = OutlinePositions(edgedPaper, true);
    const std::vector<double> edgedColumns = OutlinePositions(edgedPaper, false);
    for (double row : {25.0, 50.0, 150.0, 225.0, 375.0, 1074.0})
        EXPECT_TRUE(HasLineNear(edgedRows, row)) << row << ": " << LinePositionsText(edgedRows);
    for (double column : {25.0, 50.0, 350.0, 425.0, 824.0})
        EXPECT_TRUE(HasLineNear(edgedColumns, column)) << column << ": " << LinePositionsText(edgedColumns);
    EXPECT_TRUE(AwayFromPaperEdge(edgedRows, edgedPaper.height()) == edgedRows) << LinePositionsText(edgedRows);
    EXPECT_TRUE(AwayFromPaperEdge(edgedColumns, edgedPaper.width()) == edgedColumns) << LinePositionsText(edgedColumns);
    const std::vector<PdfWord> edgedEnvelopeWords = PdfWords(edgedEnvelopeFile);
    struct Placed {
        const char* text;
        int x, y;
    } placed[] = {{"Ann", 50, 50}, {"To", 425, 225}};
    for (const Placed& p : placed) {
        const PdfWord* w = FindWord(edgedEnvelopeWords, p.text);
        ASSERT_NE(w, nullptr) << p.text;
        EXPECT_NEAR(w->xMin, p.x * kPt + 1, 1.5) << p.text;
        EXPECT_GE(w->yMin, p.y * kPt - 0.5) << p.text;
        EXPECT_LT(w->yMin, p.y * kPt + 5) << p.text;
    }
    // The preview of that printer shows them in the same places.
    ASSERT_FALSE(edgedPreview.isNull());
    ExpectInkAlike(edgedPaper, edgedPreview, QRect(53, 53, 294, 94), "return address on the edged printer");
    ExpectInkAlike(edgedPaper, edgedPreview, QRect(428, 228, 394, 144), "addressee on the edged printer");
}

TEST(CupsQueueTest, LabelsReportsAndEnvelopesStandWhereThePaperAndThePreviewPutThem) {
    PrivateCupsServer server;
    std::string why;
    if (geteuid() != 0) GTEST_SKIP() << "the cups-pdf backend runs only for root";
    ASSERT_TRUE(server.Start(why)) << why;
    const int status = RunChildTestOnServer(server, "CupsQueueRunTest.DISABLED_PrintsOnTheQueue");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "server errors:\n" << ServerErrors(server);
}

}  // namespace
