/*
 * Checks how bracketed tags in a layout are replaced by a record's values, and the pieces around
 * that merge: the tag table, the stored layouts, the list of tags offered for insertion and the
 * parsing of measures. Merge tests fill an MRecord, pass it with a layout to Merge and compare the
 * whole text, so blanks and line ends count. An ATestTypes object is passed where the outcome
 * depends on the types a database knows. Field rights and dial codes are global state that the
 * PrintingTest fixture resets, so a test may change them without restoring them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/LayoutText.h"
#include "tests/printing/PrintingTestSupport.h"

namespace {

class LayoutTest : public PrintingTest {
protected:
    // The merge with a size that never limits; fails the test when the merge refuses.
    static std::string Merge(MRecord& r, const std::string& layout, ARecordLookup* db = nullptr) {
        MString out;
        // A result of 1 means the text was merged, 0 that it was refused. EXPECT_EQ only records a
        // failure, so the caller still gets a text to compare.
        EXPECT_EQ(MergeLayoutText(db, out, 100000, r, layout.c_str()), 1);
        return out.ToStdString();
    }
};

TEST(FieldTagTable, RowsGiveTheirTagsInListOrder) {
    // The order matters, not only the set: the insertion code tested in FieldTagList takes a
    // position in the list as a row of this table.
    const char* tags[] = {
        "[NEWLINE]", "[BLANKLINE]", "[,]", "[,(SPACE)]", "[SALUTATION]", "[FIRST]", "[MIDDLE]",
        "[LAST]", "[SUFFIX]", "[, SUFFIX]", "[TITLE]", "[COMPANY]", "[ADDRESS]", "[ADDRESS LINE 1]",
        "[ADDRESS LINE 2]", "[ADDRESS LINE 3]", "[CITY]", "[STATE]", "[ZIP/POSTAL CODE]",
        "[COUNTRY]", "[2ND ADDR DESCRIPTION]", "[2ND ADDRESS]", "[2ND CITY]", "[2ND STATE]",
        "[2ND ZIP/POSTAL CODE]", "[2ND COUNTRY]", "[3RD ADDR DESCRIPTION]", "[3RD ADDRESS]",
        "[3RD CITY]", "[3RD STATE]", "[3RD ZIP/POSTAL CODE]", "[3RD COUNTRY]", "[FIRST NOTE]",
        "[SECOND NOTE]", "[CALL COUNT]", "[LAST CALL DATE]", "[LAST CALL TIME]",
        "[NEXT CALL DATE]", "[NEXT CALL TIME]", "[CATEGORY]", "[PRIMARY PHONE NUMBER]",
        "[PRIMARY PHONE EXTENSION]"};
    // A row added to the table without its tag here stops the build instead of leaving the row
    // untested.
    static_assert(sizeof tags / sizeof tags[0] == kFieldTagCount);
    for (int i = 0; i < kFieldTagCount; ++i)
        EXPECT_EQ(GetFieldTag(theFieldTagTable[i].id), tags[i]) << "row " << i;
    // One more row follows the counted ones, with type and id both 0, and marks the end of the
    // table.
    EXPECT_EQ(theFieldTagTable[kFieldTagCount].type, 0);
    EXPECT_EQ(theFieldTagTable[kFieldTagCount].id, 0);

    // The type name is upper-cased inside the tag, and that includes letters outside ASCII: "Kühe"
    // gives "KÜHE". A tag built any other way would not match, since lower-case tags are plain
    // text to the merge.
    EXPECT_EQ(GetPhoneTag("Home"), "[PHONE: HOME]");
    EXPECT_EQ(GetPhoneExtensionTag("Home"), "[PHONE: HOME EXT]");
    EXPECT_EQ(GetUserFieldTag("Birthday"), "[FIELD: BIRTHDAY]");
    EXPECT_EQ(GetUserFieldTag("Kühe"), "[FIELD: KÜHE]");
}

TEST_F(LayoutTest, EveryTagMergesItsField) {
    MRecord r;
    FillRecord(r);
    struct Case {
        const char* tag;
        std::string text;
    } cases[] = {
        {"[SALUTATION]", "Dr."},
        {"[FIRST]", "John"},
        {"[MIDDLE]", "Q"},
        {"[LAST]", "Smith"},
        {"[SUFFIX]", "Jr."},
        {"[TITLE]", "CEO"},
        {"[COMPANY]", "Acme"},
        {"[ADDRESS]", "1 Main St\r\nSuite 2\r\nFloor 3\r\nWing 4\r\nRoom 5"},
        {"[ADDRESS LINE 1]", "1 Main St"},
        {"[ADDRESS LINE 2]", "Suite 2"},
        {"[ADDRESS LINE 3]", "Floor 3\r\nWing 4\r\nRoom 5"},
        {"[CITY]", "Springfield"},
        {"[STATE]", "IL"},
        {"[ZIP/POSTAL CODE]", "62701"},
        {"[COUNTRY]", "USA"},
        {"[2ND ADDR DESCRIPTION]", "Home"},
        {"[2ND ADDRESS]", "2 Elm"},
        {"[2ND CITY]", "Shelbyville"},
        {"[2ND STATE]", "KY"},
        {"[2ND ZIP/POSTAL CODE]", "40065"},
        {"[2ND COUNTRY]", "Canada"},
        {"[3RD ADDR DESCRIPTION]", "Cabin"},
        {"[3RD ADDRESS]", "3 Oak"},
        {"[3RD CITY]", "Ogdenville"},
        {"[3RD STATE]", "OR"},
        {"[3RD ZIP/POSTAL CODE]", "97000"},
        {"[3RD COUNTRY]", "Mexico"},
        {"[FIRST NOTE]", "Note one"},
        {"[SECOND NOTE]", "Note two"},
        {"[CALL COUNT]", "7"},
        {"[LAST CALL DATE]", Formatted(LastCallTime(), "%D")},
        {"[LAST CALL TIME]", Formatted(LastCallTime(), "%T %p")},
        {"[NEXT CALL DATE]", Formatted(NextCallTime(), "%D")},
        {"[NEXT CALL TIME]", Formatted(NextCallTime(), "%T %p")},
        {"[CATEGORY]", "Clients,Friends"},
        {"[PRIMARY PHONE NUMBER]", "+1 555-1000"},
        {"[PRIMARY PHONE EXTENSION]", "12"},
        {"[, SUFFIX]", ", Jr."},
        {"[,(SPACE)]", ", "},
        {"[,]", ","},
        {"[BLANKLINE]", ""},
        {"[PHONE: OFFICE]", "+1 555-1000"},
        {"[PHONE: OFFICE EXT]", "12"},
        {"[PHONE: HOME]", "555-2000"},
        {"[FIELD: BIRTHDAY]", "May 1"},
    };
    // The angle brackets keep the line from being empty, because a line whose tags all merge to
    // nothing is dropped. They also show any blank added at either end of the value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // No database is passed, so the telephone and user-field tags are resolved from the
        // record's own entries.
        EXPECT_EQ(Merge(r, std::string("<") + c.tag + ">"), "<" + c.text + ">");
    }
    // The date formats are the date-time value's own; the default short date reads m/d/yy.
    EXPECT_EQ(Merge(r, "[LAST CALL DATE]"), "3/2/24");
}

// Each case has the same name, city and postal code and varies only suffix, company and state.
// Tags that touch are joined by one blank, and an empty one adds none: first, empty middle and
// last name give "John Smith".
TEST_F(LayoutTest, BracketAndLineRules) {
    struct Case {
        const char* name;
        const char* suffix;
        const char* company;
        const char* state;
        const char* layout;
        // The comma tags depend on what follows. With state "IL" the city line reads "Springfield,
        // IL 62701"; with no state the comma goes too and it reads "Springfield 62701", although
        // the postal code is still there.
        const char* merged;
    } cases[] = {
        {"neighbours joined by one blank, empty lines vanish", "Jr.", "", "IL",
         "[FIRST][MIDDLE][LAST][, SUFFIX]\r\n[COMPANY]\r\n[CITY][,(SPACE)][STATE][ZIP/POSTAL CODE]\r\n",
         "John Smith, Jr.\r\nSpringfield, IL 62701\r\n"},
        {"comma before an empty field vanishes", "", "", "",
         "[FIRST][MIDDLE][LAST][, SUFFIX]\r\n[CITY][,(SPACE)][STATE][ZIP/POSTAL CODE]\r\n",
         "John Smith\r\nSpringfield 62701\r\n"},
        {"plain comma tag", "", "Acme", "", "[LAST][,][COMPANY]|[LAST][,][STATE]", "Smith,Acme|Smith"},
        {"kept blank line", "", "", "", "[FIRST]\r\n[BLANKLINE]\r\n[LAST]", "John\r\n\r\nSmith"},
        {"blank line first", "", "", "", "[BLANKLINE]\r\n[LAST]", "\r\nSmith"},
        {"leading line ends dropped", "", "", "", "\r\n\r\n[COMPANY]\r\n[LAST]", "Smith"},
        {"all fields empty", "", "", "", "[COMPANY]\r\n[STATE]\r\n[TITLE]\r\n", ""},
        {"empty layout", "", "", "", "", ""},
        {"lower-case tag is text", "", "", "", "[first] [LAST]", "first Smith"},
        {"typed newline tag is text", "", "", "", "[FIRST][NEWLINE][LAST]", "John NEWLINE Smith"},
        {"text around tags", "", "Acme", "", "Dear [FIRST]:\tsee [COMPANY].", "Dear John:\tsee Acme."},
    };
    // A new record for each case keeps the values of one from showing in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MRecord r;
        NameOnly(r);
        r.SetSuffix(c.suffix);
        r.SetCompany(c.company);
        r.SetCity(0, "Springfield");
        r.SetState(0, c.state);
        r.SetZip(0, "62701");
        EXPECT_EQ(Merge(r, c.layout), c.merged);
    }
}

// The values hold brackets, whole tags and odd bytes, and must come out unchanged. If merged text
// were scanned again, the title "[BLANKLINE]" would turn into an empty line.
TEST_F(LayoutTest, RecordValuesAreNeverReadAsLayout) {
    MRecord r;
    r.SetFirstName("A[B");
    r.SetLastName("C]D");
    r.SetCompany("[LAST] & [] Co][");
    r.SetTitle("[BLANKLINE]");
    // The byte 0xFE stands for a tab in stored layouts, but in a record's value it is ordinary
    // data and must stay.
    r.SetFirstNote("x[,][]y\xFE z \xC3\xBE");  // includes a stray byte and a thorn
    AddField(r, "Memo", "[PHONE: HOME]");
    AddPhone(r, "Home", "555");
    // Both types are known to this database and the record has a Home number, so a second scan of
    // the Memo value would give "555" instead of the tag's text.
    ATestTypes db({"Home"}, {"Memo"});
    EXPECT_EQ(Merge(r, "[FIRST][LAST]\r\n[COMPANY]\r\n[TITLE]\r\n[FIRST NOTE]\r\n[FIELD: MEMO]", &db),
              "A[B C]D\r\n[LAST] & [] Co][\r\n[BLANKLINE]\r\nx[,][]y\xFE z \xC3\xBE\r\n[PHONE: HOME]");
    // Line ends inside a value follow the layout's line rules.
    r.SetAddress(0, "1 Main\r\n\r\n");
    // The value ends in two line ends and the layout adds a third; the empty lines vanish and one
    // line end remains before the first name.
    EXPECT_EQ(Merge(r, "[ADDRESS]\r\n[FIRST]"), "1 Main\r\nA[B");
}

TEST_F(LayoutTest, TelephoneAndUserFieldTags) {
    MRecord r;
    NameOnly(r);
    AddPhone(r, "Office", "+1 555-1000", "12");
    AddPhone(r, "Mobile", "555-3000");
    AddField(r, "Birthday", "May 1");
    // Fax and Spouse are known to the database but absent from the record, and that is where the
    // two merges below differ.
    ATestTypes db({"Office", "Fax", "Mobile"}, {"Birthday", "Spouse"});
    const std::string layout =
        "[PHONE: OFFICE] x[PHONE: OFFICE EXT]|[PHONE: FAX][PHONE: FAX EXT]|[PHONE: MOBILE EXT]|"
        "[FIELD: BIRTHDAY]|[FIELD: SPOUSE]";

    // With the database every type it knows is emptied; without, unknown tags stay as text.
    EXPECT_EQ(Merge(r, layout, &db), "+1 555-1000 x12|||May 1|");
    // An unknown tag loses its brackets and is joined like a field, hence the blank between the
    // two FAX texts. The Mobile extension is still empty here, because the record has that type.
    EXPECT_EQ(Merge(r, layout), "+1 555-1000 x12|PHONE: FAX PHONE: FAX EXT||May 1|FIELD: SPOUSE");

    // Dial codes are stripped from the numbers (which are upper-cased by it), not from the
    // primary number.
    SetDialCodes({{"+1", "1"}, {"X", "9"}});
    // Index 1 is the Mobile number, added second. It is upper-cased to "555-BOX" and then loses
    // the X. From the Office number "+1" is removed, and the blank after it stays.
    r.GetPhoneList().GetAt(1)->m_number = "555-box";
    EXPECT_EQ(Merge(r, "[PHONE: OFFICE]|[PHONE: MOBILE]|[PRIMARY PHONE NUMBER]", &db),
              " 555-1000|555-BO|+1 555-1000");

    // Hidden telephone numbers or user fields give empty tags, with or without the database.
    HideField(kRightPhoneNumbers);
    HideField(kRightUserFields);
    // The record has all three values and they merged above, so only the rights can empty them.
    EXPECT_EQ(Merge(r, "<[PHONE: OFFICE][PHONE: OFFICE EXT][FIELD: BIRTHDAY]>"), "<>");
}

TEST_F(LayoutTest, HiddenFieldsMergeEmpty) {
    MRecord r;
    FillRecord(r);
    HideField(kRightMiddleName);
    HideField(kRightCompany);
    HideField(kRightCategory);
    HideField(kRightPrimaryPhone);
    // A hidden field acts like an empty one: the hidden middle name leaves no second blank, and
    // the lines holding only hidden fields disappear with their line ends.
    EXPECT_EQ(Merge(r, "[FIRST][MIDDLE][LAST]\r\n[COMPANY]\r\n[CATEGORY][PRIMARY PHONE NUMBER]\r\n[CITY]"),
              "John Smith\r\nSpringfield");
}

TEST_F(LayoutTest, SizeLimitCountsCharacters) {
    MRecord r;
    NameOnly(r, "Jörg", "", "Ä");
    MString out("unchanged");
    const char* layout = "[FIRST][LAST]";  // "Jörg Ä": 6 characters, 8 bytes
    // The text is one character over the limit, and a refusal leaves the output as it was rather
    // than cutting it.
    EXPECT_EQ(MergeLayoutText(nullptr, out, 5, r, layout), 0);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(MergeLayoutText(nullptr, out, 6, r, layout), 1);
    EXPECT_EQ(out, "Jörg Ä");
    // An empty result fits even a limit of 0.
    EXPECT_EQ(MergeLayoutText(nullptr, out, 0, r, ""), 1);
    EXPECT_EQ(out, "");
}

TEST_F(LayoutTest, StoredLayoutsReadAndWrite) {
    const std::string path = theIniFile.GetFullPath();
    // A layout as earlier versions stored it: a tab as byte 0xFE, keys "0", "1", ...
    ASSERT_TRUE(ReplaceProfileSection(path, "Label Layout-Old",
                                      {{"0", "[FIRST]\xFE[LAST]"}, {"Units", "x"}, {"1", "\xC3\xBE"}, {"2", ""}}));
    MString text("unchanged");
    EXPECT_TRUE(ReadLayoutText("Label Layout-Old", text, nullptr));
    // Every stored line gets a line end when read, so the empty line under key "2" shows as a
    // second "\r\n" at the end.
    EXPECT_EQ(text, "[FIRST]\t[LAST]\r\n\xC3\xBE\r\n\r\n");

    // Written now: tabs stay tabs, wherever they stand.
    ASSERT_TRUE(WriteLayoutText(theIniFile, "Label Layout-New", "\tA\tB\r\n\r\nC\xC3\xBE\t"));
    EXPECT_TRUE(ReadLayoutText(theIniFile, "Label Layout-New", text, nullptr));
    EXPECT_EQ(text, "\tA\tB\r\n\r\nC\xC3\xBE\t\r\n");
    // One line replaces three, so the keys "1" and "2" must be removed or "D" would be followed by
    // old lines.
    ASSERT_TRUE(WriteLayoutText(theIniFile, "Label Layout-New", "D"));
    EXPECT_TRUE(ReadLayoutText("Label Layout-New", text, "default"));
    EXPECT_EQ(text, "D\r\n");

    // Missing sections: the default when given, else false with the text unchanged.
    text = "unchanged";
    EXPECT_FALSE(ReadLayoutText("Label Layout-Missing", text, nullptr));
    // A null or empty section name is treated like a section that does not exist.
    EXPECT_FALSE(ReadLayoutText(nullptr, text, nullptr));
    EXPECT_FALSE(ReadLayoutText("", text, nullptr));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(ReadLayoutText("Label Layout-Missing", text, "[LAST]"));
    // The default is handed back as given, without the line end that a stored line gets.
    EXPECT_EQ(text, "[LAST]");
    EXPECT_TRUE(ReadLayoutText(nullptr, text, ""));
    EXPECT_EQ(text, "");
}

TEST_F(LayoutTest, DefaultLabelLayoutMergesAnAddress) {
    MString layout;
    BuildDefaultLabelLayout(layout);
    // The comma between city and state is typed text here, not a comma tag.
    EXPECT_EQ(layout,
              "[FIRST][MIDDLE][LAST]\r\n[COMPANY]\r\n[ADDRESS]\r\n[CITY], [STATE][ZIP/POSTAL CODE]\r\n"
              "[COUNTRY]");
    MRecord r;
    NameOnly(r);
    r.SetAddress(0, "1 Main St");
    r.SetCity(0, "Springfield");
    r.SetState(0, "IL");
    r.SetZip(0, "62701");
    // The record has no company and no country. The company line vanishes whole, while the line
    // end before the country belongs to the city line and stays.
    EXPECT_EQ(Merge(r, layout.ToStdString()), "John Smith\r\n1 Main St\r\nSpringfield, IL 62701\r\n");
}

TEST(FieldTagList, EntriesAndInsertion) {
    ATestTypes db({"Home", "Fax"}, {"Birthday"});
    MStringArray entries;
    entries.SetRefCount(0);
    BuildFieldTagEntries(&db, entries);
    // Two telephone types give two entries each, number and extension, and the user field gives
    // one: 2 x 2 + 1 = 5.
    ASSERT_EQ(entries.GetSize(), kFieldTagCount + 5);
    EXPECT_EQ(*entries.GetStringAt(0), "newline");
    EXPECT_EQ(*entries.GetStringAt(kFieldTagCount - 1), "Primary Phone Extension");
    std::vector<std::string> tail;
    for (int i = kFieldTagCount; i < entries.GetSize(); ++i)
        tail.push_back(entries.GetStringAt(i)->ToStdString());
    // Each extension follows its own number, and the user fields come after the telephones.
    EXPECT_EQ(tail, (std::vector<std::string>{"Phone: Home", "Phone: Home Ext", "Phone: Fax",
                                              "Phone: Fax Ext", "Field: Birthday"}));
    MStringArray plain;
    plain.SetRefCount(0);
    BuildFieldTagEntries(nullptr, plain);
    EXPECT_EQ(plain.GetSize(), kFieldTagCount);

    // Inserting an entry gives the tag the merge knows.
    EXPECT_EQ(GetFieldTagInsertText(0, "newline"), "\r\n");
    // A negative index inserts nothing.
    EXPECT_EQ(GetFieldTagInsertText(-1, "First"), "");
    for (int i = 1; i < kFieldTagCount; ++i)
        EXPECT_EQ(GetFieldTagInsertText(i, entries.GetStringAt(i)->GetText()),
                  GetFieldTag(theFieldTagTable[i].id));
    // Beyond the table the index no longer names a row, so the tag depends on the entry's text.
    // Offsets 1 and 4 are "Phone: Home Ext" and "Field: Birthday".
    EXPECT_EQ(GetFieldTagInsertText(kFieldTagCount + 1, entries.GetStringAt(kFieldTagCount + 1)->GetText()),
              GetPhoneExtensionTag("Home"));
    EXPECT_EQ(GetFieldTagInsertText(kFieldTagCount + 4, entries.GetStringAt(kFieldTagCount + 4)->GetText()),
              GetUserFieldTag("Birthday"));
}

// The result is the number times the scale with further digits cut off, not rounded: "2.567" at
// 100 gives 256. Reading stops at the first character that does not fit, so "2,5" gives 200 and
// "2.5cm" 250. Negative, unreadable and overflowing input gives 0.
TEST_F(LayoutTest, ParseDecimalReadsMeasures) {
    struct Case {
        const char* text;
        int32_t scale;
        int32_t value;
    } cases[] = {
        {"2.5", 100, 250},     {"2.567", 100, 256},   {"2,5", 100, 200},   {"-1.5", 100, 0},
        {"-0.5", 100, 0},      {"", 100, 0},          {"abc", 100, 0},     {" 3", 100, 300},
        {"+1.05", 100, 105},   {".75", 100, 75},      {"2.5 ", 100, 250},  {"2.5cm", 100, 250},
        {"2.57", 10, 25},      {"2.5", 1000, 2500},   {"1.23456", 10000, 12345},
        {"12", 1, 12},         {"99999999999", 100, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text, c.scale), c.value) << c.text;
    // These are 60 characters in all, the longest text accepted; one more makes the result 0
    // although the value is the same.
    std::string sixty = "1." + std::string(58, '0');
    EXPECT_EQ(ParseDecimal(sixty.c_str(), 100), 100);
    EXPECT_EQ(ParseDecimal((sixty + "0").c_str(), 100), 0);

    // The separator of the international settings.
    ASSERT_TRUE(theWinIni.WriteString("intl", "sDecimal", ","));
    EXPECT_EQ(ParseDecimal("2,5", 100), 250);
    // The comma replaces the point rather than joining it, so reading now stops at the point.
    EXPECT_EQ(ParseDecimal("2.5", 100), 200);
    // The setting is stored outside the fixture's care and would change how later tests read
    // "2.5". The checks above do not end the test on failure, so this line is still reached.
    ASSERT_TRUE(theWinIni.DeleteKey("intl", "sDecimal"));
}

TEST(CentimetersToInches, RoundsHundredths) {
    // Both sides are in hundredths: 1.00 cm is 0.3937 inch and gives 39.
    EXPECT_EQ(CentimetersToInches(254), 100);
    EXPECT_EQ(CentimetersToInches(100), 39);
    EXPECT_EQ(CentimetersToInches(127), 50);
    EXPECT_EQ(CentimetersToInches(0), 0);
}

}  // namespace
