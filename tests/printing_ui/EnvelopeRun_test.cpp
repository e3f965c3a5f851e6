// Envelope runs printed to real PDF files and read back: where the return address and the
// addressee land, justification, centimetres, the test envelope with its frames, skipped
// entries, the percentage, copies, a page that cannot be printed, and the List window's entries.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <filesystem>

#include "foundation/MIniFile.h"
#include "phonebook/AListLayouts.h"
#include "platform/ScriptedServices.h"
#include "printing/AEnvelopeJob.h"
#include "printing/AEnvelopeLayout.h"
#include "printing/APrintEnvelopes.h"
#include "printing/LayoutText.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/printing_ui/PrintRunTestSupport.h"

namespace {

constexpr double kEnvelopeRunPt = 0.72;

// A #10 envelope lying on its side: 9.5 by 4.125 inches.
QPageLayout Envelope() {
    return QPageLayout(QPageSize(QPageSize::Envelope10), QPageLayout::Landscape, QMarginsF());
}

void SaveLayout(AEnvelopeSide side, const char* name, const char* text, const char* units, const char* left,
                const char* top, const char* width, const char* height, const char* justification = "LEFT") {
    AEnvelopeLayoutInput in{name, text, units, left, top, width, height, justification};
    ASSERT_TRUE(SaveEnvelopeLayout(side, in, ""));
}

// Entry n (up to `count`) gets "To<n>" followed by the layout it was given.
AEnvelopeCallback Addressees(int count, std::vector<int>* asked = nullptr) {
    return [count, asked](bool, int n, MString& text, int) {
        if (asked) asked->push_back(n);
        if (n > count) return -1;
        text = MString("To" + std::to_string(n) + "\r\n") + text;
        return 1;
    };
}

class EnvelopeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocateIniFiles();
        theEnvelopeIni.DeleteSection("ORLO Telvan");
        SaveLayout(AEnvelopeSide::kFrom, "Home", "Ann Adams\r\n1 Main St", "Inches", "0.25", "0.25", "3", "1");
        SaveLayout(AEnvelopeSide::kTo, "Plain", "Street", "Inches", "4", "2", "4", "1.5");
    }

    APrintResult Print(AEnvelopeRunSettings settings, AEnvelopeCallback callback) {
        AEnvelopeJob job(settings, std::move(callback));
        AQtPrintSurface surface(QString::fromStdString(pdf), Envelope());
        APrintResult result = RunPrintJob(job, surface, nullptr);
        printed = job.EnvelopesPrinted();
        return result;
    }

    testsupport::TempDir dir{"orlotvn-envelopes"};
    std::string pdf = (dir / "envelopes.pdf").string();
    MScriptedPrompt prompt;
    long printed = 0;
};

TEST_F(EnvelopeRunTest, TheReturnAddressAndTheAddresseeStandInTheirBlocks) {
    ASSERT_EQ(Print({}, Addressees(2)), APrintResult::kDone);
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_EQ(printed, 2);
    std::vector<PdfWord> words = PdfWords(pdf);
    struct Case {
        const char* word;
        int page;
        double x, y;  // the block's top-left corner, hundredths of an inch
        int line;
    } cases[] = {{"Ann", 1, 25, 25, 0}, {"Main", 1, 25, 25, 1}, {"To1", 1, 400, 200, 0}, {"Street", 1, 400, 200, 1},
                 {"To2", 2, 400, 200, 0}};
    const PdfWord* first = FindWord(words, "Ann");
    ASSERT_NE(first, nullptr);
    const double line = FindWord(words, "Main")->yMin - first->yMin;
    ASSERT_GT(line, 8.0);
    for (const Case& c : cases) {
        const PdfWord* w = nullptr;
        for (const PdfWord& each : words)
            if (each.text == c.word && each.page == c.page) w = &each;
        ASSERT_NE(w, nullptr) << c.word;
        if (std::string(c.word) != "Main") {
            EXPECT_NEAR(w->xMin, c.x * kEnvelopeRunPt, 1.5) << c.word;
        }
        EXPECT_GE(w->yMin, c.y * kEnvelopeRunPt + c.line * line - 1.0) << c.word;
        EXPECT_LT(w->yMin, c.y * kEnvelopeRunPt + (c.line + 1) * line - 1.0) << c.word;
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(EnvelopeRunTest, JustificationCentimetresAndAMissingFromLayout) {
    // Centred lines in a block 2.54 cm from the left edge, 5.08 cm wide.
    SaveLayout(AEnvelopeSide::kTo, "Centred", "Street", "Centimeters", "2.54", "5.08", "5.08", "2.54", "CENTER");
    ASSERT_EQ(Print({}, Addressees(1)), APrintResult::kDone);
    std::vector<PdfWord> words = PdfWords(pdf);
    for (const char* word : {"To1", "Street"}) {
        const PdfWord* w = FindWord(words, word);
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR((w->xMin + w->xMax) / 2, 200 * kEnvelopeRunPt, 1.5) << word;
    }
    EXPECT_GE(FindWord(words, "To1")->yMin, 200 * kEnvelopeRunPt - 1.0);

    SaveLayout(AEnvelopeSide::kTo, "Right", "Street", "Inches", "4", "2", "4", "1.5", "RIGHT");
    ASSERT_EQ(Print({}, Addressees(1)), APrintResult::kDone);
    EXPECT_NEAR(FindWord(PdfWords(pdf), "Street")->xMax, 800 * kEnvelopeRunPt, 1.5);

    // Without a From layout chosen only the addressee is printed.
    theEnvelopeIni.WriteString("ORLO Telvan", "LastFromAddress", "");
    ASSERT_EQ(Print({}, Addressees(1)), APrintResult::kDone);
    words = PdfWords(pdf);
    EXPECT_EQ(FindWord(words, "Ann"), nullptr);
    EXPECT_NE(FindWord(words, "To1"), nullptr);
}

// The darkness of the pixel at (x, y) hundredths of an inch of the page rendered at 100 dpi.
class RenderedPage {
public:
    explicit RenderedPage(const std::string& pdf) {
        const std::string base = pdf + "-page";
        RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-gray"),
                                             QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                             QString::fromStdString(pdf), QString::fromStdString(base)});
        image.load(QString::fromStdString(base + ".png"));
    }
    bool Dark(int x, int y) const {
        // Anything drawn within a pixel of the point counts.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (image.valid(x + dx, y + dy) && qGray(image.pixel(x + dx, y + dy)) < 128) return true;
        return false;
    }
    QImage image;
};

TEST_F(EnvelopeRunTest, TheTestEnvelopeFramesThePageAndBothBlocks) {
    AEnvelopeRunSettings s;
    s.test = true;
    s.expectedCount = 1;
    std::vector<int> asked;
    ASSERT_EQ(Print(s, Addressees(5, &asked)), APrintResult::kDone);
    EXPECT_EQ(asked, (std::vector<int>{1}));
    EXPECT_EQ(PdfPages(pdf), 1);
    RenderedPage page(pdf);
    ASSERT_FALSE(page.image.isNull());
    EXPECT_EQ(page.image.width(), 950);
    struct Point {
        int x, y;
        bool dark;
    } points[] = {
        {475, 0, true},     {0, 200, true},     {949, 200, true},   {475, 411, true},  // the page's frame
        {150, 25, true},    {25, 75, true},     {325, 75, true},    {150, 125, true},  // the From block
        {600, 200, true},   {400, 275, true},   {800, 275, true},   {600, 350, true},  // the To block
        {475, 100, false},  {200, 300, false},                                          // nothing between
    };
    for (const Point& p : points) EXPECT_EQ(page.Dark(p.x, p.y), p.dark) << p.x << "," << p.y;

    // Without frames the same places stay white.
    ASSERT_EQ(Print({}, Addressees(1)), APrintResult::kDone);
    RenderedPage plain(pdf);
    for (const Point& p : {points[0], points[6], points[10]}) EXPECT_FALSE(plain.Dark(p.x, p.y)) << p.x << "," << p.y;

    // A test whose first entry is skipped prints nothing.
    std::filesystem::remove(pdf);
    ASSERT_EQ(Print(s, [](bool, int, MString&, int) { return 0; }), APrintResult::kDone);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(EnvelopeRunTest, OnAPrinterWithEdgesTheBlocksAndFramesStandInItsPrintableArea) {
    // The printer cannot print 0.25 inch at the sides, 0.4 at the top and 0.3 at the bottom:
    // the blocks stand from the corner of what it prints, and the test frames that.
    AEnvelopeRunSettings s;
    s.test = true;
    s.expectedCount = 1;
    AEnvelopeJob job(s, Addressees(1));
    {
        EdgedPrinterSurface surface(QString::fromStdString(pdf), Envelope());
        ASSERT_EQ(RunPrintJob(job, surface), APrintResult::kDone);
    }
    const std::vector<PdfWord> words = PdfWords(pdf);
    struct Word {
        const char* text;
        double x, y;  // the block's corner on the paper, hundredths of an inch
    } placed[] = {{"Ann", 50, 65}, {"To1", 425, 240}};
    for (const Word& w : placed) {
        const PdfWord* found = FindWord(words, w.text);
        ASSERT_NE(found, nullptr) << w.text;
        EXPECT_NEAR(found->xMin, w.x * kEnvelopeRunPt, 1.5) << w.text;
        EXPECT_GE(found->yMin, w.y * kEnvelopeRunPt - 1.0) << w.text;
        EXPECT_LT(found->yMin, w.y * kEnvelopeRunPt + 8) << w.text;
    }
    RenderedPage page(pdf);
    ASSERT_FALSE(page.image.isNull());
    struct Point {
        int x, y;
        bool dark;
    } points[] = {
        {475, 40, true},  {25, 200, true},  {925, 200, true}, {475, 382, true},  // the printable area
        {200, 65, true},  {50, 115, true},  {350, 115, true}, {200, 165, true},  // the From block
        {625, 240, true}, {425, 300, true}, {825, 300, true},                     // the To block
        {0, 200, false},  {475, 0, false},  {949, 200, false},                    // the paper's edge
        {150, 25, false}, {400, 275, false},                                      // the blocks' paper places
    };
    for (const Point& p : points) EXPECT_EQ(page.Dark(p.x, p.y), p.dark) << p.x << "," << p.y;
}

TEST_F(EnvelopeRunTest, SkippedEntriesPercentageAndCopies) {
    AEnvelopeRunSettings s;
    s.expectedCount = 3;
    AEnvelopeJob job(s, Addressees(3));
    AQtPrintSurface surface(QString::fromStdString(pdf), Envelope());
    ASSERT_TRUE(job.Start(surface));
    std::vector<int> percents;
    while (job.Step()) percents.push_back(job.Percent());
    EXPECT_EQ(percents, (std::vector<int>{33, 66}));
    EXPECT_EQ(job.Percent(), 100);
    EXPECT_EQ(job.Finish(false), APrintResult::kDone);

    // An entry answered with 0 moves the index on, not the envelope number.
    std::vector<int> asked;
    auto skipSecond = [&asked](bool, int n, MString& text, int) {
        asked.push_back(n);
        if (n > 3) return -1;
        if (n == 2) return 0;
        text = MString("E" + std::to_string(n));
        return 1;
    };
    ASSERT_EQ(Print({}, skipSecond), APrintResult::kDone);
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(FindWord(PdfWords(pdf), "E3")->page, 2);

    // A PDF file holds one copy: the run goes over the entries again.
    s = {};
    s.copies = 2;
    ASSERT_EQ(Print(s, Addressees(2)), APrintResult::kDone);
    EXPECT_EQ(PdfPages(pdf), 4);
    EXPECT_EQ(FindWord(PdfWords(pdf), "To1")->page, 1);
}

TEST_F(EnvelopeRunTest, TheToLayoutReachesTheCallbackWholeOrCutToTheBuffer) {
    std::string longText(kEnvelopeTextSize + 50, 'x');
    longText.replace(kEnvelopeTextSize - 1, 2, "\xC3\xA9");  // a two-byte character at the cut
    WriteLayoutText(theEnvelopeIni, "To Addresses-Plain", longText.c_str());
    size_t got = 0;
    ASSERT_EQ(Print({}, [&got](bool, int n, MString& text, int size) {
                  EXPECT_EQ(size, kEnvelopeTextSize);
                  got = text.View().size();
                  text = "ok";
                  return n == 1 ? 1 : -1;
              }),
              APrintResult::kDone);
    // 8195 characters of one byte and the two-byte one.
    EXPECT_EQ(got, static_cast<size_t>(kEnvelopeTextSize + 1));
}

TEST_F(EnvelopeRunTest, APageThatCannotStartStopsTheRunAndCancelDropsIt) {
    AEnvelopeJob job({}, Addressees(5));
    FailingSurface surface(QString::fromStdString(pdf), Envelope(), 2);
    EXPECT_EQ(RunPrintJob(job, surface), APrintResult::kFailed);
    EXPECT_EQ(job.EnvelopesPrinted(), 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find("could not be started or finished"), std::string::npos);

    AEnvelopeJob cancelled({}, Addressees(5));
    AQtPrintSurface other(QString::fromStdString(pdf), Envelope());
    ASSERT_TRUE(cancelled.Start(other));
    ASSERT_TRUE(cancelled.Step());
    EXPECT_EQ(cancelled.Finish(true), APrintResult::kCancelled);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(prompt.Texts().size(), 1u);
}

// A run without an addressee would print one blank envelope per entry: it does not start, the
// file is never made, and the user hears which layout is missing.
TEST_F(EnvelopeRunTest, WithoutAToLayoutTheRunDoesNotStart) {
    for (bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "a To layout of blank lines" : "none chosen");
        if (chosen) {
            WriteLayoutText(theEnvelopeIni, "To Addresses-Plain", " \r\n\t");
        } else {
            theEnvelopeIni.DeleteKey("ORLO Telvan", "LastToAddress");
        }
        EXPECT_EQ(CheckEnvelopeRun(), IDS_ENVELOPE_NO_TO_LAYOUT);
        std::vector<int> asked;
        EXPECT_EQ(Print({}, Addressees(7, &asked)), APrintResult::kFailed);
        EXPECT_TRUE(asked.empty());
        EXPECT_FALSE(std::filesystem::exists(pdf));
        ASSERT_FALSE(prompt.Texts().empty());
        EXPECT_EQ(prompt.Texts().back(),
                  "There is no address to print on the envelopes.  Please choose a To Address Layout that has an "
                  "Address Text with the To... button.");
        SaveLayout(AEnvelopeSide::kTo, "Plain", "Street", "Inches", "4", "2", "4", "1.5");
        EXPECT_EQ(CheckEnvelopeRun(), 0);
    }
}

// Envelopes of the List window's records.
class ListEnvelopeTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        theEnvelopeIni.DeleteSection("ORLO Telvan");
        SaveLayout(AEnvelopeSide::kTo, "Last", "[LAST]", "Inches", "4", "2", "4", "1.5");
    }
    ProgramListLayouts layouts;
};

TEST_F(ListEnvelopeTest, EveryEntryOrTheSelectionGetsAnEnvelope) {
    OpenWith(StandardContacts());
    const std::string pdf = (dir / "list.pdf").string();
    auto run = [&](bool selections) {
        AEnvelopeRunSettings s;
        s.selections = selections;
        s.expectedCount = selections ? doc->GetListSelCount() : doc->GetListItemCount();
        AEnvelopeJob job(s, EnvelopeListCallback(doc.get()));
        AQtPrintSurface surface(QString::fromStdString(pdf), Envelope());
        EXPECT_EQ(RunPrintJob(job, surface), APrintResult::kDone);
        std::vector<std::string> names;
        for (const PdfWord& w : PdfWords(pdf)) names.push_back(w.text + "@" + std::to_string(w.page));
        return names;
    };
    // Acme, first in the list, has no last name: its envelope is blank.
    EXPECT_EQ(run(false), (std::vector<std::string>{"Adams@2", "Baker@3", "Clark@4", "Miller@5", "Morris@6",
                                                    "Young@7", "Zimmer@8"}));
    EXPECT_EQ(PdfPages(pdf), 8);
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(1, true);
    view->GetListBox().SetSel(4, true);
    EXPECT_EQ(run(true), (std::vector<std::string>{"Adams@1", "Miller@2"}));
}

}  // namespace
