// Report runs printed to real PDF files and read back: header, page numbers, separators, tab
// stops, wrapping, entries kept on one page, blank lines and notes, copies, pages per entry,
// refused page geometry, Cancel, a page that cannot be printed, and the List window's entries.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <filesystem>
#include <memory>

#include "foundation/MIniFile.h"
#include "platform/ScriptedServices.h"
#include "printing/APrintReport.h"
#include "printing/AReportFormat.h"
#include "printing/AReportJob.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/printing_ui/PrintRunTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr double kPt = 0.72;  // points per hundredth of an inch

using Entries = std::vector<std::vector<std::string>>;

// Entry i (from 1) gives the lines entries[i - 1]; the run ends after the last.
AReportCallback Give(Entries entries, std::vector<int>* asked = nullptr) {
    return [entries = std::move(entries), asked](int32_t, int32_t, int index, MStringArray& lines) {
        if (asked) asked->push_back(index);
        if (index > static_cast<int>(entries.size())) return -1;
        for (const std::string& line : entries[index - 1]) AddTextLine(lines, line.c_str());
        return 1;
    };
}

// n one-line entries "E1", "E2", ...
Entries Numbered(int n) {
    Entries e;
    for (int i = 1; i <= n; ++i) e.push_back({"E" + std::to_string(i)});
    return e;
}

class ReportRunTest : public ::testing::Test {
protected:
    void SetUp() override { LocateIniFiles(); }

    APrintResult Print(AReportRunSettings settings, AReportCallback callback) {
        if (settings.title.empty()) settings.title = "Report";
        AReportJob job(settings, std::move(callback));
        AQtPrintSurface surface(QString::fromStdString(pdf), Letter());
        APrintResult result = RunPrintJob(job, surface);
        if (job.PagePrinter()) {
            linesPerPage = job.PagePrinter()->LinesPerPage();
            lineHeight = job.PagePrinter()->LineHeight();
            width = job.PagePrinter()->Width();
        }
        return result;
    }

    // The top of line n of a page, in points, for the settings' top margin.
    double LineY(int n, int top = 0) const { return (n * lineHeight + top) * kPt; }

    // The word starts on line n of its page.
    void ExpectOnLine(const PdfWord* w, int page, int n, int top = 0) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->page, page) << w->text;
        EXPECT_GE(w->yMin, LineY(n, top) - 0.5) << w->text;
        EXPECT_LT(w->yMin, LineY(n + 1, top) - 0.5) << w->text;
    }

    testsupport::TempDir dir{"orlotvn-reports"};
    std::string pdf = (dir / "report.pdf").string();
    MScriptedPrompt prompt;
    int linesPerPage = 0, lineHeight = 0, width = 0;
};

TEST_F(ReportRunTest, MarginsStandFromThePrintableAreaOfThePrinter) {
    // A PDF file prints its whole page; the edged printer its paper less 0.25 inch at the sides,
    // 0.4 at the top and 0.3 at the bottom. Every margin keeps its size from the area's edge.
    struct Case {
        bool edged;
        int margin;        // every margin, hundredths of an inch
        int left, top;     // where the first line then starts on the paper
        int width;         // between the margins
    } cases[] = {{false, 0, 0, 0, 850},    {false, 100, 100, 100, 650}, {true, 0, 25, 40, 800},
                 {true, 10, 35, 50, 780},  {true, 100, 125, 140, 600}};
    for (const Case& c : cases) {
        const std::string what = (c.edged ? "edged printer, margin " : "file, margin ") + std::to_string(c.margin);
        AReportRunSettings settings;
        settings.title = "Report";
        settings.leftMargin = settings.topMargin = settings.rightMargin = settings.bottomMargin = c.margin;
        AReportJob job(settings, Give({{"First line"}}));
        {
            std::unique_ptr<AQtPrintSurface> surface =
                c.edged ? std::make_unique<EdgedPrinterSurface>(QString::fromStdString(pdf), Letter())
                        : std::make_unique<AQtPrintSurface>(QString::fromStdString(pdf), Letter());
            ASSERT_EQ(RunPrintJob(job, *surface), APrintResult::kDone) << what;
        }
        const std::vector<PdfWord> words = PdfWords(pdf);
        const PdfWord* first = FindWord(words, "First");
        ASSERT_NE(first, nullptr) << what;
        EXPECT_NEAR(first->xMin, c.left * kPt, 1.0) << what;
        EXPECT_GE(first->yMin, c.top * kPt - 0.5) << what;
        EXPECT_LT(first->yMin, c.top * kPt + 6) << what;
        EXPECT_EQ(job.PagePrinter()->Width(), c.width) << what;
        // The lines of a page fill the printable height between the top and bottom margins.
        const int height = (c.edged ? 1100 - 40 - 30 : 1100) - 2 * c.margin;
        EXPECT_EQ(job.PagePrinter()->LinesPerPage(), height / job.PagePrinter()->LineHeight()) << what;
    }
}

TEST_F(ReportRunTest, HeaderAndPageNumbersStandOnEveryPage) {
    AReportRunSettings s;
    s.header = "Members";
    s.pageNumbers = true;
    s.topMargin = 50;
    s.leftMargin = 75;
    s.rightMargin = 75;
    const int entries = 150;
    ASSERT_EQ(Print(s, Give(Numbered(entries))), APrintResult::kDone);
    ASSERT_GT(linesPerPage, 20);
    const int perPage = linesPerPage - 3;  // header, blank line, page number
    const int pages = (entries + perPage - 1) / perPage;
    EXPECT_EQ(PdfPages(pdf), pages);
    std::vector<PdfWord> words = PdfWords(pdf);
    const double middle = (75 + width / 2.0) * kPt;
    for (int page = 1; page <= pages; ++page) {
        int headers = 0;
        const PdfWord* number = nullptr;
        const std::string pageText = "-" + std::to_string(page) + "-";
        for (const PdfWord& w : words) {
            if (w.page != page) continue;
            if (w.text == "Members") {
                ++headers;
                ExpectOnLine(&w, page, 0, 50);
                EXPECT_NEAR((w.xMin + w.xMax) / 2, middle, 1.5);
            }
            if (w.text == pageText) number = &w;
        }
        EXPECT_EQ(headers, 1) << page;
        ExpectOnLine(number, page, linesPerPage - 1, 50);
        if (number) {
            EXPECT_NEAR((number->xMin + number->xMax) / 2, middle, 1.5);
        }
    }
    // The first entry of a page stands below the header's blank line; the page number's line
    // holds nothing else.
    ExpectOnLine(FindWord(words, "E1"), 1, 2, 50);
    ExpectOnLine(FindWord(words, "E" + std::to_string(perPage)), 1, linesPerPage - 2, 50);
    ExpectOnLine(FindWord(words, "E" + std::to_string(perPage + 1)), 2, 2, 50);
    EXPECT_NEAR(FindWord(words, "E1")->xMin, 75 * kPt, 1.0);
}

TEST_F(ReportRunTest, SeparatorsStandBetweenEntriesOnly) {
    AReportRunSettings s;
    s.separator = true;
    s.leftMargin = 100;
    s.rightMargin = 100;
    ASSERT_EQ(Print(s, Give({{"A1", "A2"}, {"B1"}, {}, {"C1"}})), APrintResult::kDone);
    std::vector<PdfWord> words = PdfWords(pdf);
    std::vector<const PdfWord*> rows;
    for (const PdfWord& w : words)
        if (w.text.find("___") == 0) rows.push_back(&w);
    // A1 A2, separator and a blank line, B1, separator and a blank line, C1: the entry without
    // lines gets no separator.
    ASSERT_EQ(rows.size(), 2u);
    ExpectOnLine(FindWord(words, "A1"), 1, 0);
    ExpectOnLine(FindWord(words, "A2"), 1, 1);
    ExpectOnLine(FindWord(words, "B1"), 1, 4);
    ExpectOnLine(FindWord(words, "C1"), 1, 7);
    for (const PdfWord* row : rows) {
        EXPECT_NEAR(row->xMin, 100 * kPt, 1.0);
        EXPECT_LE(row->xMax, (100 + width) * kPt + 0.5);
        EXPECT_GT(row->xMax, (100 + width) * kPt - 10);  // it reaches across the page
    }
}

TEST_F(ReportRunTest, TabsGoToTheStopsOfTheReportType) {
    struct Case {
        int32_t type;
        std::vector<int> sevenths;  // each tab's stop, in fourteenths of the width
    } cases[] = {{kReportAllInformationLabels, {2, 7, 9}}, {kReportAllInformation, {7, 9}}, {kReportPhoneBook, {7, 9}}};
    for (const Case& c : cases) {
        AReportRunSettings s;
        s.reportType = c.type;
        s.leftMargin = 100;
        std::string line = "a";
        for (size_t i = 0; i < c.sevenths.size(); ++i) line += "\tT" + std::to_string(i);
        ASSERT_EQ(Print(s, Give({{line}})), APrintResult::kDone);
        std::vector<PdfWord> words = PdfWords(pdf);
        for (size_t i = 0; i < c.sevenths.size(); ++i) {
            const PdfWord* w = FindWord(words, "T" + std::to_string(i));
            ASSERT_NE(w, nullptr) << c.type;
            const int stop = c.sevenths[i] == 2 ? width / 7 : c.sevenths[i] == 7 ? width / 2 : width / 2 + width / 7;
            EXPECT_NEAR(w->xMin, (100 + stop) * kPt, 1.0) << c.type << " tab " << i;
            ExpectOnLine(w, 1, 0);
        }
    }
}

TEST_F(ReportRunTest, LongLinesWrapWithinTheWidthAndKeepEveryCharacter) {
    AReportRunSettings s;
    s.leftMargin = 100;
    s.rightMargin = 150;
    std::string word;
    for (int i = 0; i < 300; ++i) word += static_cast<char>('a' + i % 26);
    std::string sentence;
    for (int i = 0; i < 60; ++i) sentence += (i ? " W" : "W") + std::to_string(i);
    ASSERT_EQ(Print(s, Give({{word}, {sentence}})), APrintResult::kDone);
    std::vector<PdfWord> words = PdfWords(pdf);
    const double right = (100 + width) * kPt + 0.5;
    std::string joined;
    size_t i = 0;
    int lines = 0;
    for (; i < words.size() && words[i].text[0] != 'W'; ++i, ++lines) {
        joined += words[i].text;
        EXPECT_LE(words[i].xMax, right);
        EXPECT_NEAR(words[i].xMin, 100 * kPt, 1.0);
        ExpectOnLine(&words[i], 1, lines);
    }
    EXPECT_EQ(joined, word);
    EXPECT_GE(lines, 3);
    // The sentence breaks at its blanks: every word arrives whole, in order, none past the width.
    ASSERT_EQ(words.size() - i, 60u);
    for (int n = 0; n < 60; ++n, ++i) {
        EXPECT_EQ(words[i].text, "W" + std::to_string(n));
        EXPECT_LE(words[i].xMax, right);
    }
    EXPECT_GT(words.back().yMin, words[lines].yMin);  // on more than one line
}

TEST_F(ReportRunTest, TheWidthCountsHundredthsNotWholeInches) {
    // A Letter page is 8.5 inches wide: without margins a line fills more than 8 inches.
    std::string sentence;
    for (int i = 0; i < 200; ++i) sentence += "x ";
    ASSERT_EQ(Print({}, Give({{sentence}})), APrintResult::kDone);
    EXPECT_EQ(width, 850);
    double widest = 0;
    for (const PdfWord& w : PdfWords(pdf))
        if (w.yMin < LineY(1) - 0.5) widest = std::max(widest, w.xMax);
    EXPECT_GT(widest, 800 * kPt);
    EXPECT_LE(widest, 850 * kPt + 0.5);
}

TEST_F(ReportRunTest, AnEntryThatFitsAPageIsNotSplit) {
    AReportRunSettings s;
    s.topMargin = 100;
    s.bottomMargin = 100;
    ASSERT_EQ(Print(s, Give(Numbered(1))), APrintResult::kDone);
    const int lpp = linesPerPage;
    ASSERT_GT(lpp, 12);
    // A first entry leaving 5 lines, then one of 10 lines: it starts the next page. Then one
    // longer than a page runs across pages.
    std::vector<std::string> filler(lpp - 5, "f"), ten, longer;
    for (int i = 0; i < 10; ++i) ten.push_back("t" + std::to_string(i));
    for (int i = 0; i < lpp + 5; ++i) longer.push_back("g" + std::to_string(i));
    ASSERT_EQ(Print(s, Give({filler, ten, longer})), APrintResult::kDone);
    std::vector<PdfWord> words = PdfWords(pdf);
    ExpectOnLine(FindWord(words, "t0"), 2, 0, 100);
    ExpectOnLine(FindWord(words, "t9"), 2, 9, 100);
    ExpectOnLine(FindWord(words, "g0"), 3, 0, 100);
    ExpectOnLine(FindWord(words, "g" + std::to_string(lpp)), 4, 0, 100);
    EXPECT_EQ(PdfPages(pdf), 4);

    // Short entries that fit where they are follow each other without a page break.
    ASSERT_EQ(Print(s, Give({{"a1", "a2"}, {"b1", "b2"}})), APrintResult::kDone);
    ExpectOnLine(FindWord(PdfWords(pdf), "b1"), 1, 2, 100);
}

TEST_F(ReportRunTest, BlankLinesAndNotes) {
    // A blank line is dropped at the top of a page, a line of one blank is not; a note prints
    // one line per note line with its empty lines.
    ASSERT_EQ(Print({}, Give({{"", "X"}, {"A", "", "B"}, {"N1\r\nN2\r\n\r\nN3 \r\n"}})), APrintResult::kDone);
    std::vector<PdfWord> words = PdfWords(pdf);
    ExpectOnLine(FindWord(words, "X"), 1, 0);
    ExpectOnLine(FindWord(words, "A"), 1, 1);
    ExpectOnLine(FindWord(words, "B"), 1, 3);
    ExpectOnLine(FindWord(words, "N1"), 1, 4);
    ExpectOnLine(FindWord(words, "N2"), 1, 5);
    ExpectOnLine(FindWord(words, "N3"), 1, 7);

    ASSERT_EQ(Print({}, Give({{" ", "Y"}})), APrintResult::kDone);
    ExpectOnLine(FindWord(PdfWords(pdf), "Y"), 1, 1);

    // With the separator on, empty lines print nothing.
    AReportRunSettings s;
    s.separator = true;
    ASSERT_EQ(Print(s, Give({{"A", "", "B"}})), APrintResult::kDone);
    ExpectOnLine(FindWord(PdfWords(pdf), "B"), 1, 1);
}

TEST_F(ReportRunTest, OnePerPageCopiesSkippedAndEmptyRuns) {
    AReportRunSettings s;
    s.continuous = false;
    ASSERT_EQ(Print(s, Give(Numbered(3))), APrintResult::kDone);
    EXPECT_EQ(PdfPages(pdf), 3);
    ExpectOnLine(FindWord(PdfWords(pdf), "E3"), 3, 0);

    // A PDF file holds one copy: the job prints the report again itself, from a fresh page.
    s = {};
    s.copies = 2;
    ASSERT_EQ(Print(s, Give(Numbered(2))), APrintResult::kDone);
    std::vector<PdfWord> words = PdfWords(pdf);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[2].text, "E1");
    ExpectOnLine(&words[2], 2, 0);

    // An entry skipped with 0: the next one is still asked for.
    std::vector<int> asked;
    auto skipSecond = [&asked](int32_t, int32_t, int index, MStringArray& lines) {
        asked.push_back(index);
        if (index > 3) return -1;
        if (index == 2) return 0;
        AddTextLine(lines, ("S" + std::to_string(index)).c_str());
        return 1;
    };
    ASSERT_EQ(Print({}, skipSecond), APrintResult::kDone);
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4}));
    words = PdfWords(pdf);
    ASSERT_EQ(words.size(), 2u);
    ExpectOnLine(FindWord(words, "S3"), 1, 1);

    // Nothing to print: the run ends normally without a file.
    std::filesystem::remove(pdf);
    ASSERT_EQ(Print({}, Give({})), APrintResult::kDone);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ReportRunTest, MarginsOrAFontThatLeaveNoLineAreRefused) {
    struct Case {
        int left, top, right, bottom;
        bool header, pageNumbers;
    } cases[] = {
        {0, 600, 0, 600, false, false},   // no height at all
        {0, 1099, 0, 0, false, false},    // less than one line high
        {500, 0, 400, 0, false, false},   // no width
        {0, 0, 0, 1040, true, true},      // room for three lines: header and number take them
    };
    for (const Case& c : cases) {
        const size_t before = prompt.Texts().size();
        AReportRunSettings s;
        s.leftMargin = c.left;
        s.topMargin = c.top;
        s.rightMargin = c.right;
        s.bottomMargin = c.bottom;
        if (c.header) s.header = "H";
        s.pageNumbers = c.pageNumbers;
        EXPECT_EQ(Print(s, Give(Numbered(3))), APrintResult::kFailed) << c.top << " " << c.bottom;
        ASSERT_EQ(prompt.Texts().size(), before + 1);
        EXPECT_EQ(prompt.Texts().back(), FindResourceString(IDS_REPORT_NO_ROOM));
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
    // A huge font on a small page is refused the same way.
    const size_t before = prompt.Texts().size();
    AReportRunSettings s;
    s.font.face = "DejaVu Sans";
    s.font.pointSize = 900;
    s.topMargin = 500;
    EXPECT_EQ(Print(s, Give(Numbered(1))), APrintResult::kFailed);
    EXPECT_EQ(prompt.Texts().size(), before + 1);
}

TEST_F(ReportRunTest, APageThatCannotStartStopsTheRunAndSaysSo) {
    AReportJob job({}, Give(Numbered(200)));
    FailingSurface surface(QString::fromStdString(pdf), Letter(), 2);
    EXPECT_EQ(RunPrintJob(job, surface), APrintResult::kFailed);
    EXPECT_TRUE(job.Failed());
    EXPECT_EQ(thePrintAbort, 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find("could not be started or finished on " + pdf), std::string::npos);
}

TEST_F(ReportRunTest, CancelAndAnUnwritableFile) {
    AReportJob job({}, Give(Numbered(500)));
    AQtPrintSurface surface(QString::fromStdString(pdf), Letter());
    ASSERT_TRUE(job.Start(surface));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(job.Step());
    EXPECT_EQ(job.Finish(true), APrintResult::kCancelled);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(prompt.Texts().empty());

    AReportJob other({}, Give(Numbered(1)));
    AQtPrintSurface nowhere(QString::fromStdString((dir / "missing" / "x.pdf").string()), Letter());
    EXPECT_EQ(RunPrintJob(other, nowhere), APrintResult::kFailed);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Could not start printing, check your Print Manager.");
}

// Reports of the List window's records.
class ListReportTest : public ListTest {};

TEST_F(ListReportTest, EveryEntryOrTheSelectionIsReported) {
    OpenWith(StandardContacts());
    const std::string pdf = (dir / "list.pdf").string();
    auto run = [&](int32_t selections) {
        AReportRunSettings s;
        s.reportType = kReportPhoneBook;
        s.value = selections;
        AReportJob job(s, ListReportCallback(doc.get()));
        AQtPrintSurface surface(QString::fromStdString(pdf), Letter());
        EXPECT_EQ(RunPrintJob(job, surface), APrintResult::kDone);
        std::vector<std::string> names;
        for (const PdfWord& w : PdfWords(pdf))
            if (w.text.back() == ',') names.push_back(w.text);
        return names;
    };
    EXPECT_EQ(run(0), (std::vector<std::string>{"Adams,", "Baker,", "Clark,", "Miller,", "Morris,", "Young,", "Zimmer,"}));
    view->GetListBox().SetSel(-1, false);
    // Acme comes first in the list.
    view->GetListBox().SetSel(2, true);
    view->GetListBox().SetSel(5, true);
    EXPECT_EQ(run(1), (std::vector<std::string>{"Baker,", "Morris,"}));
    // Without a document there is nothing to report.
    MStringArray lines;
    EXPECT_EQ(ListReportCallback(nullptr)(kReportPhoneBook, 0, 1, lines), -1);
}

}  // namespace
