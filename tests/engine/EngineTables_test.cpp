// Whole tables (create, indexes, copy, delete, pack, foreign files), locks between cursors,
// transactions, the configuration list and the error report of the engine.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;
using Ids = std::vector<double>;

TEST_F(EngineTest, FilesThatAreNotOurTablesAreRefused) {
    std::string text = Path("NOTES.DB");
    testsupport::WriteFile(text, "just some text, long enough to look like something\n");
    std::string foreign = Path("FOREIGN.DB");
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &s), SQLITE_OK);
    sqlite3_exec(s, "CREATE TABLE data(x); INSERT INTO data VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(s);
    for (const std::string& p : {text, foreign}) {
        SCOPED_TRACE(p);
        Cur c(db, p);
        EXPECT_EQ(c.open, kDbiNotOurTable);
        EXPECT_EQ(Context(kEcTableName), p);
        EXPECT_EQ(DbiDeleteTable(db, p.c_str(), "PARADOX"), kDbiNotOurTable);
    }
    Cur missing(db, Path("MISSING.DB"));
    EXPECT_EQ(missing.open, kDbiNoSuchTable);
    EXPECT_FALSE(std::filesystem::exists(Path("MISSING.DB")));  // nothing made by the attempt

    // Ours carry the mark in the SQLite header for the desktop's file-type rules.
    std::string p = People();
    std::string head = testsupport::ReadFile(p).substr(68, 4);
    EXPECT_EQ(head, "OTVN");
}

TEST_F(EngineTest, MissingIndexAnswersUntilBuiltAndBuildingIsIdempotent) {
    std::string p = Path("PEOPLE.DB");
    ASSERT_EQ(CreatePeople(db, p, false), kDbiOk);
    {
        Cur w(db, p);
        for (auto [id, name] : {std::pair{1.0, "b"}, {2.0, "A"}}) ASSERT_EQ(w.Insert(id, name), kDbiOk);
    }
    Cur before(db, p, "IndexName", 1);
    EXPECT_EQ(before.open, kDbiIndexMissing);
    EXPECT_EQ(Context(kEcIndexName), "IndexName");
    Cur c(db, p);
    EXPECT_EQ(DbiSwitchToIndex(&c.h, "IndexName", nullptr, 1, false), kDbiIndexMissing);

    DbiIndexDesc ix = NameIndex();
    ASSERT_EQ(DbiAddIndex(db, nullptr, p.c_str(), "PARADOX", &ix, nullptr), kDbiOk);
    ASSERT_EQ(DbiAddIndex(db, nullptr, p.c_str(), "PARADOX", &ix, nullptr), kDbiOk);
    ASSERT_EQ(DbiSwitchToIndex(&c.h, "IndexName", nullptr, 1, false), kDbiOk);
    EXPECT_EQ(c.All(), (Ids{2, 1}));
    ASSERT_EQ(DbiSwitchToIndex(&c.h, nullptr, nullptr, 0, false), kDbiOk);
    EXPECT_EQ(c.All(), (Ids{1, 2}));
    // The same number with other keys replaces the index.
    DbiIndexDesc byFirst = SecondaryIndex("IndexName", 1, {kFirst, kId});
    ASSERT_EQ(DbiAddIndex(db, c.h, nullptr, "PARADOX", &byFirst, nullptr), kDbiOk);
    Cur again(db, p, "IndexName", 1);
    ASSERT_EQ(again.open, kDbiOk);
    EXPECT_EQ(again.All(), (Ids{1, 2}));
    // A unique index over duplicates is a key violation and leaves nothing behind.
    DbiIndexDesc uniq = SecondaryIndex("IndexCount", 2, {kCount});
    uniq.unique = true;
    EXPECT_EQ(DbiAddIndex(db, nullptr, p.c_str(), "PARADOX", &uniq, nullptr), kDbiKeyViolation);
    Cur none(db, p, "IndexCount", 2);
    EXPECT_EQ(none.open, kDbiIndexMissing);
}

TEST_F(EngineTest, TablesWithoutAnIndexKeepInsertOrder) {
    std::string p = Path("HEADER.DB");
    auto fields = PeopleFields();
    DbiTableDesc d;
    std::strcpy(d.tableName, p.c_str());
    d.fieldCount = uint16_t(fields.size());
    d.fields = fields.data();
    ASSERT_EQ(DbiCreateTable(db, false, &d), kDbiOk);
    EXPECT_EQ(DbiCreateTable(db, false, &d), kDbiFileExists);
    Cur c(db, p);
    ASSERT_EQ(c.open, kDbiOk);
    for (double id : {3, 1, 2}) ASSERT_EQ(c.Insert(id, "x"), kDbiOk);
    EXPECT_EQ(c.All(), (Ids{3, 1, 2}));
    EXPECT_EQ(c.SeekId(1), kDbiIndexMissing);
}

TEST_F(EngineTest, CreateOverwritesCopyNeverDoesDeleteRemoves) {
    std::string p = People();
    {
        Cur c(db, p);
        for (double id : {1, 2}) ASSERT_EQ(c.Insert(id, "x"), kDbiOk);
    }
    std::string copy = Path("COPY.DB");
    ASSERT_EQ(DbiCopyTable(db, false, p.c_str(), "PARADOX", copy.c_str()), kDbiOk);
    EXPECT_EQ(DbiCopyTable(db, false, p.c_str(), "PARADOX", copy.c_str()), kDbiFileExists);
    {
        Cur c(db, copy, "IndexName", 1);  // indexes travel with the copy
        ASSERT_EQ(c.open, kDbiOk);
        EXPECT_EQ(c.Count(), 2u);
        // A table in use by this program's cursor cannot be deleted or replaced.
        EXPECT_EQ(DbiDeleteTable(db, copy.c_str(), "PARADOX"), kDbiTableInUse);
        EXPECT_EQ(CreatePeople(db, copy), kDbiTableInUse);
    }
    ASSERT_EQ(CreatePeople(db, p), kDbiOk);  // overwrite: empty again
    EXPECT_EQ(Cur(db, p).Count(), 0u);
    ASSERT_EQ(DbiDeleteTable(db, copy.c_str(), "PARADOX"), kDbiOk);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(DbiDeleteTable(db, copy.c_str(), "PARADOX"), kDbiNoSuchTable);
    // Paths may use either separator.
    std::string back = dir.str() + "\\BACK.DB";
    ASSERT_EQ(DbiCopyTable(db, false, p.c_str(), "PARADOX", back.c_str()), kDbiOk);
    EXPECT_TRUE(std::filesystem::exists(Path("BACK.DB")));
}

TEST_F(EngineTest, PackKeepsRowsAndIndexes) {
    std::string p = People();
    {
        Cur c(db, p);
        for (int i = 1; i <= 50; ++i) ASSERT_EQ(c.Insert(i, "n" + std::to_string(i % 7)), kDbiOk);
        DbiSetToBegin(c.h);
        for (int i = 0; i < 25; ++i) {
            ASSERT_EQ(c.Next(), kDbiOk);
            ASSERT_EQ(DbiDeleteRecord(c.h, nullptr), kDbiOk);
        }
    }
    DbiTableDesc d;
    std::strcpy(d.tableName, p.c_str());
    d.pack = true;
    ASSERT_EQ(DbiDoRestructure(db, 1, &d, nullptr, nullptr, nullptr, false), kDbiOk);
    Cur c(db, p, "IndexName", 1);
    EXPECT_EQ(c.Count(), 25u);
    EXPECT_EQ(Cur(db, p).All().front(), 26);
}

// Tables keep their number of rows, in the same commit as the rows: single writes, failed
// writes, transactions committed and taken back, as another handle sees them. A table made
// before they did is counted row by row, also when the change reaches a handle that has it
// open already.
TEST_F(EngineTest, RowCountsOfTablesWithAndWithoutTheKeptCount) {
    std::string p = People();
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    Cur c(db, p, "IndexName", 1);
    Cur seen(other, p);
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(c.Insert(i, "n" + std::to_string(i)), kDbiOk);
    EXPECT_EQ(c.Insert(5, "again"), kDbiKeyViolation);
    EXPECT_EQ(seen.Count(), 5u);
    DbiTranHandle t = 0;
    for (DbiTranEnd end : {kDbiTranAbort, kDbiTranCommit}) {
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        ASSERT_EQ(c.Insert(10, "t1"), kDbiOk);
        ASSERT_EQ(c.Insert(11, "t2"), kDbiOk);
        ASSERT_EQ(DbiSetToSeqNo(c.h, 1), kDbiOk);
        ASSERT_EQ(DbiDeleteRecord(c.h, nullptr), kDbiOk);
        EXPECT_EQ(c.Insert(11, "dup"), kDbiKeyViolation);
        EXPECT_EQ(c.Count(), 6u);  // the writer sees its own rows
        ASSERT_EQ(DbiEndTran(db, t, end), kDbiOk);
        EXPECT_EQ(c.Count(), end == kDbiTranCommit ? 6u : 5u);
        EXPECT_EQ(seen.Count(), end == kDbiTranCommit ? 6u : 5u);
    }
    EXPECT_EQ(Cur(other, p).All(), (Ids{2, 3, 4, 5, 10, 11}));
    EXPECT_EQ(DbiCloseDatabase(&other), kDbiOk);

    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &s), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(s, "DROP TABLE _count", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(s);
    EXPECT_EQ(c.Count(), 6u);
    ASSERT_EQ(c.Insert(6, "n0"), kDbiOk);
    EXPECT_EQ(c.Count(), 7u);
    ASSERT_EQ(DbiSetToSeqNo(c.h, 7), kDbiOk);
    ASSERT_EQ(DbiDeleteRecord(c.h, nullptr), kDbiOk);
    EXPECT_EQ(c.Count(), 6u);
    EXPECT_EQ(Cur(db, p).All(), (Ids{2, 3, 4, 5, 6, 10}));
}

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

TEST_F(EngineTest, ConfigurationListNamesValuesAndSubnodes) {
    DbiCurHandle list = nullptr;
    ASSERT_EQ(DbiOpenCfgInfoList(nullptr, kDbiReadOnly, kDbiCfgPersistent, "\\DRIVERS\\PARADOX\\INIT", &list), kDbiOk);
    std::vector<std::pair<std::string, std::string>> rows;
    DbiCfgDesc row;
    while (DbiGetNextRecord(list, kDbiNoLock, &row, nullptr) == kDbiOk) {
        EXPECT_FALSE(row.hasSubnodes);
        rows.emplace_back(row.nodeName, row.value);
    }
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "NET DIR");
    EXPECT_EQ(rows[0].second, (dir / "net").string());
    EXPECT_EQ(DbiCloseCursor(&list), kDbiOk);

    ASSERT_EQ(DbiOpenCfgInfoList(nullptr, kDbiReadOnly, kDbiCfgPersistent, "\\DRIVERS\\PARADOX", &list), kDbiOk);
    std::vector<std::string> subnodes;
    while (DbiGetNextRecord(list, kDbiNoLock, &row, nullptr) == kDbiOk) {
        EXPECT_TRUE(row.hasSubnodes);
        subnodes.push_back(row.nodeName);
    }
    EXPECT_EQ(subnodes, (std::vector<std::string>{"INIT", "TABLE CREATE"}));
    DbiCloseCursor(&list);
}

TEST_F(EngineTest, SessionFacts) {
    char name[kDbiMaxUserName];
    ASSERT_EQ(DbiGetNetUserName(name), kDbiOk);
    EXPECT_STRNE(name, "");
    EXPECT_STRNE(name, "alice");  // the account, not the lock name given at the start
    EXPECT_EQ(DbiSetPrivateDir((dir / "nowhere").string().c_str()), kDbiDirNotFound);
    EXPECT_EQ(Context(kEcDirName), (dir / "nowhere").string());
    EXPECT_EQ(DbiUseIdleTime(), kDbiOk);

    // Error texts: the engine's message per result, the last failure's code.
    char msg[kDbiMaxMsg];
    ASSERT_EQ(DbiGetErrorString(kDbiLockedByUser, msg), kDbiOk);
    EXPECT_STREQ(msg, "Record locked by another user.");
    ASSERT_EQ(DbiGetErrorString(0x1234, msg), kDbiOk);
    EXPECT_STREQ(msg, "");
    DbiErrorInfo info;
    ASSERT_EQ(DbiGetErrorInfo(true, &info), kDbiOk);
    EXPECT_EQ(info.errorCode, kDbiDirNotFound);

    // Character conversion copies, also in place, never splitting a character.
    char text[16] = "Ünïcode";
    ASSERT_EQ(DbiNativeToAnsi(nullptr, text, text, 0, nullptr), kDbiOk);
    EXPECT_STREQ(text, "Ünïcode");
    char cut[16];
    ASSERT_EQ(DbiAnsiToNative(nullptr, cut, "Ünï", 3, nullptr), kDbiOk);
    EXPECT_STREQ(cut, "Ün");

    // After the stop nothing works until the next start.
    ASSERT_EQ(DbiExit(), kDbiOk);
    DbiDbHandle h = nullptr;
    EXPECT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &h), kDbiNotInitialized);
    EXPECT_EQ(DbiCloseDatabase(&db), kDbiNotInitialized);
}
