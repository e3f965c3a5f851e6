/*
 * Checks the text that a record gives for each numeric field type: single fields, joined names and
 * city lines, dates and telephone numbers. The first test runs through the types with a full
 * record, the others take away name parts, leave fields unset or hide them through the field
 * rights. All of them go through Text, which also checks the result code and the second output.
 * The rights installed by the PrintingTest fixture are consulted when a text is asked for, so a
 * field can be hidden after the record is filled.
 */
#include <gtest/gtest.h>

#include <string>

#include "printing/AFieldTypes.h"
#include "printing/RecordFieldText.h"
#include "tests/printing/PrintingTestSupport.h"

namespace {

class RecordFieldTextTest : public PrintingTest {
protected:
    static std::string Text(int32_t type, MRecord& r, int expectedResult = 1) {
        // Both outputs start with old content, so a call that leaves either one unwritten is
        // noticed.
        MString text("old"), second("old");
        EXPECT_EQ(GetRecordFieldText(type, r, text, second), expectedResult) << "type " << type;
        // The second text is expected to be empty for every type tested here, with result 0 as
        // well as 1.
        EXPECT_TRUE(second.IsEmpty()) << "type " << type;
        return text.ToStdString();
    }
};

TEST_F(RecordFieldTextTest, EveryFieldType) {
    MRecord r;
    FillRecord(r);
    // Date and time are joined in one format for the combined types, while the separate types use
    // "%D" and "%T %p" alone.
    const std::string lastCall = Formatted(LastCallTime(), "%D %T %p");
    const std::string nextCall = Formatted(NextCallTime(), "%D %T %p");
    struct Case {
        int32_t type;
        std::string text;
    } cases[] = {
        {kFieldFirstMiddleLast, "John Q Smith"},
        {kFieldLastCommaFirstMiddle, "Smith,John Q"},
        {kFieldTitle, "CEO"},
        {kFieldCompany, "Acme"},
        {kFieldAddress, "1 Main St\r\nSuite 2\r\nFloor 3\r\nWing 4\r\nRoom 5"},
        {kFieldCityStateZip, "Springfield IL 62701"},
        {kFieldCity, "Springfield"},
        {kFieldState, "IL"},
        {kFieldZip, "62701"},
        {kFieldCountry, "USA"},
        {kFieldFirstNote, "Note one"},
        {kFieldCategory, "Clients,Friends"},
        {kFieldFirst, "John"},
        {kFieldMiddle, "Q"},
        {kFieldLast, "Smith"},
        {kFieldSalutation, "Dr."},
        {kFieldFirstMiddle, "John Q"},
        {kFieldFirstLast, "John Smith"},
        {kFieldBlank, ""},
        {kFieldIgnore, ""},
        {kFieldCallCount, "7"},
        {kFieldLastCallDate, Formatted(LastCallTime(), "%D")},
        {kFieldLastCallTime, Formatted(LastCallTime(), "%T %p")},
        {kFieldSecondNote, "Note two"},
        {kFieldPrimaryPhone, "+1 555-1000 x12"},
        {kFieldNextCallDate, Formatted(NextCallTime(), "%D")},
        {kFieldNextCallTime, Formatted(NextCallTime(), "%T %p")},
        {kFieldNextCall, nextCall},
        {kFieldLastCall, lastCall},
        {kFieldAddress2, "2 Elm"},
        {kFieldCityStateZip2, "Shelbyville KY 40065"},
        {kFieldCity2, "Shelbyville"},
        {kFieldState2, "KY"},
        {kFieldZip2, "40065"},
        {kFieldCountry2, "Canada"},
        {kFieldAddress3, "3 Oak"},
        {kFieldCityStateZip3, "Ogdenville OR 97000"},
        {kFieldCity3, "Ogdenville"},
        {kFieldState3, "OR"},
        {kFieldZip3, "97000"},
        {kFieldCountry3, "Mexico"},
        {kFieldDescription2, "Home"},
        {kFieldDescription3, "Cabin"},
        {kFieldAddressLine1, "1 Main St"},
        {kFieldAddressLine2, "Suite 2"},
        {kFieldAddressLine3, "Floor 3\r\nWing 4\r\nRoom 5"},
        {kFieldPrimaryExtension, "12"},
        {kFieldLastFirstMiddle, "Smith John Q"},
        {kFieldModifiedDate, lastCall},
        {kFieldLastCommaSpaceFirstMiddle, "Smith, John Q"},
        {kFieldSuffix, "Jr."},
        {kFieldFirstMiddleLastSuffix, "John Q Smith, Jr."},
        {kFieldCommaSuffix, ", Jr."},
        {kFieldUserText, "jdoe"},
    };
    // The third address line takes all that is left of the address, and the primary number carries
    // its extension as " x12". The comma forms differ by one blank: "Smith,John Q" and "Smith,
    // John Q".
    for (const Case& c : cases) EXPECT_EQ(Text(c.type, r), c.text) << "type " << c.type;

    // Types without a record text: result 0 and both texts empty.
    const int32_t unknown[] = {0, -1, kFieldNewline, kFieldBlankLine, kFieldSortField,
                               kFieldPhoneTypeNumber, kFieldZipCity, kFieldZipCity2, kFieldZipCity3,
                               kFieldTypeValue, kFieldComma, kFieldCommaSpace, 65};
    // Result 0 still clears the text; it must not keep the "old" that Text put there.
    for (int32_t type : unknown) EXPECT_EQ(Text(type, r, 0), "");
}

// Separators depend on the parts around them. With neither first nor middle name the comma goes
// and "Smith" remains. With only a middle name both comma forms give "Smith, Q", because the blank
// before the middle name stays even when the first name is empty.
TEST_F(RecordFieldTextTest, NameFormsWithMissingParts) {
    struct Case {
        const char* first;
        const char* middle;
        const char* last;
        const char* suffix;
        int32_t type;
        const char* text;
    } cases[] = {
        {"John", "", "Smith", "", kFieldLastCommaFirstMiddle, "Smith,John"},
        {"John", "", "Smith", "", kFieldLastCommaSpaceFirstMiddle, "Smith, John"},
        {"John", "", "Smith", "", kFieldLastFirstMiddle, "Smith John"},
        {"John", "", "Smith", "", kFieldFirstMiddleLast, "John Smith"},
        {"John", "", "Smith", "Jr.", kFieldFirstMiddleLastSuffix, "John Smith, Jr."},
        {"John", "", "Smith", "", kFieldFirstMiddleLastSuffix, "John Smith"},
        {"John", "", "Smith", "", kFieldCommaSuffix, ""},
        {"", "Q", "Smith", "", kFieldLastCommaFirstMiddle, "Smith, Q"},
        {"", "Q", "Smith", "", kFieldLastCommaSpaceFirstMiddle, "Smith, Q"},
        {"", "", "Smith", "", kFieldLastCommaFirstMiddle, "Smith"},
        {"", "", "Smith", "", kFieldLastFirstMiddle, "Smith"},
        {"John", "", "", "", kFieldFirstLast, "John"},
        {"John", "", "", "", kFieldFirstMiddle, "John"},
        {"", "", "", "", kFieldFirstMiddleLast, ""},
    };
    for (const Case& c : cases) {
        MRecord r;
        // A new record for each case, so that no part is left over from the case before.
        NameOnly(r, c.first, c.middle, c.last);
        r.SetSuffix(c.suffix);
        EXPECT_EQ(Text(c.type, r), c.text) << c.first << "|" << c.middle << "|" << c.last << " type " << c.type;
    }
}

TEST_F(RecordFieldTextTest, EmptyAndHiddenFields) {
    MRecord r;
    r.SetCity(0, "Springfield");
    r.SetZip(0, "62701");
    r.SetAddress(0, "1 Main St\r\n");
    // The state is unset and leaves no double blank between city and postal code.
    EXPECT_EQ(Text(kFieldCityStateZip, r), "Springfield 62701");
    EXPECT_EQ(Text(kFieldAddressLine2, r), "");
    // A call that was never set gives an empty text rather than the date of time 0.
    EXPECT_EQ(Text(kFieldLastCall, r), "");
    EXPECT_EQ(Text(kFieldModifiedDate, r), "");
    // The count has no empty form: zero is written out.
    EXPECT_EQ(Text(kFieldCallCount, r), "0");
    EXPECT_EQ(Text(kFieldPrimaryPhone, r), "");

    MRecord full;
    FillRecord(full);
    // The values stay in the record; hiding affects only what is read from it.
    HideField(kRightCompany);
    HideField(kRightNextCall);
    HideField(kRightPrimaryPhone);
    EXPECT_EQ(Text(kFieldCompany, full), "");
    EXPECT_EQ(Text(kFieldNextCall, full), "");
    EXPECT_EQ(Text(kFieldPrimaryPhone, full), "");
    // The record date and the user text have no field right.
    HideField(kRightLastCall);
    // The last call holds the same moment and is now hidden, yet the record date still gives its
    // text.
    EXPECT_EQ(Text(kFieldModifiedDate, full), Formatted(LastCallTime(), "%D %T %p"));
    EXPECT_EQ(Text(kFieldUserText, full), "jdoe");
}

}  // namespace
