/*
 * Checks what a record stores, cuts and hides, through its public setters and getters. The record
 * tests share the fixture's rights object, installed as theUserRights, so a SetRight call acts at
 * once on records that already exist. The usual path is to fill a record, take a right away, try
 * to read or write, and then switch the record to ignoring rights to see what is really stored.
 * That last step separates a value that is only hidden from one that was changed or lost. One
 * table of text fields, with their setters, getters and right numbers, drives both the guarding
 * test and the test for empty records.
 */
#include "database/MRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/ARecordLookup.h"
#include "tests/database/RecordTestSupport.h"

namespace {

using MRecordTest = RecordRightsTest;

// One text field with the number of the right that guards it. The accessors are std::function so
// that plain members and lambdas that bind an address index fit the same table.
struct TextField {
    const char* name;
    int right;
    std::function<void(MRecord&, const char*)> set;
    std::function<const char*(const MRecord&)> get;
};

// Builds the table of 26 fields: nine single ones, five for each of three addresses, and two
// address descriptions. A guarded text field added to the record needs a row here to be covered by
// both tests that walk the table.
std::vector<TextField> GuardedTextFields() {
    std::vector<TextField> f = {
        {"FirstName", 0, &MRecord::SetFirstName, &MRecord::GetFirstName},
        {"MiddleName", 1, &MRecord::SetMiddleName, &MRecord::GetMiddleName},
        {"LastName", 2, &MRecord::SetLastName, &MRecord::GetLastName},
        {"Salutation", 3, &MRecord::SetSalutation, &MRecord::GetSalutation},
        {"Title", 4, &MRecord::SetTitle, &MRecord::GetTitle},
        {"Company", 5, &MRecord::SetCompany, &MRecord::GetCompany},
        {"FirstNote", 12, &MRecord::SetFirstNote, &MRecord::GetFirstNote},
        {"SecondNote", 13, &MRecord::SetSecondNote, &MRecord::GetSecondNote},
        {"Suffix", 15, &MRecord::SetSuffix, &MRecord::GetSuffix},
    };
    // One row for each address, with columns in the order address, city, state, zip, country. The
    // numbers are not continuous: the first address ends at 10 and the second starts at 22, so a
    // right cannot be computed from the index. City of address 1, for example, is right 23.
    const int addressRights[3][5] = {{6, 7, 8, 9, 10}, {22, 23, 24, 25, 26}, {27, 28, 29, 30, 31}};
    for (int a = 0; a < 3; ++a) {
        using namespace std::placeholders;
        // The index is captured by value, because the functions are called long after this loop
        // variable is gone.
        f.push_back({"Address", addressRights[a][0], [a](MRecord& r, const char* t) { r.SetAddress(a, t); },
                     [a](const MRecord& r) { return r.GetAddress(a); }});
        f.push_back({"City", addressRights[a][1], [a](MRecord& r, const char* t) { r.SetCity(a, t); },
                     [a](const MRecord& r) { return r.GetCity(a); }});
        f.push_back({"State", addressRights[a][2], [a](MRecord& r, const char* t) { r.SetState(a, t); },
                     [a](const MRecord& r) { return r.GetState(a); }});
        f.push_back({"Zip", addressRights[a][3], [a](MRecord& r, const char* t) { r.SetZip(a, t); },
                     [a](const MRecord& r) { return r.GetZip(a); }});
        f.push_back({"Country", addressRights[a][4], [a](MRecord& r, const char* t) { r.SetCountry(a, t); },
                     [a](const MRecord& r) { return r.GetCountry(a); }});
    }
    // Only two descriptions exist for the three addresses, with rights 32 and 33.
    for (int d = 0; d < 2; ++d)
        f.push_back({"Description", 32 + d,
                     [d](MRecord& r, const char* t) { r.SetAddressDescription(d, t); },
                     [d](const MRecord& r) { return r.GetAddressDescription(d); }});
    return f;
}

TEST_F(MRecordTest, EachTextFieldIsGuardedByItsOwnRight) {
    for (const TextField& f : GuardedTextFields()) {
        SCOPED_TRACE(std::string(f.name) + " right " + std::to_string(f.right));
        MRecord r;
        f.set(r, "abc");
        EXPECT_STREQ(f.get(r), "abc");
        // The value was stored while the right was there. Without the right the getter answers an
        // empty string, not null.
        SetRight(f.right, kFieldNoAccess);
        EXPECT_STREQ(f.get(r), "");
        // This write must be dropped without a sign; the check for "abc" below proves it.
        f.set(r, "xyz");
        // Another field's right does not guard this one.
        SetRight(f.right == 0 ? 1 : 0, kFieldNoAccess);
        // Ignoring rights makes the stored text readable again, and the call returns the former
        // setting, here 0.
        int previous = r.SetIgnoreRights(1);
        EXPECT_EQ(previous, 0);
        EXPECT_STREQ(f.get(r), "abc") << "the setter changed a field the user may not see";
        f.set(r, "xyz");
        EXPECT_STREQ(f.get(r), "xyz");
        r.SetIgnoreRights(0);
        // The rights object outlives this pass of the loop, so both rights are given back.
        // Otherwise FirstName (right 0) would leave right 1 taken away, and the first write to
        // MiddleName, the next field, would be dropped.
        SetRight(f.right, kFieldModify);
        SetRight(f.right == 0 ? 1 : 0, kFieldModify);
    }
}

// Lengths are limits in characters, not bytes: 29 for names, suffix, city and user text, 49 for
// title and company, 10 for zip. City, address and note also lose trailing blanks, while a first
// name keeps them.
TEST_F(MRecordTest, SettersCutAndTrimByCharacters) {
    struct Case {
        std::function<void(MRecord&, const char*)> set;
        std::function<const char*(const MRecord&)> get;
        std::string in, out;
    };
    const std::string forty(40, 'n');
    const std::string sixty(60, 't');
    // The cut to 29 characters keeps the 28 letters and the whole "ä", 30 bytes in all. A cut at
    // 29 bytes would leave half of that letter.
    const std::string umlauts = std::string(28, 'a') + "äöü";  // 31 characters, 34 bytes
    const std::string city35 = std::string(28, 'c') + " " + std::string(6, 'x');
    const std::vector<Case> cases = {
        {&MRecord::SetFirstName, &MRecord::GetFirstName, forty, std::string(29, 'n')},
        {&MRecord::SetSuffix, &MRecord::GetSuffix, forty, std::string(29, 'n')},
        {&MRecord::SetTitle, &MRecord::GetTitle, sixty, std::string(49, 't')},
        {&MRecord::SetCompany, &MRecord::GetCompany, sixty, std::string(49, 't')},
        {&MRecord::SetLastName, &MRecord::GetLastName, umlauts, std::string(28, 'a') + "ä"},
        {&MRecord::SetFirstName, &MRecord::GetFirstName, "Ann  ", "Ann  "},  // names keep blanks
        {[](MRecord& r, const char* t) { r.SetCity(0, t); }, [](const MRecord& r) { return r.GetCity(0); },
         "Boston   ", "Boston"},
        // Cut to 29 first, so a blank that becomes the last character goes too.
        {[](MRecord& r, const char* t) { r.SetCity(1, t); }, [](const MRecord& r) { return r.GetCity(1); },
         city35, std::string(28, 'c')},
        {[](MRecord& r, const char* t) { r.SetZip(2, t); }, [](const MRecord& r) { return r.GetZip(2); },
         "12345-67890-1", "12345-6789"},
        {[](MRecord& r, const char* t) { r.SetAddress(0, t); }, [](const MRecord& r) { return r.GetAddress(0); },
         "1 Main St\r\nSuite 2  ", "1 Main St\r\nSuite 2"},
        {&MRecord::SetFirstNote, &MRecord::GetFirstNote, std::string(500, 'z') + "  ", std::string(500, 'z')},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so that no text from an earlier case can pass for the
        // result.
        MRecord r;
        c.set(r, c.in.c_str());
        EXPECT_EQ(std::string(c.get(r)), c.out) << c.in;
    }
    MRecord r;
    r.SetUserText(forty.c_str());
    EXPECT_EQ(std::string(r.GetUserText()), std::string(29, 'n'));
}

// Addresses take indexes 0 to 2 and descriptions 0 to 1. Outside these, setters do nothing and
// getters give an empty string or a length of 0.
TEST_F(MRecordTest, AddressIndexesOutsideTheirRangeDoNothing) {
    MRecord r;
    r.SetAddressDescription(2, "x");
    r.SetCity(3, "x");
    r.SetCity(-1, "x");
    EXPECT_STREQ(r.GetAddressDescription(2), "");
    EXPECT_STREQ(r.GetAddressDescription(-1), "");
    EXPECT_STREQ(r.GetCity(3), "");
    EXPECT_EQ(r.GetAddressLength(3), 0);
    r.SetAddressDescription(0, "Summer");
    r.SetCity(1, "Nice");
    // Description 0 belongs to address 1, as the first address has none. The length is therefore 6
    // for "Summer" plus 4 for "Nice", and address 0 stays at 0 although description 0 is set.
    EXPECT_EQ(r.GetAddressLength(1), 10);
    EXPECT_EQ(r.GetAddressLength(0), 0);
}

TEST_F(MRecordTest, AppendFormsJoinAndCut) {
    MRecord r;
    SetRight(kRightCity1, kFieldNoAccess);  // the append forms check no right
    r.AppendCity(0, "New");
    r.AppendCity(0, "York");
    // Appending an empty text adds no separator either, so no blank trails after "York".
    r.AppendCity(0, "");
    // The city right is still taken away, so the joined text can be read only by ignoring rights.
    r.SetIgnoreRights(1);
    EXPECT_STREQ(r.GetCity(0), "New York");
    r.AppendZip(0, "12345");
    r.AppendZip(0, "67890");
    // The parts joined with a blank make "12345 67890", 11 characters, and the limit of 10 drops
    // the last digit.
    EXPECT_STREQ(r.GetZip(0), "12345 6789");
    r.AppendAddress(2, "line 1");
    r.AppendAddress(2, "");
    r.AppendAddress(2, "line 2");
    // Address lines are joined with a carriage return and line feed, and the empty line in between
    // leaves no gap.
    EXPECT_STREQ(r.GetAddress(2), "line 1\r\nline 2");
}

// Unlike the text setters, which leave the old value alone, these setters store zero when the
// right is missing, and they return what was stored.
TEST_F(MRecordTest, CallDataWithoutRightStoresZero) {
    MRecord r;
    EXPECT_EQ(r.SetCallCount(5), 5);
    EXPECT_EQ(r.SetLastCall(1000), 1000);
    SetRight(kRightCallCount, kFieldNoAccess);
    SetRight(kRightLastCall, kFieldNoAccess);
    EXPECT_EQ(r.GetCallCount(), 0);
    EXPECT_EQ(r.SetCallCount(5), 0);
    EXPECT_EQ(r.SetLastCall(2000), 0);
    // The next call has a right of its own, so it is still stored while the last call is refused.
    EXPECT_EQ(r.SetNextCall(3000), 3000);
    r.SetIgnoreRights(1);
    // Zero even with rights ignored: the 5 stored earlier was overwritten, not just hidden.
    EXPECT_EQ(r.GetCallCount(), 0);
    EXPECT_EQ(r.GetLastCall(), 0);
}

// The order is case-sensitive, so "C" comes before "a", while the test for duplicates ignores
// case. Adding a name that is already there returns the index of the one held.
TEST_F(MRecordTest, CategoriesStaySortedCutAndUniqueIgnoringCase) {
    MRecord r;
    EXPECT_EQ(r.AddCategory(""), -1);
    r.AddCategory("b");
    r.AddCategory("a");
    r.AddCategory("C");
    ASSERT_EQ(r.GetCategoryCount(), 3);
    EXPECT_STREQ(r.GetCategory(0), "C");
    EXPECT_STREQ(r.GetCategory(1), "a");
    EXPECT_STREQ(r.GetCategory(2), "b");
    EXPECT_EQ(r.AddCategory("B"), 2);
    EXPECT_EQ(r.GetCategoryCount(), 3);
    // An index out of range gives null here, not the empty string that the text getters give.
    EXPECT_EQ(r.GetCategory(3), nullptr);
    EXPECT_EQ(r.GetCategory(-1), nullptr);

    MRecord s;
    s.AddCategory("Friends");
    EXPECT_EQ(s.AddCategory("friends"), 0);
    // Finding is case-sensitive although adding is not: "friends" is refused as a duplicate of
    // "Friends" but is not found by that spelling.
    EXPECT_EQ(s.FindCategory("friends"), -1);
    EXPECT_EQ(s.FindCategory("Friends"), 0);
    // Sorting decides the position, so the returned index is used to read the name back.
    int at = s.AddCategory(std::string(30, 'k').c_str());
    EXPECT_EQ(std::string(s.GetCategory(at)), std::string(24, 'k'));
    // 25 characters are cut to 24, which keeps one whole "é" of two bytes.
    at = s.AddCategory((std::string(23, 'g') + "éé").c_str());
    EXPECT_EQ(std::string(s.GetCategory(at)), std::string(23, 'g') + "é");

    SetRight(kRightCategory, kFieldNoAccess);
    EXPECT_EQ(s.GetCategoryCount(), 0);
    EXPECT_STREQ(s.GetCategory(0), "");
    // Without the right the call returns 0 and adds nothing, so a result of 0 does not prove that
    // the name is at index 0.
    EXPECT_EQ(s.AddCategory("New"), 0);
    s.RemoveAllCategories();
    s.SetIgnoreRights(1);
    EXPECT_EQ(s.GetCategoryCount(), 3) << "categories changed without the right";
    s.RemoveAllCategories();
    EXPECT_EQ(s.GetCategoryCount(), 0);
}

// Many names at once end as they end added one by one: sorted, cut, each once ignoring case
// (also against the names the record held before), empty ones left out; nothing without the
// right.
TEST_F(MRecordTest, CategoriesAddedAtOnceEndAsAddedOneByOne) {
    // The runs of 30 "k" and 26 "K" become the same name, but for case, only after the cut to 24.
    // Names must therefore be cut before duplicates are looked for.
    const std::vector<std::string> names = {"Golf",   "golf",         "",   std::string(30, 'k'), std::string(26, 'K'),
                                            "Ärzte",  "ÄRZTE",        "b",  std::string(23, 'g') + "éé",
                                            "Tennis", "Zed",          "zed", "Åland"};
    MRecord one, all;
    // Both records start with the same names, so the "Tennis" in the list meets a "TENNIS" already
    // held.
    for (MRecord* r : {&one, &all}) {
        r->AddCategory("TENNIS");
        r->AddCategory("Chess");
    }
    for (const std::string& name : names) one.AddCategory(name.c_str());
    std::vector<std::string> given = names;
    all.AddCategories(given);
    ASSERT_EQ(all.GetCategoryCount(), one.GetCategoryCount());
    for (int i = 0; i < one.GetCategoryCount(); ++i) EXPECT_STREQ(all.GetCategory(i), one.GetCategory(i)) << i;

    SetRight(kRightCategory, kFieldNoAccess);
    MRecord hidden;
    given = names;
    hidden.AddCategories(given);
    hidden.SetIgnoreRights(1);
    EXPECT_EQ(hidden.GetCategoryCount(), 0);
}

// A record holds something when any text, category, telephone number (or extension) or user
// field is there, seen or not by the current user; dates, counts, the last user's text and the
// id make no contact.
TEST_F(MRecordTest, ARecordHoldsNothingWithoutATextACategoryANumberOrAField) {
    MRecord empty;
    empty.SetId(5.0);
    empty.SetRecordDate(1000);
    empty.SetCallCount(3);
    empty.SetLastCall(2000);
    empty.SetNextCall(3000);
    empty.SetUserText("someone");
    EXPECT_TRUE(empty.HoldsNothing());
    std::vector<std::pair<std::string, std::function<void(MRecord&)>>> holding;
    // The field is copied into the lambda, because the table it comes from is gone when the loop
    // ends and the function runs later.
    for (const TextField& f : GuardedTextFields()) holding.push_back({f.name, [f](MRecord& r) { f.set(r, "x"); }});
    holding.push_back({"category", [](MRecord& r) { r.AddCategory("Golf"); }});
    holding.push_back({"number", [](MRecord& r) { AddPhone(r, "Home", "555"); }});
    holding.push_back({"extension", [](MRecord& r) { AddPhone(r, "Home", "", "12"); }});
    holding.push_back({"user field", [](MRecord& r) { AddField(r, "Birthday", "1 May"); }});
    for (auto& [what, fill] : holding) {
        SCOPED_TRACE(what);
        for (uint8_t right : {kFieldModify, kFieldNoAccess}) {
            // The pass before may have taken all these rights away, so each pass starts by giving
            // them back.
            for (int n = 0; n <= kRightDescription3; ++n) SetRight(n, kFieldModify);
            MRecord r;
            r.SetIgnoreRights(1);
            fill(r);
            // The flag is cleared before the check, so HoldsNothing has to see the content with
            // the user's own rights in force.
            r.SetIgnoreRights(0);
            for (int n = 0; n <= kRightDescription3; ++n) SetRight(n, right);
            EXPECT_FALSE(r.HoldsNothing());
        }
    }
}

// A flagged entry wins even without a number; with no flag, the lowest index that has a number is
// taken, and -1 means none.
TEST_F(MRecordTest, PrimaryPhoneIsFlaggedElseLowestWithNumber) {
    struct Entry {
        const char* number;
        int16_t flags;
    };
    struct Case {
        std::vector<Entry> entries;
        int expected;
    };
    const std::vector<Case> cases = {
        {{{"111", 0}, {"", 1}}, 1},
        {{{"", 0}, {"222", 0}, {"333", 0}}, 1},
        {{{"111", 1}, {"222", 1}}, 1},  // the scan runs from the last entry
        {{{"", 0}}, -1},
        {{}, -1},
    };
    for (const Case& c : cases) {
        MRecord r;
        int i = 0;
        for (const Entry& e : c.entries) {
            std::string type = "T" + std::to_string(i++);
            // An entry without a number gets the extension "9", so the fourth case shows that an
            // extension alone makes no primary phone.
            AddPhone(r, type.c_str(), e.number, e.number[0] ? "" : "9", e.flags);
        }
        EXPECT_EQ(r.FindPrimaryPhone(), c.expected);
    }
    MRecord r;
    AddPhone(r, "Home", "555-1234", "12");
    EXPECT_STREQ(r.GetPrimaryPhoneNumber(true).GetText(), "555-1234 x12");
    EXPECT_STREQ(r.GetPrimaryPhoneNumber(false).GetText(), "555-1234");
    EXPECT_STREQ(r.GetPrimaryPhoneExtension().GetText(), "12");
    // The primary number has a right apart from the one for the phone list. Losing the list's
    // right hides count and numbers, yet the type name stays readable.
    SetRight(kRightPrimaryPhone, kFieldNoAccess);
    EXPECT_STREQ(r.GetPrimaryPhoneNumber(true).GetText(), "");
    SetRight(kRightPhoneNumbers, kFieldNoAccess);
    EXPECT_EQ(r.FindPrimaryPhone(), -1);
    EXPECT_EQ(r.GetPhoneCount(), 0);
    EXPECT_STREQ(r.GetPhoneNumber(0).GetText(), "");
    EXPECT_STREQ(r.GetPhoneTypeName(0).GetText(), "Home");

    MRecord empty;
    AddPhone(empty, "Office", "", "12", APhoneRecord::kPrimary);
    // Without a number the text stays empty, even though an extension exists and was asked for.
    EXPECT_STREQ(empty.GetPrimaryPhoneNumber(true).GetText(), "");
}

// The old primary entry goes to the end without its flag, then the new one follows with it:
// Office, Home, Fax becomes Fax, Office, Home. Indexes held from before the call no longer fit.
TEST_F(MRecordTest, SetPrimaryPhoneMovesBothEntriesToTheEnd) {
    MRecord r;
    AddPhone(r, "Office", "1", "", APhoneRecord::kPrimary);
    AddPhone(r, "Home", "2");
    AddPhone(r, "Fax", "3");
    // Refused because entry 0 is already primary; the next two are outside the list. None of the
    // three moves an entry.
    EXPECT_FALSE(r.SetPrimaryPhone(0));
    EXPECT_FALSE(r.SetPrimaryPhone(-1));
    EXPECT_FALSE(r.SetPrimaryPhone(3));
    EXPECT_STREQ(r.GetPhoneTypeName(0).GetText(), "Office");
    EXPECT_TRUE(r.SetPrimaryPhone(1));
    ASSERT_EQ(r.GetPhoneCount(), 3);
    EXPECT_STREQ(r.GetPhoneTypeName(0).GetText(), "Fax");
    EXPECT_STREQ(r.GetPhoneTypeName(1).GetText(), "Office");
    EXPECT_STREQ(r.GetPhoneTypeName(2).GetText(), "Home");
    EXPECT_EQ(r.GetPhoneList().GetAt(1)->m_flags & APhoneRecord::kPrimary, 0);
    EXPECT_EQ(r.FindPrimaryPhone(), 2);
}

TEST_F(MRecordTest, UserFieldsAreGuardedByOneRight) {
    MRecord r;
    AddField(r, "Birthday", "1 May");
    AFieldRecord out;
    ASSERT_TRUE(r.GetUserField(0, out));
    EXPECT_STREQ(out.m_value.GetText(), "1 May");
    EXPECT_FALSE(r.GetUserField(1, out));
    SetRight(kRightUserFields, kFieldNoAccess);
    // Filled beforehand to show that a refused read leaves the caller's record as it was.
    AFieldRecord untouched(5, "x", 0, "y");
    EXPECT_FALSE(r.GetUserField(0, untouched));
    EXPECT_EQ(untouched.m_type, 5);
    EXPECT_EQ(r.GetUserFieldCount(), 0);
    EXPECT_STREQ(r.GetUserFieldName(0).GetText(), "");
    EXPECT_STREQ(r.GetUserFieldText(0).GetText(), "");
}

TEST_F(MRecordTest, CompareNameIgnoresCaseAndReportsTheSameDate) {
    MRecord a, b;
    a.SetLastName("smith");
    a.SetFirstName("Ann");
    b.SetLastName("SMITH");
    b.SetFirstName("ann");
    a.SetRecordDate(100);
    b.SetRecordDate(200);
    // Starts at a value CompareName does not give, so the 0 below shows that the result was
    // written.
    int same = -1;
    EXPECT_EQ(a.CompareName(b, &same), 0);
    EXPECT_EQ(same, 0);
    b.SetRecordDate(100);
    EXPECT_EQ(a.CompareName(b, &same), 0);
    EXPECT_EQ(same, 1);
    // The empty company sorts before "Acme". The names now differ, so the flag is 0 although the
    // dates are still equal.
    b.SetCompany("Acme");
    EXPECT_LT(a.CompareName(b, &same), 0);
    EXPECT_EQ(same, 0);
    b.SetLastName("Adams");
    // The last name decides before the company, which alone would put this record first. The date
    // result may be left out by passing null.
    EXPECT_GT(a.CompareName(b, nullptr), 0);
    // This record's own rights are ignored for the comparison; its flag is put back.
    SetRight(kRightLastName, kFieldNoAccess);
    EXPECT_GT(a.CompareName(b, nullptr), 0);
    EXPECT_FALSE(a.IsIgnoringRights());
}

TEST_F(MRecordTest, ResetEmptiesEverythingEvenWithoutRights) {
    MRecord r;
    r.SetId(12.0);
    r.SetFirstName("Ann");
    r.SetCity(2, "Oslo");
    r.SetSecondNote("note");
    r.AddCategory("Golf");
    AddPhone(r, "Home", "1");
    AddField(r, "Birthday", "x");
    r.SetCallCount(3);
    r.SetFlags(kRecordMark);
    r.SetUserText("user");
    r.SetArchiveVersion(100);
    m_rights.SetNone();
    r.Reset();
    EXPECT_FALSE(r.IsIgnoringRights());
    // The rights come back before the checks, since getters without rights would answer empty
    // whether or not Reset had worked.
    m_rights.SetAll();
    EXPECT_EQ(r.GetId(), 0.0);
    EXPECT_STREQ(r.GetFirstName(), "");
    EXPECT_STREQ(r.GetCity(2), "");
    EXPECT_STREQ(r.GetSecondNote(), "");
    EXPECT_EQ(r.GetCategoryCount(), 0);
    EXPECT_EQ(r.GetPhoneCount(), 0);
    EXPECT_EQ(r.GetUserFieldCount(), 0);
    EXPECT_EQ(r.GetCallCount(), 0);
    EXPECT_EQ(r.GetFlags(), 0);
    EXPECT_STREQ(r.GetUserText(), "");
    // Reset gives the archive version a starting value of 102, not zero.
    EXPECT_EQ(r.GetArchiveVersion(), 102);
}

class TypeNames : public ARecordLookup {
public:
    MString GetSortText(MRecord&) override { return MString("SORT"); }
    void GetPhoneTypeNames(MStringArray& names) override {
        // Emptied first, because the array handed in may already hold names.
        names.SetSize(0);
        AddOrder(names, "Office");
        AddOrder(names, "Home");
    }
    void GetFieldTypeNames(MStringArray& names) override {
        names.SetSize(0);
        AddOrder(names, "Birthday");
    }
};

// The name "Old" must not survive: two entries remain, and the lookup's first name is at index 0.
TEST_F(MRecordTest, LoadTypeNamesReplacesTheOrders) {
    MRecord r;
    AddOrder(r.GetPhoneOrder(), "Old");
    TypeNames names;
    r.LoadTypeNames(names);
    ASSERT_EQ(r.GetPhoneOrder().GetSize(), 2);
    EXPECT_STREQ(r.GetPhoneOrder().GetStringAt(0)->GetText(), "Office");
    EXPECT_EQ(r.GetFieldOrder().GetSize(), 1);
}

}  // namespace
