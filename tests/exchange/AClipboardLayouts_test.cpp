// Clipboard layouts and the address text of a selection: the built-in layout, a stored layout
// read for every record in list order, the default when the section is empty, record values
// that look like tags staying plain text, and a selection too large for the limit that says
// how far it got instead of stopping silently.
#include <gtest/gtest.h>

#include "exchange/AClipboardLayouts.h"
#include "printing/LayoutText.h"
#include "tests/phonebook/ListTestSupport.h"

namespace {

TEST(ClipboardLayouts, DefaultLayoutAndSectionNames) {
    MString text;
    BuildDefaultClipboardLayout(text);
    EXPECT_EQ(text.ToStdString(),
              "[FIRST][MIDDLE][LAST]\r\n[COMPANY]\r\n[ADDRESS]\r\n[CITY], [STATE][ZIP/POSTAL CODE]\r\n"
              "[COUNTRY]\r\n[BLANKLINE]\r\nDear [FIRST],\r\n[BLANKLINE]\r\n");
    EXPECT_EQ(PasteLayoutSection("Letter").ToStdString(), "Paste Filters-Letter");
    EXPECT_EQ(PasteLayoutSection("").ToStdString(), "Paste Filters-");
}

class AddressTextTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        theIniFile.DeleteSection("Paste Filters-Names");
        OpenWith({{"Adams", "Ann", "", {}, 0}, {"Baker", "Bob", "", {}, 0}, {"Clark", "[LAST]", "", {}, 0}});
    }
    void TearDown() override {
        theIniFile.DeleteSection("Paste Filters-Names");
        ListTest::TearDown();
    }
    void Select(std::initializer_list<int> rows) {
        ADatabaseListBox& list = view->GetListBox();
        list.SetSel(-1, false);
        for (int row : rows) list.SetSel(row, true);
    }
};

TEST_F(AddressTextTest, StoredLayoutDefaultAndListOrder) {
    ASSERT_TRUE(WriteLayoutText(theIniFile, "Paste Filters-Names", "<[FIRST] [LAST]>"));
    struct Case {
        const char* section;
        const char* defaultText;
        std::string expected;
    } cases[] = {
        // The stored layout, each selected record in list order (not in the order chosen).
        {"Paste Filters-Names", "unused", "<Ann Adams>\r\n<Bob Baker>\r\n"},
        // A section with no lines falls back to the default text.
        {"Paste Filters-Empty", "[LAST];", "Adams;Baker;"},
        // No section: the default text is the layout itself (the scripting picker's way).
        {nullptr, "[FIRST]/", "Ann/Bob/"},
    };
    for (const Case& c : cases) {
        Select({1, 0});
        AAddressText out;
        BuildAddressText(view->GetListBox(), c.section, c.defaultText, out);
        EXPECT_EQ(out.text.ToStdString(), c.expected) << (c.section ? c.section : "(none)");
        EXPECT_EQ(out.merged, 2);
        EXPECT_TRUE(out.IsComplete());
    }
}

TEST_F(AddressTextTest, RecordValuesAreNeverReadAsTags) {
    Select({2});
    AAddressText out;
    BuildAddressText(view->GetListBox(), nullptr, "[FIRST] [LAST]", out);
    EXPECT_EQ(out.text.ToStdString(), "[LAST] Clark");
}

TEST_F(AddressTextTest, ASelectionLargerThanTheLimitSaysHowManyWereCopied) {
    Select({0, 1, 2});
    AAddressText out;
    // Room for two names of the layout "[LAST]\r\n" (7 characters each) but not three.
    BuildAddressText(view->GetListBox(), nullptr, "[LAST]\r\n", out, 15);
    EXPECT_EQ(out.text.ToStdString(), "Adams\r\nBaker\r\n");
    EXPECT_EQ(out.merged, 2);
    EXPECT_EQ(out.records, 3);
    EXPECT_FALSE(out.IsComplete());

    // Nothing selected: an empty text, nothing missing.
    Select({});
    BuildAddressText(view->GetListBox(), nullptr, "[LAST]", out);
    EXPECT_TRUE(out.text.IsEmpty());
    EXPECT_TRUE(out.IsComplete());
}

TEST_F(AddressTextTest, OneRecordForTheRecordWindow) {
    ADatabase* db = doc->GetListDatabase();
    ASSERT_NE(db, nullptr);
    MRecord record;
    ASSERT_TRUE(db->ReadRecord(record, ids["Baker"]));
    MString text;
    EXPECT_TRUE(BuildRecordAddressText(*db, record, "Paste Filters-Missing", "[FIRST] [LAST]", text));
    EXPECT_EQ(text.ToStdString(), "Bob Baker");
    EXPECT_FALSE(BuildRecordAddressText(*db, record, nullptr, "[FIRST] [LAST]", text, 5));
    EXPECT_EQ(text.ToStdString(), "Bob Baker");
}

}  // namespace
