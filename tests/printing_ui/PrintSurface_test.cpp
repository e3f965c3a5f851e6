// The print surface on a PDF file: hundredths of an inch with y upward land where they should
// on the page, fonts change the text's size, a document without pages or a dropped one leaves
// no file.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <filesystem>

#include "printing/ui/AQtPrintSurface.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Null margins put the page's origin at the paper's corner, so the positions pdftotext reports
// compare directly with those drawn.
QPageLayout A4() { return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()); }

TEST(PrintSurface, TextLandsAtItsPlaceInHundredthsOfAnInch) {
    testsupport::TempDir dir;
    const std::string pdf = (dir / "surface.pdf").string();
    AQtPrintSurface surface(QString::fromStdString(pdf), A4());
    ASSERT_TRUE(surface.StartDoc("Test"));
    // 210 mm is 826.77 hundredths of an inch; the width is cut down to 826, not rounded to 827.
    EXPECT_EQ(surface.PageWidth(), 826);  // 210 mm
    ASSERT_TRUE(surface.StartPage());
    surface.DrawTextLine(100, -200, "one");
    APrintFont big;
    big.face = "DejaVu Serif";
    big.pointSize = 24;
    // Both measures follow the selected font, so the small ones must be taken before SelectFont.
    const int smallWidth = surface.TextWidth("WWWW");
    const int smallLine = surface.LineHeight();
    surface.SelectFont(&big);
    EXPECT_GT(surface.TextWidth("WWWW"), 2 * smallWidth);
    EXPECT_GT(surface.LineHeight(), 2 * smallLine);
    surface.DrawTextLine(300, -500, "second");
    surface.SelectFont(nullptr);
    ASSERT_TRUE(surface.EndPage());
    ASSERT_TRUE(surface.StartPage());
    surface.DrawTextLine(0, 0, "third");
    // The second page is still open here: EndDoc has to finish it too, or the count of 2 below
    // fails.
    ASSERT_TRUE(surface.EndDoc());

    EXPECT_EQ(PdfPages(pdf), 2);
    std::vector<PdfWord> words = PdfWords(pdf);
    // Expected places are in points from the top: 300, -500 becomes 300 * 0.72 = 216 across and
    // 500 * 0.72 = 360 down.
    struct Case {
        const char* text;
        int page;
        double x, y;
    } cases[] = {{"one", 1, 72, 144}, {"second", 1, 216, 360}, {"third", 2, 0, 0}};
    for (const Case& c : cases) {
        const PdfWord* w = FindWord(words, c.text);
        ASSERT_NE(w, nullptr) << c.text;
        EXPECT_EQ(w->page, c.page);
        EXPECT_NEAR(w->xMin, c.x, 2.0) << c.text;
        // The y drawn at is the top of the line, not its baseline, so the word's box starts there
        // or up to 8 points lower.
        EXPECT_GE(w->yMin, c.y - 0.5) << c.text;
        EXPECT_LT(w->yMin, c.y + 8.0) << c.text;
    }
    // The loop has already asserted that this word exists, so the pointer needs no check.
    const PdfWord* second = FindWord(words, "second");
    EXPECT_GT(second->yMax - second->yMin, 18.0);
}

TEST(PrintSurface, NoPagesOrADroppedDocumentLeaveNoFile) {
    testsupport::TempDir dir;
    const std::string pdf = (dir / "none.pdf").string();
    {
        // The block destroys the surface before the file is looked for, so anything its destructor
        // writes would be noticed.
        AQtPrintSurface surface(QString::fromStdString(pdf), A4());
        ASSERT_TRUE(surface.StartDoc("Empty"));
        ASSERT_TRUE(surface.EndDoc());
    }
    EXPECT_FALSE(std::filesystem::exists(pdf));
    {
        AQtPrintSurface surface(QString::fromStdString(pdf), A4());
        ASSERT_TRUE(surface.StartDoc("Dropped"));
        ASSERT_TRUE(surface.StartPage());
        surface.DrawTextLine(0, 0, "gone");
        surface.AbortDoc();
    }
    EXPECT_FALSE(std::filesystem::exists(pdf));
    // A file that cannot be written fails at the start, before any page.
    AQtPrintSurface bad(QString::fromStdString((dir / "no" / "such.pdf").string()), A4());
    // The folder "no" is never created, so the file cannot be opened.
    EXPECT_FALSE(bad.StartDoc("Bad"));
    EXPECT_FALSE(bad.SetCopyCount(2));
}

}  // namespace
