// The List window's columns: names to field codes, "Sort Field" following the sort index, the
// record data each column needs, where columns start, and the texts of a record.
#include <gtest/gtest.h>

#include <map>

#include "database/MRecord.h"
#include "phonebook/AListColumns.h"
#include "tests/phonebook/TestFieldText.h"

namespace {

// Takes AListColumns through its stages: SetNames turns three column names and a sort index into
// field codes, Layout places the columns for a width, and BuildTexts fills three strings from a
// record. The table tests make a new AListColumns for each case, so no names carry over from one
// to the next. Tests that build texts use this fixture, whose member keeps the test field texts in
// place for the length of the test; those that look only at codes, data needs and starts do
// without it.
class ColumnsTest : public ::testing::Test {
protected:
    TestFieldTextScope texts;
};

TEST(SortFieldTest, SortFieldColumnsTakeTheSequenceOfTheIndexInColumnOrder) {
    // The same three names give other codes when the index changes: 10, 9, 58 for index 2, but 58,
    // 4, 3 for index 0. A column with a name of its own is not affected, so "City" stays 7 between
    // two sort columns. Unknown and empty names give 0.
    struct Case {
        const char* names[3];
        int index;
        std::array<int32_t, 3> codes;
    } cases[] = {
        {{"Sort Field", "Sort Field", "Sort Field"}, 2, {10, 9, 58}},
        {{"Sort Field", "Sort Field", "Sort Field"}, 0, {58, 4, 3}},
        {{"Sort Field", "City", "Sort Field"}, 1, {9, 7, 58}},
        {{"Sort Field", "Sort Field", "Sort Field"}, 7, {57, 58, 4}},
        {{"sort field", "Title", "Blank"}, 0, {0, 3, 20}},       // names match case-sensitively
        {{"Phone: Home", "Nonsense", ""}, 0, {0, 0, 0}},
        {{"Sort Field", "Sort Field", "Sort Field"}, -1, {28, 28, 28}},  // no database yet
    };
    for (const Case& c : cases) {
        AListColumns columns;
        columns.SetNames(c.names[0], c.names[1], c.names[2], c.index);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(columns.GetCode(i), c.codes[i]) << c.names[i] << " index " << c.index;
    }
}

TEST(SortFieldTest, ColumnsTellWhichRecordDataTheyNeed) {
    // The answers cover all three columns together: "Phone: Fax" beside "Field: Birthday" asks for
    // both phones and user fields. Names that look alike can differ: "City State Zip" needs no
    // address data, while "2nd City State Zip" does.
    struct Case {
        const char* names[3];
        bool phones, fields, addresses;
    } cases[] = {
        {{"Sort Field", "Company", "Title"}, false, false, false},
        {{"Primary Phone Number", "", ""}, true, false, false},
        {{"Phone: Fax", "Field: Birthday", ""}, true, true, false},
        {{"Address", "", ""}, false, false, true},
        {{"2nd City State Zip", "", ""}, false, false, true},
        {{"First Middle Last, Suffix", "", ""}, false, false, true},
        {{"City State Zip", "", ""}, false, false, false},
    };
    for (const Case& c : cases) {
        AListColumns columns;
        columns.SetNames(c.names[0], c.names[1], c.names[2], 0);
        EXPECT_EQ(columns.NeedsPhones(), c.phones) << c.names[0];
        EXPECT_EQ(columns.NeedsUserFields(), c.fields) << c.names[0];
        EXPECT_EQ(columns.NeedsAddresses(), c.addresses) << c.names[0];
    }
}

TEST(SortFieldTest, ColumnStartsFollowTheWidthAndTheMinimum) {
    // Columns in use share the width equally: 300 over three gives starts 100 and 200, and over
    // two gives 150, with the unused third at the right edge, 300. At width 140 a third would be
    // 46, under the minimum of 75, so column 1 takes everything and the others start at 140 and
    // 280, out of view.
    struct Case {
        const char* names[3];
        int width, start2, start3;
    } cases[] = {
        {{"Sort Field", "Company", "Title"}, 300, 100, 200},
        {{"Sort Field", "Company", "Blank"}, 300, 150, 300},
        {{"Sort Field", "", ""}, 300, 300, 300},
        {{"Sort Field", "Company", "Title"}, 140, 140, 280},  // 46 < 75: only column 1
    };
    for (const Case& c : cases) {
        AListColumns columns;
        columns.SetNames(c.names[0], c.names[1], c.names[2], 0);
        // Layout needs the names set first, since the number of columns in use decides each share.
        columns.Layout(c.width);
        EXPECT_EQ(columns.GetColumn2Start(), c.start2) << c.width;
        EXPECT_EQ(columns.GetColumn3Start(), c.start3) << c.width;
    }
}

TEST_F(ColumnsTest, TextsOfARecord) {
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetLastName("Adams");
    r.SetFirstName("Ann");
    r.SetCompany("Acme\r\nWest");
    r.SetTitle("Boss");
    AListColumns columns;
    // With index 0 the three columns become codes 58, 4 and 3, which show name, company and title.
    // Columns 2 and 3 begin with three blanks that set them off from the column before.
    columns.SetNames("Sort Field", "Sort Field", "Sort Field", 0);
    MString t1, t2, t3;
    columns.BuildTexts(r, t1, t2, t3);
    EXPECT_STREQ(t1.GetText(), "Adams, Ann");
    EXPECT_STREQ(t2.GetText(), "   Acme  West");  // line breaks become blanks
    EXPECT_STREQ(t3.GetText(), "   Boss");
}

TEST_F(ColumnsTest, EmptyFirstColumnFallsBackToNameOrCompany) {
    // Column 1 tries its own field, then the name, then the company. Column 2 has no such
    // fallback, and its result tells two cases apart: three blanks when its company has already
    // moved to column 1, and an empty string when its name is empty or unknown.
    struct Case {
        const char* last;
        const char* company;
        const char* names[3];
        bool indent;
        const char *t1, *t2;
    } cases[] = {
        // Column 1 shows a field the record lacks: the name takes its place.
        {"Adams", "Acme", {"Title", "Company", ""}, true, "  Adams", "   Acme"},
        // No name: the company, and a second column showing the company shows blank.
        {"", "Acme", {"Sort Field", "Company", ""}, true, "  Acme", "   "},
        {"", "Acme", {"Sort Field", "Company", ""}, false, "Acme", "   "},
        // Neither: two blanks, or nothing without the indent.
        {"", "", {"Sort Field", "", ""}, true, "  ", ""},
        {"", "", {"Sort Field", "", ""}, false, "", ""},
        // An unknown name gives no text at all.
        {"Adams", "", {"Nonsense", "Nonsense", ""}, false, "Adams", ""},
    };
    for (const Case& c : cases) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName(c.last);
        r.SetCompany(c.company);
        AListColumns columns;
        // The indent puts two blanks before column 1, even when there is no text to show; the
        // three blanks of column 2 do not depend on it.
        columns.SetListIndent(c.indent);
        columns.SetNames(c.names[0], c.names[1], c.names[2], 0);
        MString t1, t2, t3;
        columns.BuildTexts(r, t1, t2, t3);
        EXPECT_STREQ(t1.GetText(), c.t1) << c.last << "/" << c.company << "/" << c.names[0];
        EXPECT_STREQ(t2.GetText(), c.t2) << c.last << "/" << c.company << "/" << c.names[1];
    }
}

TEST_F(ColumnsTest, PhoneAndFieldColumnsFindTheirTypeIgnoringCase) {
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetLastName("Adams");
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, "555-0100", "12"));
    r.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", 0, 0, 0, "555-0101", ""));
    r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, "1 May"));
    // The extension follows the number as " x12" and is left out when empty, as for Home. A type
    // the record lacks gives an empty string without the three leading blanks.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"Phone: office", "   555-0100 x12"},
        {"Phone: HOME", "   555-0101"},
        {"Phone: Fax", ""},
        {"Field: birthday", "   1 May"},
        {"Primary Phone Number", "   555-0100 x12"},
    };
    for (const Case& c : cases) {
        AListColumns columns;
        columns.SetNames("Last, First Middle", c.name, "", 0);
        MString t1, t2, t3;
        columns.BuildTexts(r, t1, t2, t3);
        EXPECT_STREQ(t2.GetText(), c.text) << c.name;
    }
}

}  // namespace
