// Row locks between cursors of one process.
#include <gtest/gtest.h>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;

TEST_F(EngineTest, RowLocksBetweenCursorsOfOneProcess) {
    std::string p = People();
    Cur a(db, p), b(db, p);
    for (double id : {1, 2}) ASSERT_EQ(a.Insert(id, "x"), kDbiOk);
    ASSERT_EQ(a.SeekId(1), kDbiOk);
    ASSERT_EQ(DbiGetNextRecord(a.h, kDbiWriteLock, a.b(), nullptr), kDbiOk);
    ASSERT_EQ(b.SeekId(1), kDbiOk);
    ASSERT_EQ(b.Next(), kDbiOk);  // reads take no locks
    EXPECT_EQ(DbiGetRecord(b.h, kDbiWriteLock, b.b(), nullptr), kDbiLockedByCursor);
    EXPECT_EQ(Context(kEcUserName), "alice");
    EXPECT_EQ(DbiModifyRecord(b.h, b.b(), false), kDbiLockedByCursor);
    EXPECT_EQ(DbiDeleteRecord(b.h, nullptr), kDbiLockedByCursor);
    // The holder itself may lock again; another row is free.
    EXPECT_EQ(DbiGetRecord(a.h, kDbiWriteLock, a.b(), nullptr), kDbiOk);
    ASSERT_EQ(b.Next(), kDbiOk);
    EXPECT_EQ(DbiGetRecord(b.h, kDbiWriteLock, b.b(), nullptr), kDbiOk);
    EXPECT_EQ(DbiRelRecordLock(b.h, false), kDbiOk);
    EXPECT_EQ(DbiRelRecordLock(b.h, false), kDbiNotLocked);
    // Modify with freeing the lock, then the other cursor gets it.
    ASSERT_EQ(b.Prior(), kDbiOk);
    ASSERT_EQ(DbiModifyRecord(a.h, a.b(), true), kDbiOk);
    EXPECT_EQ(DbiGetRecord(b.h, kDbiWriteLock, b.b(), nullptr), kDbiOk);
    // Closing a cursor releases its locks.
    DbiCloseCursor(&b.h);
    EXPECT_EQ(DbiGetRecord(a.h, kDbiWriteLock, a.b(), nullptr), kDbiOk);
}
