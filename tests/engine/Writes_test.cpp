// Row writes: auto-increment numbers, changes that move a row, read-only cursors, and
// transactions across tables.
#include <gtest/gtest.h>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;
using Ids = std::vector<double>;

TEST_F(EngineTest, AutoIncrementNeverGivesANumberTwice) {
    std::string p = People();
    Cur c(db, p);
    auto serial = [&] {
        int32_t s = 0;
        DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr);
        DbiGetField(c.h, kSerial, c.b(), &s, nullptr);
        return s;
    };
    ASSERT_EQ(c.Insert(1, "a"), kDbiOk);
    EXPECT_EQ(serial(), 1);
    ASSERT_EQ(c.Insert(2, "b"), kDbiOk);
    EXPECT_EQ(serial(), 2);
    ASSERT_EQ(DbiDeleteRecord(c.h, nullptr), kDbiOk);
    ASSERT_EQ(c.Insert(3, "c"), kDbiOk);
    EXPECT_EQ(serial(), 3);
}

TEST_F(EngineTest, ModifyMovesTheRowInItsIndexAndKeepsTheCursorOnIt) {
    std::string p = People();
    Cur w(db, p);
    for (auto [id, name] : {std::pair{1.0, "A"}, {2.0, "B"}, {3.0, "C"}}) ASSERT_EQ(w.Insert(id, name), kDbiOk);
    Cur c(db, p, "IndexName", 1);
    ASSERT_EQ(c.Next(), kDbiOk);  // A
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
    DbiPutField(c.h, kLast, c.b(), "D");
    ASSERT_EQ(DbiModifyRecord(c.h, c.b(), true), kDbiOk);
    uint32_t seq = 0;
    ASSERT_EQ(DbiGetSeqNo(c.h, &seq), kDbiOk);
    EXPECT_EQ(seq, 3u);
    EXPECT_EQ(c.Next(), kDbiEof);
    EXPECT_EQ(c.All(), (std::vector<double>{2, 3, 1}));
}

TEST_F(EngineTest, ReadOnlyCursorsRefuseWrites) {
    std::string p = People();
    Cur w(db, p);
    ASSERT_EQ(w.Insert(1, "x"), kDbiOk);
    Cur r(db, p, nullptr, 0, kDbiReadOnly);
    ASSERT_EQ(r.Next(), kDbiOk);
    EXPECT_EQ(r.Insert(2, "y"), kDbiTableReadOnly);
    EXPECT_EQ(DbiGetRecord(r.h, kDbiWriteLock, r.b(), nullptr), kDbiTableReadOnly);
    EXPECT_EQ(DbiModifyRecord(r.h, r.b(), false), kDbiTableReadOnly);
    EXPECT_EQ(DbiDeleteRecord(r.h, nullptr), kDbiTableReadOnly);
    EXPECT_EQ(DbiOpenBlob(r.h, r.b(), kNotes, kDbiReadWrite), kDbiTableReadOnly);
    EXPECT_EQ(w.Count(), 1u);
}

TEST_F(EngineTest, TransactionsSpanTablesAllOrNothing) {
    std::string p = People();
    std::string q = Path("OTHER.DB");
    ASSERT_EQ(CreatePeople(db, q), kDbiOk);
    Cur a(db, p), b(db, q);
    DbiTranHandle t = 0;
    ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
    EXPECT_EQ(DbiBeginTran(db, &t), kDbiTransactionActive);
    ASSERT_EQ(a.Insert(1, "x"), kDbiOk);
    ASSERT_EQ(b.Insert(1, "y"), kDbiOk);
    EXPECT_EQ(a.Count(), 1u);  // the writer sees its own rows
    ASSERT_EQ(DbiEndTran(db, t, kDbiTranAbort), kDbiOk);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(b.Count(), 0u);
    EXPECT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiNoTransaction);

    ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
    ASSERT_EQ(a.Insert(2, "x"), kDbiOk);
    ASSERT_EQ(b.Insert(2, "y"), kDbiOk);
    EXPECT_EQ(b.Insert(2, "dup"), kDbiKeyViolation);  // a failed write leaves the rest
    ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    EXPECT_EQ(Cur(other, p).All(), (Ids{2}));
    EXPECT_EQ(Cur(other, q).All(), (Ids{2}));
    DbiCloseDatabase(&other);
}
