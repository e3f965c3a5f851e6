// The List window's label and envelope services with the program's layout language: the
// stored or built-in label layout, the envelope layout of a run, caption rows skipped and the
// end of a run.
#include <gtest/gtest.h>

#include "phonebook/AListLayouts.h"
#include "printing/LayoutText.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"

namespace {

class ListLayoutsTest : public ListTest {
protected:
    ProgramListLayouts layouts;
};

TEST_F(ListLayoutsTest, LabelRunsUseTheStoredOrBuiltInLayoutAndEndAfterTheLastPosition) {
    OpenWith(StandardContacts());
    // The list's order: Acme (a company without a name), Adams, Baker, Clark, ...
    MString text;
    // No stored layout: the built-in one (name, company, address lines).
    EXPECT_EQ(view->FormatLabelRecord(false, 1, 255, text), 1);
    EXPECT_EQ(text.ToStdString().find("Acme"), 0u) << text.ToStdString();
    EXPECT_EQ(view->FormatLabelRecord(false, 2, 255, text), 1);
    EXPECT_EQ(text.ToStdString().find("Ann Adams"), 0u) << text.ToStdString();
    // A stored layout named by "LastLayout".
    theIniFile.WriteString("ORLO Telvan", "LastLayout", "Short");
    theIniFile.WriteString("LabelLayouts-Short", "0", "[LAST]/[FIRST]");
    EXPECT_EQ(view->FormatLabelRecord(false, 1, 255, text), 1);
    EXPECT_EQ(text.ToStdString(), "/\r\n");
    EXPECT_EQ(view->FormatLabelRecord(false, 2, 255, text), 1);
    EXPECT_EQ(text.ToStdString(), "Adams/Ann\r\n");
    EXPECT_EQ(view->FormatLabelRecord(false, 9, 255, text), -1);
    // A text longer than the buffer ends the run.
    EXPECT_EQ(view->FormatLabelRecord(false, 2, 5, text), -1);

    // Selections only: the n-th selected entry.
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(3, true);
    EXPECT_EQ(view->FormatLabelRecord(true, 1, 255, text), 1);
    EXPECT_EQ(text.ToStdString(), "Clark/Cid\r\n");
    EXPECT_EQ(view->FormatLabelRecord(true, 2, 255, text), -1);
}

TEST_F(ListLayoutsTest, EnvelopeRunsKeepTheirFirstLayoutAndCaptionRowsAreSkipped) {
    OpenWith(StandardContacts());
    MStringArray chosen;
    chosen.FindOrAddString("A", false);
    doc->SetCategoryListView(0, chosen);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"[A]", "Adams", "Baker"}));
    MString text("[FIRST] [LAST]");
    EXPECT_EQ(view->FormatEnvelopeRecord(false, 1, 255, text), 0);  // the caption row
    text = "whatever the buffer holds";
    EXPECT_EQ(view->FormatEnvelopeRecord(false, 2, 255, text), 1);
    EXPECT_EQ(text.ToStdString(), "Ann Adams");
    EXPECT_EQ(view->FormatEnvelopeRecord(false, 3, 255, text), 1);
    EXPECT_EQ(text.ToStdString(), "Bob Baker");
    EXPECT_EQ(view->FormatEnvelopeRecord(false, 4, 255, text), -1);
}

TEST_F(ListLayoutsTest, WithoutTheLayoutLanguageNothingIsMerged) {
    OpenWith(StandardContacts());
    SetListLayoutFunctions({});
    MString text("[LAST]");
    EXPECT_EQ(view->FormatLabelRecord(false, 1, 255, text), -1);
    EXPECT_EQ(view->FormatEnvelopeRecord(false, 1, 255, text), -1);
}

}  // namespace
