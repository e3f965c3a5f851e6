// The List window's text cache: first in, first out by insertion, whatever is looked up.
#include <gtest/gtest.h>

#include "phonebook/AListCache.h"

namespace {

// Adds records that differ only in their id and reads the ids back from index 0, the oldest entry,
// upward. The cache and its limit are global, so entries are cleared before and after each test
// and the limit goes back to 500; otherwise a small limit set here would reach later tests.
class ListCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ClearListCache(); }
    void TearDown() override {
        ClearListCache();
        theListCacheSize = 500;
    }
    static void Add(double id) { AddCachedRecord(ACachedRecord(id, "a", "b", "c")); }
    static std::vector<double> Ids() {
        std::vector<double> out;
        for (int i = 0; i < theListCache.GetSize(); ++i) out.push_back(GetCachedRecord(i)->m_id);
        return out;
    }
};

TEST_F(ListCacheTest, OldestEntryGoesFirstAndHitsDoNotMoveEntries) {
    theListCacheSize = 3;
    Add(1);
    Add(2);
    Add(3);
    EXPECT_EQ(FindCachedRecord(1), 0);  // a hit: 1 stays the oldest
    Add(4);
    EXPECT_EQ(Ids(), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(FindCachedRecord(1), -1);
    const ACachedRecord* entry = GetCachedRecord(FindCachedRecord(4));
    EXPECT_STREQ(entry->m_text3.GetText(), "c");
}

TEST_F(ListCacheTest, DroppedRecordComesBackAsNewestEntry) {
    theListCacheSize = 3;
    Add(1);
    Add(2);
    Add(3);
    // Taking 1 out leaves 2 and 3, and adding it again gives 2, 3, 1. That is the limit of 3, so
    // adding 5 pushes out 2, not 1.
    RemoveCachedRecord(1);
    Add(1);
    Add(5);
    EXPECT_EQ(Ids(), (std::vector<double>{3, 1, 5}));
}

TEST_F(ListCacheTest, SizeZeroKeepsTheCacheEmptyAndLoweringShrinksOnePerAddition) {
    theListCacheSize = 0;
    Add(1);
    EXPECT_EQ(theListCache.GetSize(), 0);
    theListCacheSize = 5;
    for (int i = 1; i <= 5; ++i) Add(i);
    theListCacheSize = 2;
    // Adding 6 to five entries drops 1, so the count stays 5 although the limit is now 2.
    Add(6);
    EXPECT_EQ(theListCache.GetSize(), 5);  // one out per addition
    ClearListCache();
    EXPECT_EQ(theListCache.GetSize(), 0);
}

TEST(CachedRecordTest, ComparesByIdAndCopiesTexts) {
    ACachedRecord a(1.0, "x", "y", "z"), b(2.0), c(1.0);
    EXPECT_EQ(a.Compare(&b), -1);
    EXPECT_EQ(b.Compare(&a), 1);
    EXPECT_TRUE(a.IsEqual(&c));
    MObject* copy = a.Copy();
    EXPECT_STREQ(static_cast<ACachedRecord*>(copy)->m_text2.GetText(), "y");
    copy->Release();
}

}  // namespace
