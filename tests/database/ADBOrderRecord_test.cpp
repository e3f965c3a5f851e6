/*
 * Checks how records compare by keys and id, and how the order and key lists locate entries by id.
 * The order list keeps its own reference-counted copies, so the tests watch counts and addresses
 * as well as positions.
 */
#include "database/ADBOrderRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(ADBOrderRecord, KeysDecideBeforeTheId) {
    ADBOrderRecord a(3, 7, 12.0), b(3, 5, 99.0), c(3, 7, 13.0);
    // First keys tie at 3, then 7 > 5 decides, although id 12 is below 99.
    EXPECT_EQ(a.Compare(&b), 1);
    EXPECT_EQ(b.Compare(&a), -1);
    EXPECT_EQ(a.Compare(&c), -1);
    // With -1 as first key the differing keys are ignored, and the equal ids give 0.
    ADBOrderRecord noKeys(-1, 0, 12.0), other(5, 9, 12.0);
    EXPECT_EQ(noKeys.Compare(&other), 0);
    EXPECT_TRUE(noKeys.IsEqual(&other));
    ADBKeyRecord key(12.0);
    EXPECT_FALSE(noKeys.IsEqual(&key));  // another class is never equal
}

TEST(ADBOrderList, AddOrReplaceReplacesInPlaceAndReleasesTheOld) {
    ADBOrderList list;
    list.Add(ADBOrderRecord(0, 1, 10.0));
    list.Add(ADBOrderRecord(0, 2, 20.0));
    ADBOrderRecord* old = list.GetAt(1);
    // Without this extra reference, the replace below would free the record before its count is
    // read.
    old->AddRef();  // keep it alive to watch its count
    EXPECT_EQ(old->GetRefCount(), 2);
    // Id 20 matches index 1 even though the second key differs.
    EXPECT_EQ(list.AddOrReplace(ADBOrderRecord(0, 7, 20.0)), 1);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(old->GetRefCount(), 1);
    EXPECT_EQ(list.GetAt(1)->m_key2, 7);
    old->Release();
    EXPECT_EQ(list.AddOrReplace(ADBOrderRecord(0, 3, 30.0)), 2);
    EXPECT_EQ(list.FindId(30.0), 2);
    EXPECT_EQ(list.FindId(99.0), -1);
}

TEST(ADBOrderList, StoresCopiesAndSortedListsFollowTheKeys) {
    ADBOrderRecord mine(0, 5, 1.0);
    {
        ADBOrderList list(true, true);
        list.Add(mine);
        list.Add(ADBOrderRecord(0, 2, 2.0));
        list.Add(ADBOrderRecord(0, 9, 3.0));
        EXPECT_NE(list.GetAt(1), &mine);
        // Second keys 2, 5, 9 set the order, not insertion or id.
        EXPECT_EQ(list.GetAt(0)->m_id, 2.0);
        EXPECT_EQ(list.GetAt(1)->m_id, 1.0);
        EXPECT_EQ(list.GetAt(2)->m_id, 3.0);
    }
    EXPECT_EQ(mine.GetRefCount(), 1);
}

TEST(ADBKeyList, AddKeepsEachIdOnce) {
    ADBKeyList list;
    EXPECT_EQ(list.Add(ADBKeyRecord(4.0)), 0);
    EXPECT_EQ(list.Add(ADBKeyRecord(8.0)), 1);
    // A repeated id returns its existing index, 0.
    EXPECT_EQ(list.Add(ADBKeyRecord(4.0)), 0);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.FindId(8.0), 1);
    ADBKeyRecord a(1.0), b(2.0);
    EXPECT_EQ(a.Compare(&b), -1);
    MObjectHandle copy(b.Copy());
    EXPECT_NE(copy.Get(), &b);
    EXPECT_TRUE(b.IsEqual(copy.Get()));
}

}  // namespace
