/*
 * Checks the import field table, which pairs numeric field types with resource names, and
 * MRecord::SetFieldByName, which files a text value in a record under such a name. The fixture
 * installs the table and points the global theUserRights at its own rights object before each
 * test. Tests then pass name and value pairs and read the record back through its getters. The
 * last argument of SetFieldByName asks for joining when true, but some fields add to their content
 * even when it is false. A false result means the name was not known and the value went to the
 * first note.
 */
#include "exchange/ImportFieldTable.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "foundation/CalTime.h"
#include "resources/ResourceData.h"

namespace {

// The order is part of the contract: row i of the table must match row i here in both type and
// name, so a moved row fails as surely as a wrong one.
TEST(ImportFieldTable, FiftyOneRowsInDialogOrder) {
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "First Middle Last"}, {60, "First Middle Last, Suffix"}, {2, "Last,First Middle"},
        {55, "Last First Middle"}, {13, "First"}, {14, "Middle"}, {15, "Last"}, {18, "First Middle"},
        {19, "First Last"}, {17, "Salutation"}, {59, "Suffix"}, {3, "Title"}, {4, "Company"},
        {5, "Address"}, {47, "Address line 1"}, {48, "Address line 2"}, {49, "Address line 3"},
        {6, "City State Zip"}, {51, "Zip City"}, {7, "City"}, {8, "State"}, {9, "Zip/Postal Code"},
        {10, "Country"}, {11, "First Note"}, {26, "Second Note"}, {23, "Call Count"},
        {24, "Last Call Date"}, {25, "Last Call Time"}, {29, "Next Call Date"},
        {30, "Next Call Time"}, {12, "Category"}, {20, "Blank"}, {21, "Ignore"},
        {45, "2nd Addr Description"}, {33, "2nd Address"}, {34, "2nd City State Zip"},
        {52, "2nd Zip City"}, {35, "2nd City"}, {36, "2nd State"}, {37, "2nd Zip/Postal Code"},
        {38, "2nd Country"}, {46, "3rd Addr Description"}, {39, "3rd Address"},
        {40, "3rd City State Zip"}, {53, "3rd Zip City"}, {41, "3rd City"}, {42, "3rd State"},
        {43, "3rd Zip/Postal Code"}, {44, "3rd Country"}, {50, "Phone Type & #"},
        {56, "Field Type & value"},
    };
    // The loop indexes expected by the table's count, so a differing size has to stop the test
    // before it reads past the end.
    ASSERT_EQ(expected.size(), static_cast<size_t>(kImportFieldCount));
    for (int i = 0; i < kImportFieldCount; ++i) {
        EXPECT_EQ(theImportFieldTable[i].type, expected[i].first) << i;
        const char* name = FindResourceString(theImportFieldTable[i].id);
        // Building a std::string from a null pointer is undefined, so a missing resource must end
        // the test here.
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(std::string(name), expected[i].second);
    }
    // The array holds one more entry than kImportFieldCount: a closing row with type and id both
    // 0.
    EXPECT_EQ(theImportFieldTable[kImportFieldCount].type, 0);
    EXPECT_EQ(theImportFieldTable[kImportFieldCount].id, 0);
    // This test uses no fixture and does not call InstallImportFieldTable itself.
    EXPECT_EQ(GetImportFieldTable(), theImportFieldTable) << "linking the table installs it";
}

class SetFieldByNameTest : public ::testing::Test {
protected:
    // Both globals outlive a test, so they are set anew for each one.
    void SetUp() override {
        InstallImportFieldTable();
        theUserRights = &m_rights;
    }
    // m_rights is destroyed with the fixture, and the global must not keep pointing at it.
    void TearDown() override { theUserRights = nullptr; }

    // Every field comes back whatever the rights say.
    std::string Get(const char* (MRecord::*getter)() const) {
        // The previous setting is put back afterwards, so reading a field leaves the record's flag
        // as the test had it. The text is copied into a std::string before that.
        int previous = m_r.SetIgnoreRights(1);
        std::string s = (m_r.*getter)();
        m_r.SetIgnoreRights(previous);
        return s;
    }

    AUserRights m_rights;
    MRecord m_r;
};

// With "First Middle Last" the first word is the first name, the second the middle name and the
// rest the last name: "Anna Maria de Vries" gives Anna, Maria, "de Vries". Two words leave the
// middle empty, and one word alone is the last name. "First Last" differs: one word alone is the
// first name.
TEST_F(SetFieldByNameTest, NameSplits) {
    struct Case {
        const char* name;
        const char* value;
        const char *first, *middle, *last, *suffix;
    };
    const Case cases[] = {
        {"First Middle Last", "John Quincy Adams", "John", "Quincy", "Adams", ""},
        {"first middle last", "Cher", "", "", "Cher", ""},
        {"First Middle Last", "John  Adams", "John", "", "Adams", ""},
        {"First Middle Last", "Anna Maria de Vries", "Anna", "Maria", "de Vries", ""},
        {"First Middle Last, Suffix", "John Smith, Jr.", "John", "", "Smith", "Jr."},
        {"Last,First Middle", "Smith, John Q", "John", "Q", "Smith", ""},
        {"Last First Middle", "Smith", "", "", "Smith", ""},
        {"First Middle", "Mary Ann", "Mary", "Ann", "", ""},
        {"First Last", "Mary Smith", "Mary", "", "Smith", ""},
        {"First Last", "Madonna", "Madonna", "", "", ""},
        {"Last", "  O'Neil  ", "", "", "O'Neil", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.value);
        // The empty strings expected below hold only if nothing is left from the case before.
        m_r.Reset();
        EXPECT_TRUE(m_r.SetFieldByName(c.name, c.value, false));
        EXPECT_EQ(Get(&MRecord::GetFirstName), c.first);
        EXPECT_EQ(Get(&MRecord::GetMiddleName), c.middle);
        EXPECT_EQ(Get(&MRecord::GetLastName), c.last);
        EXPECT_EQ(Get(&MRecord::GetSuffix), c.suffix);
    }
}

TEST_F(SetFieldByNameTest, AddressSplitsAndParts) {
    struct Case {
        const char* name;
        const char* value;
        // Zero-based address index: plain names go to 0, "2nd" to 1 and "3rd" to 2.
        int a;
        const char *city, *state, *zip;
    };
    // A comma ends the city. Without one the first blank does, and the last word is the zip, so
    // "New York NY 10001" gives "New", "York NY", "10001". In the "Zip City" form a single word is
    // the zip. A zip is held to ten characters: "12345-6789-0" comes back as "12345-6789".
    const Case cases[] = {
        {"City State Zip", "Springfield, IL 62701", 0, "Springfield", "IL", "62701"},
        {"2nd City State Zip", "New York NY 10001", 1, "New", "York NY", "10001"},
        {"3rd City State Zip", "Paris", 2, "Paris", "", ""},
        {"Zip City", "D-10115 Berlin", 0, "Berlin", "", "D-10115"},
        {"3rd Zip City", "75001", 2, "", "", "75001"},
        {"2nd State", "Oregon", 1, "", "Oregon", ""},
        {"Zip/Postal Code", "12345-6789-0", 0, "", "", "12345-6789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.value);
        m_r.Reset();
        EXPECT_TRUE(m_r.SetFieldByName(c.name, c.value, false));
        EXPECT_STREQ(m_r.GetCity(c.a), c.city);
        EXPECT_STREQ(m_r.GetState(c.a), c.state);
        EXPECT_STREQ(m_r.GetZip(c.a), c.zip);
    }
    m_r.Reset();
    // The address lines share one text field. Each further line is added after a line break
    // although the last argument is false, so the calls have to come in line order.
    m_r.SetFieldByName("Address", "1 Main St", false);
    m_r.SetFieldByName("Address line 2", "Suite 5", false);
    m_r.SetFieldByName("Address line 3", "Floor 2", false);
    EXPECT_STREQ(m_r.GetAddress(0), "1 Main St\r\nSuite 5\r\nFloor 2");
    m_r.SetFieldByName("3rd Addr Description", "Holiday", true);
    // Descriptions are counted one lower than addresses: the third address is index 2 for GetCity
    // but 1 here.
    EXPECT_STREQ(m_r.GetAddressDescription(1), "Holiday");
}

// Single-line fields are joined with one blank. Notes instead end every entry with a line break,
// the last one included.
TEST_F(SetFieldByNameTest, AppendFormJoinsWithTheCurrentValue) {
    m_r.SetFieldByName("Company", "Acme", true);
    m_r.SetFieldByName("Company", "Widgets", true);
    EXPECT_STREQ(m_r.GetCompany(), "Acme Widgets");
    m_r.SetFieldByName("City", "New", true);
    m_r.SetFieldByName("City", "York", true);
    EXPECT_STREQ(m_r.GetCity(0), "New York");
    m_r.SetFieldByName("Second Note", "one", true);
    m_r.SetFieldByName("Second Note", "two", true);
    EXPECT_STREQ(m_r.GetSecondNote(), "one\r\ntwo\r\n");
    m_r.SetFieldByName("Company", "Other", false);
    EXPECT_STREQ(m_r.GetCompany(), "Other");
}

TEST_F(SetFieldByNameTest, PhoneAndUserFieldNames) {
    m_r.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", 0, 0, 0, "123", ""));
    // The digits are added directly to the number already there, "123" and "45" giving "12345",
    // even with false. The " Ext" ending addresses the extension of the same phone, so the count
    // stays 1.
    EXPECT_TRUE(m_r.SetFieldByName("Phone: Home", "45", false));
    EXPECT_TRUE(m_r.SetFieldByName("Phone: Home Ext", "9", false));
    ASSERT_EQ(m_r.GetPhoneCount(), 1);
    EXPECT_STREQ(m_r.GetPhoneNumber(0).GetText(), "12345");
    EXPECT_STREQ(m_r.GetPhoneExtension(0).GetText(), "9");
    // No Boat phone exists yet, so setting its extension adds one.
    EXPECT_TRUE(m_r.SetFieldByName("Phone: Boat Ext", "77", false));
    EXPECT_EQ(m_r.GetPhoneCount(), 2);

    // The first word is the type and the rest the number, and each call adds a phone. A type
    // already taken, compared without case, gets a two-digit number: Home becomes Home01, then
    // home becomes home02. A value of one word is a number of type Unknown.
    EXPECT_TRUE(m_r.SetFieldByName("Phone Type & #", "Home 555-1234", false));
    EXPECT_TRUE(m_r.SetFieldByName("Phone Type & #", "home 555-9999", false));
    EXPECT_TRUE(m_r.SetFieldByName("Phone Type & #", "555-0100", false));
    ASSERT_EQ(m_r.GetPhoneCount(), 5);
    EXPECT_STREQ(m_r.GetPhoneTypeName(2).GetText(), "Home01");
    EXPECT_STREQ(m_r.GetPhoneTypeName(3).GetText(), "home02");
    EXPECT_STREQ(m_r.GetPhoneTypeName(4).GetText(), "Unknown");
    EXPECT_STREQ(m_r.GetPhoneNumber(4).GetText(), "555-0100");

    // Long type names are held to 31 characters, and numbered within 30.
    const std::string longName(40, 'L');
    m_r.SetFieldByName("Field Type & value", (longName + " a").c_str(), false);
    m_r.SetFieldByName("Field Type & value", (longName + " b").c_str(), false);
    ASSERT_EQ(m_r.GetUserFieldCount(), 2);
    EXPECT_EQ(std::string(m_r.GetUserFieldName(0).GetText()), std::string(31, 'L'));
    // The 40 letters are cut to 31 for the first field. The second would clash, so 28 letters and
    // "01" make 30.
    EXPECT_EQ(std::string(m_r.GetUserFieldName(1).GetText()), std::string(28, 'L') + "01");

    EXPECT_TRUE(m_r.SetFieldByName("Field: Birthday", "1 May", false));
    // The field name is matched without case, so this adds to Birthday. The leading blank of the
    // value is dropped and no separator is put in.
    EXPECT_TRUE(m_r.SetFieldByName("Field: BIRTHDAY", " 1970", false));
    EXPECT_STREQ(m_r.GetUserFieldText(2).GetText(), "1 May1970");
}

TEST_F(SetFieldByNameTest, UnknownNamesGoToTheFirstNote) {
    EXPECT_FALSE(m_r.SetFieldByName("Hobby", "Golf", false));
    EXPECT_FALSE(m_r.SetFieldByName("phone: home", "555", false)) << "the prefix is exact case";
    EXPECT_FALSE(m_r.SetFieldByName("", "x", false));
    EXPECT_STREQ(m_r.GetFirstNote(), "Golf\r\n555\r\nx\r\n");
    EXPECT_EQ(m_r.GetPhoneCount(), 0);
    // A blank value counts as handled even under an unknown name, and adds no line to the note.
    EXPECT_TRUE(m_r.SetFieldByName("Hobby", "   ", false));
    EXPECT_TRUE(m_r.SetFieldByName("Blank", "value", false));
    EXPECT_TRUE(m_r.SetFieldByName("Ignore", "value", false));
    EXPECT_STREQ(m_r.GetFirstNote(), "Golf\r\n555\r\nx\r\n");
}

TEST_F(SetFieldByNameTest, RightsDoNotApplyAndTheFlagIsRestored) {
    m_rights.SetNone();
    EXPECT_TRUE(m_r.SetFieldByName("First", "Ann", false));
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    EXPECT_TRUE(m_r.SetFieldByName("Call Count", " 42abc", false));
    // Quotes keep a comma inside a name, so this is two categories, not three.
    EXPECT_TRUE(m_r.SetFieldByName("Category", "Friends,\"Golf, Tennis\"", false));
    EXPECT_FALSE(m_r.IsIgnoringRights());
    // The getters below are called directly rather than through Get, so the rights are given back
    // first.
    m_rights.SetAll();
    EXPECT_STREQ(m_r.GetFirstName(), "Ann");
    EXPECT_EQ(m_r.GetCallCount(), 42);
    ASSERT_EQ(m_r.GetCategoryCount(), 2);
    EXPECT_STREQ(m_r.GetCategory(0), "Friends");
    EXPECT_STREQ(m_r.GetCategory(1), "Golf, Tennis");
    m_r.SetFieldByName("Category", "friends", false);
    EXPECT_EQ(m_r.GetCategoryCount(), 2);
    // Blanks around a name belong to the list, not to the name; an empty name is none.
    m_r.SetFieldByName("Category", " Hardware ,  , friends ,\tTools\t", false);
    // Two were there; Hardware and Tools are new, while "friends" matches Friends without case.
    ASSERT_EQ(m_r.GetCategoryCount(), 4);
    EXPECT_STREQ(m_r.GetCategory(2), "Hardware");
    EXPECT_STREQ(m_r.GetCategory(3), "Tools");
}

// CalTime takes its parts from the second upwards, the reverse of the order used here for the
// date.
time_t Local(int day, int month, int year, int hour = 0, int minute = 0) {
    return CalTime(0, minute, hour, day, month, year).GetTime();
}

TEST_F(SetFieldByNameTest, DatesAndTimesCombine) {
    // Month comes first, and the two-digit year 96 is read as 1996.
    EXPECT_TRUE(m_r.SetFieldByName("Last Call Date", "3/15/96", false));
    EXPECT_EQ(m_r.GetLastCall(), Local(15, 3, 1996));
    EXPECT_TRUE(m_r.SetFieldByName("Last Call Time", "10:30", false));
    EXPECT_EQ(m_r.GetLastCall(), Local(15, 3, 1996, 10, 30));
    // A new date replaces the date and keeps the time of day; a four-digit year is the year.
    EXPECT_TRUE(m_r.SetFieldByName("Last Call Date", "7/4/2001", false));
    EXPECT_EQ(m_r.GetLastCall(), Local(4, 7, 2001, 10, 30));
    EXPECT_TRUE(m_r.SetFieldByName("Last Call Time", "8:05", false));
    EXPECT_EQ(m_r.GetLastCall(), Local(4, 7, 2001, 8, 5));

    // A time alone on an empty value would lie in 1900, which the field cannot hold.
    EXPECT_TRUE(m_r.SetFieldByName("Next Call Time", "9:00", false));
    EXPECT_EQ(m_r.GetNextCall(), 0);
    EXPECT_TRUE(m_r.SetFieldByName("Next Call Date", "12/31/2030", false));
    // Midnight, not 9:00: the time refused above was not remembered.
    EXPECT_EQ(m_r.GetNextCall(), Local(31, 12, 2030));
    // A signed 32-bit time ends in January 2038, so 2030 fits and 2100 does not. The call still
    // returns true, and the 2030 date is replaced by 0.
    EXPECT_TRUE(m_r.SetFieldByName("Next Call Date", "1/1/2100", false));
    EXPECT_EQ(m_r.GetNextCall(), 0) << "past the 32-bit range";
}

}  // namespace
