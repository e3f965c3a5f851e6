/*
 * Searches and replaces text in a contact record held in memory, and checks which candidate
 * matches, at which position, and what the record holds afterwards. `Spec` describes a search and
 * `Find` runs it, gathering the outputs in a `Match`. Its position and running number then go to
 * `ReplaceText`, which changes that same candidate. Running numbers depend on the code searched
 * and, for phones and user fields, on the type orders the fixture sets up. The last two tests need
 * no record: they check how a find text is parsed and the table of field names.
 */
#include <gtest/gtest.h>

#include <string>

#include "database/AFindSpec.h"
#include "database/ARecordLookup.h"
#include "database/MRecord.h"
#include "tests/database/RecordTestSupport.h"

namespace {

class MRecordSearchTest : public RecordRightsTest {
protected:
    // The order of these calls fixes the running numbers the tests expect: Office comes before
    // Home, and Birthday before Internet.
    MRecordSearchTest() {
        AddOrder(m_record.GetPhoneOrder(), "Office");
        AddOrder(m_record.GetPhoneOrder(), "Home");
        AddOrder(m_record.GetFieldOrder(), "Birthday");
        AddOrder(m_record.GetFieldOrder(), "Internet");
    }

    // The flags are added with `|=` after `SetFindText`, because that call sets `kNegate` itself
    // for a text beginning with "!"; an assignment would lose it.
    static AFindSpec Spec(const char* text, int32_t code, uint16_t flags = 0, const char* fieldName = "") {
        AFindSpec s;
        s.SetFindText(text);
        s.m_fieldCode = code;
        s.m_flags |= flags;
        s.m_fieldName = fieldName;
        return s;
    }

    // The -99 is no position a search reports, not even the -1 of a negated match, so it shows an
    // output that was never written.
    struct Match {
        bool found = false;
        MString text;
        int position = -99;
        MString fieldName;
        int running = -99;
    };

    // `running` goes both ways: it names the candidate to begin with and comes back as the one
    // that matched. A negative value passes no pointer for it. `start` is the offset in the first
    // candidate examined.
    Match Find(const AFindSpec& spec, int start = 0, int running = -1, ARecordLookup* db = nullptr) {
        Match m;
        m.running = running;
        m.found = m_record.FindText(db, spec, (spec.m_flags & AFindSpec::kNegate) != 0, start, &m.text,
                                    &m.position, &m.fieldName, running >= 0 ? &m.running : nullptr);
        return m;
    }

    MRecord m_record;
};

TEST_F(MRecordSearchTest, WholeRecordNumbersCandidatesFromZero) {
    m_record.SetLastName("Smith");
    Match m = Find(Spec("smith", 0), 0, 0);
    ASSERT_TRUE(m.found);
    EXPECT_STREQ(m.fieldName.GetText(), "Last Name");
    EXPECT_EQ(m.running, 6);  // codes 1 to 7 are numbered 0 to 6
    EXPECT_EQ(m.position, 0);
    EXPECT_STREQ(m.text.GetText(), "Smith");
}

TEST_F(MRecordSearchTest, ResumingGoesOnAfterTheMatch) {
    m_record.SetLastName("Smith-Smith");
    m_record.SetCompany("Smithy Ltd");
    // Starting at offset 1 passes over the match at 0, so the second "Smith", after the five
    // letters and the hyphen, is found at 6.
    Match m = Find(Spec("smith", 0), 1, 6);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.running, 6);
    EXPECT_EQ(m.position, 6);
    m = Find(Spec("smith", 0), 7, 6);  // past the second one: on to Company (code 8)
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.running, 7);
    EXPECT_STREQ(m.fieldName.GetText(), "Company");
    EXPECT_EQ(m.position, 0) << "the start offset applies to the first examined field only";
    // Number 8 is the candidate after Company, and nothing from there on holds "smith".
    m = Find(Spec("smith", 0), 0, 8);
    EXPECT_FALSE(m.found);
    EXPECT_EQ(m.running, 8) << "outputs unchanged when nothing matches";
}

TEST_F(MRecordSearchTest, CompositeCodesWalkTheirFields) {
    m_record.SetFirstName("Ann");
    m_record.SetMiddleName("Bea");
    m_record.SetLastName("Cole");
    m_record.SetCompany("Dyna");
    m_record.SetFirstNote("one");
    m_record.SetSecondNote("two");
    struct Case {
        const char* text;
        int32_t code;
        bool found;
        int running;
        const char* field;
    };
    // Code 3 covers the first, middle and last name as 0 to 2, and code 4 adds Company as 3. Code
    // 18 takes both notes while 19 takes the first alone, so "two" is missed there. Numbers count
    // within the code searched: the last name is 2 under code 3 but 0 under its own code 7.
    const Case cases[] = {
        {"ann", 3, true, 0, "First Name"}, {"bea", 3, true, 1, "Middle Name"},
        {"cole", 3, true, 2, "Last Name"}, {"dyna", 3, false, 0, ""},
        {"dyna", 4, true, 3, "Company"},   {"two", 18, true, 1, "Second Note"},
        {"two", 19, false, 0, ""},         {"cole", 7, true, 0, "Last Name"},
    };
    for (const Case& c : cases) {
        Match m = Find(Spec(c.text, c.code), 0, 0);
        EXPECT_EQ(m.found, c.found) << c.text << " code " << c.code;
        // Without a match the outputs keep their starting values, so there is nothing to compare.
        if (c.found) {
            EXPECT_EQ(m.running, c.running) << c.text;
            EXPECT_STREQ(m.fieldName.GetText(), c.field);
        }
    }
}

TEST_F(MRecordSearchTest, NegatedSearchAndWholeReplace) {
    m_record.SetFirstNote("nothing here");
    // "!x" matches a field that does not contain "x". There is no matched text to point at, hence
    // position -1.
    Match m = Find(Spec("!x", 19), 0, 0);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.position, -1);
    // With `kNegate` the whole field is replaced, so the position of -1 is accepted here; without
    // the flag it is refused, as `PartialReplaceChangesTheMatchOnly` shows.
    EXPECT_TRUE(m_record.ReplaceText(Spec("!x", 19), "new note", m.position, 19, m.running, AFindSpec::kNegate));
    EXPECT_STREQ(m_record.GetFirstNote(), "new note");
    m_record.SetFirstNote("has x");
    EXPECT_FALSE(Find(Spec("!x", 19), 0, 0).found);
}

TEST_F(MRecordSearchTest, CategoriesMatchWithoutCaseAndEmptyTextFindsNone) {
    Match m = Find(Spec("", 15), 0, 0);
    ASSERT_TRUE(m.found) << "a record without categories has one empty candidate";
    EXPECT_EQ(m.running, 1);
    EXPECT_STREQ(m.fieldName.GetText(), "Category");
    // Replacing the empty candidate adds a category. After that no candidate is empty, so the last
    // search of this test finds nothing.
    EXPECT_TRUE(m_record.ReplaceText(Spec("", 15), "Golf", 0, 15, m.running, 0));
    ASSERT_EQ(m_record.GetCategoryCount(), 1);
    EXPECT_STREQ(m_record.GetCategory(0), "Golf");

    m = Find(Spec("GOLF", 15, AFindSpec::kMatchCase), 0, 0);
    EXPECT_TRUE(m.found) << "category matches ignore case even with match case";
    EXPECT_FALSE(Find(Spec("", 15), 0, 0).found);
}

TEST_F(MRecordSearchTest, PhoneCandidatesFollowPhoneOrder) {
    AddPhone(m_record, "Office", "555-0100", "12");
    // Office number, Home number (empty: no Home entry), Office extension, Home extension.
    Match m = Find(Spec("", 16), 0, 0);
    // Code 16 numbers itself 0, then the Office and Home numbers 1 and 2, then their extensions 3
    // and 4. An empty find text matches only an empty candidate, so the filled Office number is
    // passed over and Home is found at 2.
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.running, 2);
    EXPECT_STREQ(m.fieldName.GetText(), "Phone: Home");
    m = Find(Spec("12", 16), 0, 0);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.running, 3);
    // A match in an extension is reported under the name of the whole code, not under that of its
    // phone type.
    EXPECT_STREQ(m.fieldName.GetText(), "All Phone Numbers");

    // A named extension: only that candidate is examined.
    m = Find(Spec("12", 40, 0, "phone: office ext"), 0, 0);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.running, 2);
    // "555" is in the Office number, not in its extension "12", so the name decides whether it is
    // found. Names are compared without regard to case, as the lower-case one above shows.
    EXPECT_FALSE(Find(Spec("555", 40, 0, "Phone: Office Ext"), 0, 0).found);
    EXPECT_TRUE(Find(Spec("555", 40, 0, "Phone: Office"), 0, 0).found);
}

TEST_F(MRecordSearchTest, ReplaceCreatesMissingEntries) {
    // Code 16 alone: 0 is the code itself, then Office and Home numbers, then extensions.
    EXPECT_TRUE(m_record.ReplaceText(Spec("", 16), "555-0199", 0, 16, 2, AFindSpec::kNegate));
    // The record had no Home entry: the replacement has made one, with type -1.
    int home = m_record.GetPhoneList().FindByName("Home");
    ASSERT_GE(home, 0);
    EXPECT_EQ(m_record.GetPhoneList().GetAt(home)->m_type, -1);
    EXPECT_STREQ(m_record.GetPhoneNumber(home).GetText(), "555-0199");
    // A partial replace in an extension needs an extension to work on.
    EXPECT_FALSE(m_record.ReplaceText(Spec("x", 16), "y", 0, 16, 4, 0));
    // Without `kNegate` only the match at the given position changes: the first 5 of "555-0199"
    // becomes 7 and the other two stay.
    EXPECT_TRUE(m_record.ReplaceText(Spec("5", 16), "7", 0, 16, 2, 0));
    EXPECT_STREQ(m_record.GetPhoneNumber(home).GetText(), "755-0199");

    // Code 17 counts in the same way: 0 is the code itself, 1 Birthday and 2 Internet. Birthday
    // has no entry yet and so counts as empty.
    Match m = Find(Spec("", 17), 0, 0);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.running, 1);
    EXPECT_STREQ(m.fieldName.GetText(), "Field: Birthday");
    EXPECT_TRUE(m_record.ReplaceText(Spec("", 17), "1 May", 0, 17, 1, AFindSpec::kNegate));
    EXPECT_STREQ(m_record.GetUserFieldText(0).GetText(), "1 May");
    // Position 2 is where "May" begins in "1 May"; the text before it is kept.
    EXPECT_TRUE(m_record.ReplaceText(Spec("May", 17), "June", 2, 17, 1, 0));
    EXPECT_STREQ(m_record.GetUserFieldText(0).GetText(), "1 June");
    // Replacing a value by nothing removes the field rather than keeping an empty one.
    EXPECT_TRUE(m_record.ReplaceText(Spec("", 17), "", 0, 17, 1, AFindSpec::kNegate));
    EXPECT_EQ(m_record.GetUserFieldCount(), 0);
}

TEST_F(MRecordSearchTest, PartialReplaceChangesTheMatchOnly) {
    m_record.SetCity(0, "Springfield");
    Match m = Find(Spec("field", 11), 0, 0);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.position, 6);
    // The five letters of "field" from position 6 on give way to "dale"; the new text may differ
    // in length.
    EXPECT_TRUE(m_record.ReplaceText(Spec("field", 11), "dale", m.position, 11, m.running, 0));
    EXPECT_STREQ(m_record.GetCity(0), "Springdale");
    // A partial replace needs a real position, so -1 is refused when `kNegate` is not given.
    EXPECT_FALSE(m_record.ReplaceText(Spec("x", 11), "y", -1, 11, 0, 0));
    EXPECT_FALSE(m_record.ReplaceText(Spec("x", 16), "y", 0, 16, 0, AFindSpec::kNegate))
        << "code 16 has no field of its own at position 0";
}

TEST_F(MRecordSearchTest, ReplaceKeepsFieldLimits) {
    m_record.SetFirstName("Ann");
    ASSERT_TRUE(m_record.ReplaceText(Spec("Ann", 5), std::string(40, 'q').c_str(), 0, 5, 0, AFindSpec::kNegate));
    // A first name holds 29 characters, so 11 of the 40 are dropped; the call still succeeds.
    EXPECT_EQ(std::string(m_record.GetFirstName()), std::string(29, 'q'));
    m_record.SetZip(0, "12345");
    ASSERT_TRUE(m_record.ReplaceText(Spec("5", 13), "5-6789-00  ", 4, 13, 0, 0));
    // The replacement gives "12345-6789-00" and two blanks, of which the first ten characters
    // remain.
    EXPECT_STREQ(m_record.GetZip(0), "12345-6789");
}

TEST_F(MRecordSearchTest, ReplaceOfCategoriesKeepsTheListSortedCutAndUnique) {
    m_record.AddCategory("Alpha");
    m_record.AddCategory("Golf");
    m_record.AddCategory("Zoo");
    Match m = Find(Spec("golf", 15), 0, 0);
    ASSERT_TRUE(m.found);
    // A category's running number is its place in the list plus one: Alpha 1, Golf 2, Zoo 3. The
    // fixed numbers passed below follow from this and must change if the list does.
    EXPECT_EQ(m.running, 2);
    ASSERT_TRUE(m_record.ReplaceText(Spec("golf", 15), "Beta", 0, 15, m.running, AFindSpec::kNegate));
    ASSERT_EQ(m_record.GetCategoryCount(), 3);
    EXPECT_STREQ(m_record.GetCategory(1), "Beta");
    EXPECT_EQ(m_record.FindCategory("Beta"), 1) << "the list is still sorted";
    // Renaming onto an existing name (any case) merges the two.
    ASSERT_TRUE(m_record.ReplaceText(Spec("Zoo", 15), "ALPHA", 0, 15, 3, AFindSpec::kNegate));
    ASSERT_EQ(m_record.GetCategoryCount(), 2);
    EXPECT_STREQ(m_record.GetCategory(0), "Alpha");
    // A partial replace is cut to the category limit.
    ASSERT_TRUE(m_record.ReplaceText(Spec("Beta", 15), std::string(40, 'w').c_str(), 0, 15, 2, 0));
    // Of the 40 letters 24 are kept, and the new name still sorts after "Alpha".
    EXPECT_EQ(m_record.FindCategory(std::string(24, 'w').c_str()), 1);
}

TEST_F(MRecordSearchTest, RightsHideFieldsAndProtectReadOnlyOnes) {
    m_record.SetFirstNote("secret plan");
    AddPhone(m_record, "Home", "555", "77");
    SetRight(kRightFirstNote, kFieldNoAccess);
    EXPECT_FALSE(Find(Spec("plan", 19), 0, 0).found);
    // Position 7 is where "plan" really begins, so it is the right that refuses this call and not
    // a wrong position.
    EXPECT_FALSE(m_record.ReplaceText(Spec("plan", 19), "x", 7, 19, 0, 0));
    SetRight(kRightFirstNote, kFieldReadOnly);
    Match m = Find(Spec("plan", 19), 0, 0);
    ASSERT_TRUE(m.found) << "a read-only field can be found";
    EXPECT_FALSE(m_record.ReplaceText(Spec("plan", 19), "x", m.position, 19, m.running, 0));
    // Rights are ignored for this one check, to see that the refused replacements left the stored
    // note alone. They must apply again for the phone checks that follow.
    m_record.SetIgnoreRights(1);
    EXPECT_STREQ(m_record.GetFirstNote(), "secret plan");
    m_record.SetIgnoreRights(0);

    SetRight(kRightPhoneNumbers, kFieldNoAccess);
    EXPECT_FALSE(Find(Spec("77", 16), 0, 0).found) << "no extension is examined";
    m = Find(Spec("", 16), 0, 0);
    ASSERT_TRUE(m.found) << "every number counts as empty";
    // Number 1 is the Office number, the first after the code itself.
    EXPECT_EQ(m.running, 1);

    // Read-only also bars adding. The record has no Office entry, category or Birthday field, so
    // each replacement below would otherwise create one, as it does in the earlier tests.
    SetRight(kRightPhoneNumbers, kFieldReadOnly);
    EXPECT_FALSE(m_record.ReplaceText(Spec("", 16), "1", 0, 16, 1, AFindSpec::kNegate));
    SetRight(kRightCategory, kFieldReadOnly);
    EXPECT_FALSE(m_record.ReplaceText(Spec("", 15), "Golf", 0, 15, 1, 0));
    SetRight(kRightUserFields, kFieldReadOnly);
    EXPECT_FALSE(m_record.ReplaceText(Spec("", 17), "v", 0, 17, 1, AFindSpec::kNegate));
}

// Gives the same sort text for every record and no type names. The record searched with it is
// empty, so a match on "acme" can only have come from here.
class SortText : public ARecordLookup {
public:
    MString GetSortText(MRecord&) override { return MString("ACME"); }
    void GetPhoneTypeNames(MStringArray&) override {}
    void GetFieldTypeNames(MStringArray&) override {}
};

TEST_F(MRecordSearchTest, SortTextCodeAsksTheDatabase) {
    SortText db;
    Match m = Find(Spec("acme", AFindSpec::kSortTextCode), 0, 0, &db);
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.running, 0);
    EXPECT_STREQ(m.fieldName.GetText(), "");
    // Without a lookup there is no sort text to search, and the search fails quietly.
    EXPECT_FALSE(Find(Spec("acme", AFindSpec::kSortTextCode), 0, 0, nullptr).found);
}

// Only a "!" in first place negates, and it is taken off the text; elsewhere it is an ordinary
// character. The second spec also shows that a new one starts with no flags set.
TEST(AFindSpec, LeadingBangMeansNegated) {
    AFindSpec s;
    s.SetFindText("!abc");
    EXPECT_STREQ(s.m_findText.GetText(), "abc");
    EXPECT_TRUE(s.m_flags & AFindSpec::kNegate);
    AFindSpec t;
    t.SetFindText("a!b");
    EXPECT_STREQ(t.m_findText.GetText(), "a!b");
    EXPECT_EQ(t.m_flags, 0);
}

TEST(SearchFieldTable, ThirtyThreeNamesThenEnd) {
    EXPECT_EQ(MString(theSearchFieldTable[0]), "Whole Record");
    EXPECT_EQ(MString(theSearchFieldTable[16]), "All Phone Numbers");
    EXPECT_EQ(MString(theSearchFieldTable[32]), "3rd Country");
    // The names take the places 0 to 32, and the zero after them lets a walk stop without knowing
    // the count.
    EXPECT_EQ(theSearchFieldTable[33], 0);
    for (int i = 0; i < kSearchFieldCount; ++i) EXPECT_FALSE(MString(theSearchFieldTable[i]).IsEmpty()) << i;
}

}  // namespace
