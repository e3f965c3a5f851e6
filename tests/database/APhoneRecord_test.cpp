/*
 * Checks how telephone and user field entries are compared, and how the lists holding them look
 * up, replace and drop entries. Comparison goes by name first and by type number second, and
 * replacement in the lists works on entries that share a type number or, failing one, a name.
 * Because a replaced entry goes to the end, the order of calls in each test decides the indexes it
 * expects.
 */
#include "database/APhoneRecord.h"

#include <gtest/gtest.h>

#include "database/AFieldRecord.h"

namespace {

APhoneRecord Phone(int32_t type, const char* name, const char* number, const char* ext = "") {
    return APhoneRecord(type, name, 0, 0, 0, number, ext);
}

TEST(APhoneRecord, CompareByNameElseByTypeNumber) {
    struct Case {
        APhoneRecord a, b;
        int expected;
    };
    // With a name on both sides the names alone decide, ignoring case, also for letters beyond
    // ASCII. Otherwise the type numbers are subtracted: 3 - 5 = -2, 7 - 2 = 5. A type of -1 means
    // there is no number to subtract, so 4 against -1 gives -1 and not 5.
    const Case cases[] = {
        {Phone(3, "Home", ""), Phone(5, "home", ""), 0},
        {Phone(3, "", ""), Phone(5, "x", ""), -2},
        {Phone(-1, "", ""), Phone(-1, "", ""), -1},
        {Phone(4, "", ""), Phone(-1, "Fax", ""), -1},
        {Phone(7, "", ""), Phone(2, "", ""), 5},
        {Phone(1, "Büro", ""), Phone(9, "BÜRO", ""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.Compare(&c.b), c.expected) << c.a.m_typeName.GetText();
    APhoneRecord empty, other;
    EXPECT_FALSE(empty.IsEqual(&other)) << "an entry without type number and name equals nothing";
    AFieldRecord field(3, "Home", 0, "x");
    APhoneRecord home = Phone(3, "Home", "1");
    // Type and name agree here; the entries differ only in their class, and that is enough to make
    // them unequal.
    EXPECT_FALSE(home.IsEqual(&field));
}

TEST(APhoneRecordList, FindsByTypeAndByName) {
    APhoneRecordList list;
    list.AddOrReplace(Phone(2, "FAX", "555"));
    list.AddOrReplace(Phone(-1, "Boat", "1"));
    EXPECT_EQ(list.FindByType(2), 0);
    // Boat is stored with type -1, yet a search for -1 does not find it, since -1 marks a missing
    // number.
    EXPECT_EQ(list.FindByType(-1), -1);
    EXPECT_EQ(list.FindByName("fax"), 0);
    EXPECT_EQ(list.FindByName("BOAT"), 1);
    EXPECT_EQ(list.FindByName(""), -1);
}

TEST(APhoneRecordList, AddOrReplaceKeepsOneEntryPerType) {
    APhoneRecordList list;
    list.AddOrReplace(Phone(2, "Home", "111"));
    list.AddOrReplace(Phone(4, "Pager", "222"));
    // The old Home entry at 0 is removed and the new one appended, so Pager moves down to 0 and
    // the returned index is 1.
    EXPECT_EQ(list.AddOrReplace(Phone(2, "Home", "555")), 1);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetAt(0)->m_number.GetText(), "222");
    EXPECT_STREQ(list.GetAt(1)->m_number.GetText(), "555");

    // An entry without number and extension deletes its type's entry.
    EXPECT_EQ(list.AddOrReplace(Phone(2, "Home", "")), -1);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list.GetAt(0)->m_typeName.GetText(), "Pager");

    // Without a type number the name decides, whatever number the stored entry has.
    list.AddOrReplace(Phone(9, "BOAT", "1"));
    EXPECT_EQ(list.AddOrReplace(Phone(-1, "Boat", "333")), 1);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetAt(1)->m_number.GetText(), "333");

    // An extension alone is kept.
    EXPECT_GE(list.AddOrReplace(Phone(5, "Office", "", "12")), 0);
}

TEST(APhoneRecordList, SetAtReplacesInPlaceAndStoresCopies) {
    APhoneRecordList list;
    list.AddOrReplace(Phone(1, "A", "1"));
    list.AddOrReplace(Phone(2, "B", "2"));
    APhoneRecord mine = Phone(7, "C", "3");
    EXPECT_EQ(list.SetAt(0, mine), 0);
    EXPECT_NE(list.GetAt(0), &mine);
    EXPECT_STREQ(list.GetAt(0)->m_typeName.GetText(), "C");
    EXPECT_EQ(list.SetAt(-1, mine), -1);
    EXPECT_EQ(list.GetCount(), 2);
    // The list took no reference to the caller's object, which can therefore change or go away
    // without affecting the list.
    EXPECT_EQ(mine.GetRefCount(), 1);
}

TEST(AFieldRecordList, AddOrReplaceDropsEmptyValues) {
    AFieldRecordList list;
    EXPECT_EQ(list.AddOrReplace(AFieldRecord(0, "Birthday", 0, "1 May")), 0);
    EXPECT_EQ(list.AddOrReplace(AFieldRecord(1, "Internet", 0, "x@example.org")), 1);
    EXPECT_EQ(list.AddOrReplace(AFieldRecord(0, "Birthday", 0, "")), -1);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.FindByName("internet"), 0);
    EXPECT_EQ(list.FindByType(1), 0);
    // Type -1 leaves the name to find the entry. Internet moved to index 0 when Birthday was
    // dropped, and its replacement brings its own flags.
    EXPECT_EQ(list.AddOrReplace(AFieldRecord(-1, "INTERNET", 3, "y")), 0);
    EXPECT_EQ(list.GetAt(0)->m_flags, 3);
    EXPECT_EQ(list.SetAt(1, AFieldRecord(-1, "Z", 0, "z")), 1);  // index = size appends
    EXPECT_EQ(list.GetCount(), 2);
}

}  // namespace
