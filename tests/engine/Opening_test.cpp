// Opening: files that are not our tables, the configuration list and the session's facts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;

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
    // Refusals take no place of the connection for good: many later, tables still open, and
    // more of them at once than the connection takes.
    for (int round = 0; round < 12; ++round) {
        Cur again(db, round % 2 ? text : foreign);
        ASSERT_EQ(again.open, kDbiNotOurTable) << round;
    }
    std::vector<std::unique_ptr<Cur>> open;
    for (int n = 0; n < 14; ++n) {
        std::string table = Path("T" + std::to_string(n) + ".DB");
        ASSERT_EQ(enginetest::CreatePeople(db, table), kDbiOk) << n;
        open.push_back(std::make_unique<Cur>(db, table));
        ASSERT_EQ(open.back()->open, kDbiOk) << n;
    }
    open.clear();
    for (int n = 0; n < 14; ++n) {
        Cur again(db, Path("T" + std::to_string(n) + ".DB"));
        ASSERT_EQ(again.open, kDbiOk) << n;
    }
    Cur missing(db, Path("MISSING.DB"));
    EXPECT_EQ(missing.open, kDbiNoSuchTable);
    EXPECT_FALSE(std::filesystem::exists(Path("MISSING.DB")));  // nothing made by the attempt

    // Ours carry the mark in the SQLite header for the desktop's file-type rules.
    std::string p = People();
    std::string head = testsupport::ReadFile(p).substr(68, 4);
    EXPECT_EQ(head, "OTVN");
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
