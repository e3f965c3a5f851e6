// Label runs printed to real PDF files and read back: where each label lands on the sheet,
// pages, labels per record, copies, the end of a run, Cancel and a page that cannot be printed.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <cmath>
#include <filesystem>

#include "foundation/MIniFile.h"
#include "phonebook/AListLayouts.h"
#include "platform/PrivateProfile.h"
#include "platform/ScriptedServices.h"
#include "printing/ALabelJob.h"
#include "printing/APrintLabels.h"
#include "printing/LayoutText.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/printing_ui/PrintRunTestSupport.h"

namespace {

// "L<n>" for each request up to `count`.
ALabelRunSettings OnSheet(const char* name) {
    ALabelRunSettings s;
    s.sheetName = name;
    return s;
}

ALabelTextCallback Numbered(int count) {
    return [count](int n, MString& text, int) {
        if (n > count) return -1;
        text = MString("L" + std::to_string(n));
        return 1;
    };
}

class LabelRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocateIniFiles();
        // A 10 x 3 sheet: labels 2.5 by 1 inch, 0.25 apart, the first 0.5 from the left and
        // 0.75 from the top.
        ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Grid", {"10", "3", "Inches", "0.5", "2.5", "0.25", "0.75", "1", ""}, {}));
    }

    APrintResult Print(ALabelRunSettings settings, ALabelTextCallback callback) {
        if (settings.sheetName.empty()) settings.sheetName = "Grid";
        ALabelJob job(settings, std::move(callback));
        AQtPrintSurface surface(QString::fromStdString(pdf), Letter());
        APrintResult result = RunPrintJob(job, surface);
        labels = job.LabelsPrinted();
        return result;
    }

    // The top-left corner of the label at row r, column c, in points.
    static double X(int c) { return (50 + 275 * (c - 1)) * 0.72; }
    static double Y(int r) { return (75 + 100 * (r - 1)) * 0.72; }

    // The word stands at the top-left corner of that label on that page.
    void ExpectAt(const std::vector<PdfWord>& words, const std::string& text, int page, int row, int column) {
        const PdfWord* w = FindWord(words, text);
        ASSERT_NE(w, nullptr) << text;
        EXPECT_EQ(w->page, page) << text;
        EXPECT_NEAR(w->xMin, X(column), 2.0) << text;
        EXPECT_GE(w->yMin, Y(row) - 0.5) << text;
        EXPECT_LT(w->yMin, Y(row) + 6.0) << text;
    }

    testsupport::TempDir dir{"orlotvn-labels"};
    std::string pdf = (dir / "labels.pdf").string();
    long labels = 0;
    MScriptedPrompt prompt;
};

TEST_F(LabelRunTest, LabelsFillRowsLeftToRightFromTheStartPosition) {
    ASSERT_EQ(Print({}, Numbered(31)), APrintResult::kDone);
    std::vector<PdfWord> words = PdfWords(pdf);
    struct Case {
        const char* label;
        int page, row, column;
    } cases[] = {{"L1", 1, 1, 1}, {"L3", 1, 1, 3}, {"L4", 1, 2, 1}, {"L30", 1, 10, 3}, {"L31", 2, 1, 1}};
    for (const Case& c : cases) ExpectAt(words, c.label, c.page, c.row, c.column);
    EXPECT_EQ(PdfPages(pdf), 2);

    // Started at row 2, column 3: the places before it stay empty on the first page only.
    ALabelRunSettings s;
    s.startRow = 2;
    s.startColumn = 3;
    ASSERT_EQ(Print(s, Numbered(30)), APrintResult::kDone);
    words = PdfWords(pdf);
    ExpectAt(words, "L1", 1, 2, 3);
    ExpectAt(words, "L2", 1, 3, 1);
    ExpectAt(words, "L25", 1, 10, 3);
    ExpectAt(words, "L26", 2, 1, 1);
    EXPECT_EQ(PdfPages(pdf), 2);
}

TEST_F(LabelRunTest, AFilledSheetEndsWithoutABlankPage) {
    struct Case {
        int labels, pages;
    } cases[] = {{1, 1}, {30, 1}, {31, 2}, {60, 2}};
    for (const Case& c : cases) {
        ASSERT_EQ(Print({}, Numbered(c.labels)), APrintResult::kDone);
        EXPECT_EQ(PdfPages(pdf), c.pages) << c.labels;
        EXPECT_EQ(labels, c.labels);
    }
    // A run with nothing to print ends normally and leaves no file behind.
    std::filesystem::remove(pdf);
    ASSERT_EQ(Print({}, Numbered(0)), APrintResult::kDone);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(LabelRunTest, LabelsPerRecordCopiesAndSkippedRequests) {
    // Three labels of each record, side by side.
    ALabelRunSettings s;
    s.labelsPerRecord = 3;
    ASSERT_EQ(Print(s, Numbered(2)), APrintResult::kDone);
    std::vector<PdfWord> words = PdfWords(pdf);
    ASSERT_EQ(words.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(words[i].text, i < 3 ? "L1" : "L2");
        EXPECT_NEAR(words[i].xMin, X(i % 3 + 1), 2.0);
    }

    // A limit of 5 requests, the second one skipped: four labels.
    s = {};
    s.requestLimit = 5;
    ASSERT_EQ(Print(s, [](int n, MString& text, int) {
                  if (n == 2) return 0;
                  text = MString("R" + std::to_string(n));
                  return 1;
              }),
              APrintResult::kDone);
    EXPECT_EQ(labels, 4);
    words = PdfWords(pdf);
    ASSERT_EQ(words.size(), 4u);
    ExpectAt(words, "R3", 1, 1, 2);
    ExpectAt(words, "R4", 1, 1, 3);
    ExpectAt(words, "R5", 1, 2, 1);

    // A file cannot count copies: each copy is printed again, from a fresh page.
    s = {};
    s.copies = 3;
    s.startRow = 4;
    ASSERT_EQ(Print(s, Numbered(2)), APrintResult::kDone);
    EXPECT_EQ(PdfPages(pdf), 3);
    words = PdfWords(pdf);
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[4].page, 3);
    EXPECT_EQ(words[4].text, "L1");
    EXPECT_GE(words[4].yMin, Y(4) - 0.5);
}

TEST_F(LabelRunTest, APageThatCannotStartStopsTheRunSaysSoAndLeavesNothing) {
    ALabelJob job(OnSheet("Grid"), Numbered(45));
    FailingSurface surface(QString::fromStdString(pdf), Letter(), 2);
    EXPECT_EQ(RunPrintJob(job, surface), APrintResult::kFailed);
    EXPECT_TRUE(job.Failed());
    EXPECT_EQ(thePrintAbort, 1);
    EXPECT_EQ(job.LabelsPrinted(), 30);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find("could not be started or finished on " + pdf), std::string::npos);

    // A device of a long name (a file deep in folders of Cyrillic names) is named whole.
    std::string device = "/";
    for (int i = 0; i < 600; ++i) device += "Ж";
    ALabelJob again(OnSheet("Grid"), Numbered(45));
    FailingSurface named(QString::fromStdString(pdf), Letter(), 1);
    named.device = device;
    EXPECT_EQ(RunPrintJob(again, named), APrintResult::kFailed);
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_NE(prompt.Texts()[1].find("on " + device + ".  Printing has been stopped"), std::string::npos);
}

TEST_F(LabelRunTest, CancelDropsTheDocumentWithoutAMessage) {
    ALabelJob job(OnSheet("Grid"), Numbered(100));
    AQtPrintSurface surface(QString::fromStdString(pdf), Letter());
    ASSERT_TRUE(job.Start(surface));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(job.Step());
    EXPECT_EQ(job.Finish(true), APrintResult::kCancelled);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(LabelRunTest, AnUnwritableFileCannotStart) {
    ALabelJob job(OnSheet("Grid"), Numbered(1));
    AQtPrintSurface surface(QString::fromStdString((dir / "missing" / "x.pdf").string()), Letter());
    EXPECT_EQ(RunPrintJob(job, surface), APrintResult::kFailed);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Could not start printing, check your Print Manager.");
}

TEST_F(LabelRunTest, TheTraceNamesEveryLabelsRectangle) {
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Inch", {"2", "2", "Inches", "", "1", "", "", "1", ""}, {}));
    theIniFile.WriteBool("ORLO Telvan", "Debug", true);
    ALabelRunSettings s;
    s.sheetName = "Inch";
    ASSERT_EQ(Print(s, Numbered(3)), APrintResult::kDone);
    theIniFile.WriteBool("ORLO Telvan", "Debug", false);
    const std::string trace = (testsupport::SettingsDir() / "orlotvn.out").string();
    EXPECT_EQ(ReadProfileString(trace, "Label Debug", "0", ""), "rect 0 0 100 -100");
    EXPECT_EQ(ReadProfileString(trace, "Label Debug", "1", ""), "rect 100 0 200 -100");
    EXPECT_EQ(ReadProfileString(trace, "Label Debug", "2", ""), "rect 0 -100 100 -200");
    EXPECT_EQ(ReadProfileKeys(trace, "Label Debug").size(), 3u);
}

// Address labels merge the chosen layout with the List window's records.
class AddressLabelTest : public ListTest {
protected:
    ProgramListLayouts layouts;
};

TEST_F(AddressLabelTest, EachListEntryOrSelectedEntryGivesOneLabel) {
    OpenWith(StandardContacts());
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Grid", {"10", "3", "Inches", "0.5", "2.5", "0.25", "0.75", "1", ""}, {}));
    theIniFile.WriteString("ORLO Telvan", "LastLayout", "Short");
    WriteLayoutText(theIniFile, "LabelLayouts-Short", "[LAST]");
    const std::string pdf = (dir / "address.pdf").string();
    auto run = [&](bool selections) {
        ALabelRunSettings s;
        s.sheetName = "Grid";
        s.requestLimit = selections ? doc->GetListSelCount() : doc->GetListItemCount();
        ALabelJob job(s, AddressLabelCallback(doc.get(), selections));
        AQtPrintSurface surface(QString::fromStdString(pdf), Letter());
        EXPECT_EQ(RunPrintJob(job, surface), APrintResult::kDone);
        std::vector<std::string> texts;
        for (const PdfWord& w : PdfWords(pdf)) texts.push_back(w.text);
        return texts;
    };
    // Acme has no last name: its label is empty.
    EXPECT_EQ(run(false), (std::vector<std::string>{"Adams", "Baker", "Clark", "Miller", "Morris", "Young", "Zimmer"}));
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(2, true);
    view->GetListBox().SetSel(5, true);
    EXPECT_EQ(run(true), (std::vector<std::string>{"Baker", "Morris"}));
}

}  // namespace
