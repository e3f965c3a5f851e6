// The number of rows a table keeps is trusted at open, without counting the rows, only where
// the file is as its last clean close left it; any change since (by another program too, or
// while the table was open) has the rows counted as before.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/engine/EngineFixture.h"
#include "tests/engine/RowCountWatch.h"
#include "tests/support/TamperTable.h"

using namespace enginetest;

namespace {

class CleanCloseTest : public EngineTest {
protected:
    // A handle opened now runs on a connection the watch sees.
    void Reopen() {
        ASSERT_EQ(DbiCloseDatabase(&db), kDbiOk);
        ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db), kDbiOk);
    }
    // Opens the table, answers whether the rows were counted and how many the engine says.
    std::pair<bool, uint32_t> OpenCounting(const std::string& p) {
        watch.Reset();
        Cur c(db, p);
        EXPECT_EQ(c.open, kDbiOk);
        const bool counted = watch.Counted() > 0;
        const uint32_t n = c.Count();
        return {counted, n};
    }
    RowCountWatch watch;
};

TEST_F(CleanCloseTest, CleanlyClosedFileIsNotCountedAndAnyChangeSinceIs) {
    std::string sound = People();
    {
        Cur w(db, sound);
        for (double id : {1.0, 2.0, 3.0}) ASSERT_EQ(w.Insert(id, "N" + std::to_string(int(id))), kDbiOk);
    }
    // The handle lets the idle table go: its clean close is recorded.
    DbiUseIdleTime();
    Reopen();
    struct Case {
        const char* what;
        const char* sql;  // another program's write after the clean close; none: untouched
        uint32_t rows;
    };
    const Case cases[] = {
        {"closed cleanly, untouched", nullptr, 3},
        {"a row deleted", "DELETE FROM data WHERE rid = (SELECT min(rid) FROM data)", 2},
        {"a row added", "INSERT INTO data(_blank, f1, f2, f3, f4, f5, f7) SELECT _blank, 9, f2, f3, f4, f5, f7 FROM data "
                        "LIMIT 1",
         4},
        {"stored count falsified", "UPDATE _count SET n = 1000", 3},
        {"stored count and record falsified alike", "UPDATE _count SET n = 7; UPDATE _meta SET value = "
                                                    "substr(value, 1, instr(value, ' ')) || '7' WHERE key = 'cleanclose'",
         3},
        {"no record (a file closed before it was kept)", "DELETE FROM _meta WHERE key = 'cleanclose'", 3},
        {"record not a number", "UPDATE _meta SET value = 'x 3' WHERE key = 'cleanclose'", 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = Path("CLEAN" + std::to_string(++n) + ".DB");
        std::filesystem::copy_file(sound, p);
        if (c.sql) testsupport::TamperTable(p, c.sql);
        auto [counted, rows] = OpenCounting(p);
        EXPECT_EQ(counted, c.sql != nullptr);
        EXPECT_EQ(rows, c.rows);
        // Counted once, the file is closed cleanly again and trusted from then on.
        DbiUseIdleTime();
        auto [again, rowsAgain] = OpenCounting(p);
        EXPECT_FALSE(again);
        EXPECT_EQ(rowsAgain, c.rows);
    }
}

TEST_F(CleanCloseTest, OwnWritesAreRecordedAtCloseAndOthersWritesWhileOpenAreNot) {
    std::string p = People();
    DbiUseIdleTime();
    Reopen();
    {
        Cur w(db, p);
        for (double id : {1.0, 2.0, 3.0, 4.0}) ASSERT_EQ(w.Insert(id, "N"), kDbiOk);
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        ASSERT_EQ(w.Insert(5.0, "N"), kDbiOk);
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranAbort), kDbiOk);
    }
    DbiUseIdleTime();
    auto [counted, rows] = OpenCounting(p);
    EXPECT_FALSE(counted);
    EXPECT_EQ(rows, 4u);
    DbiUseIdleTime();
    // Another program writes while the table is open here: the close here cannot vouch for
    // the number the file keeps, so the next open counts.
    {
        Cur c(db, p);
        ASSERT_EQ(c.open, kDbiOk);
        EXPECT_EQ(c.Count(), 4u);
        testsupport::TamperTable(p, "DELETE FROM data WHERE rid = (SELECT max(rid) FROM data)");
    }
    DbiUseIdleTime();
    auto [afterOther, rowsAfterOther] = OpenCounting(p);
    EXPECT_TRUE(afterOther);
    EXPECT_EQ(rowsAfterOther, 3u);
}

// A kept number damaged without a commit (the change counter as the clean close left it) is
// trusted by an open, but the Integrity Test's check of the file counts the rows and mends it.
TEST_F(CleanCloseTest, TableCheckCountsTheRowsAndMendsTheKeptNumber) {
    std::string p = People();
    {
        Cur w(db, p);
        for (double id : {1.0, 2.0, 3.0}) ASSERT_EQ(w.Insert(id, "N"), kDbiOk);
    }
    DbiUseIdleTime();
    unsigned char counter[4] = {};
    {
        FILE* f = std::fopen(p.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, 24, SEEK_SET), 0);
        ASSERT_EQ(std::fread(counter, 1, 4, f), 4u);
        std::fclose(f);
    }
    testsupport::TamperTable(p, "UPDATE _count SET n = 50; UPDATE _meta SET value = substr(value, 1, instr(value, ' ')) "
                                "|| '50' WHERE key = 'cleanclose'");
    for (long at : {24L, 92L}) {
        FILE* f = std::fopen(p.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(counter, 1, 4, f), 4u);
        std::fclose(f);
    }
    Reopen();
    EXPECT_FALSE(OpenCounting(p).first);
    DbiUseIdleTime();
    ASSERT_EQ(DbiCheckTable(db, p.c_str()), kDbiOk);
    auto [counted, rows] = OpenCounting(p);
    EXPECT_TRUE(counted);
    EXPECT_EQ(rows, 3u);
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open_v2(p.c_str(), &s, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s, "SELECT n FROM _count", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), 3);
    sqlite3_finalize(st);
    sqlite3_close(s);
}

}  // namespace
