// Opening: files that are not our tables, the configuration list, the session's facts and what
// the idle time lets go.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/engine/EngineFixture.h"
#include "tests/support/TamperTable.h"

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
        EXPECT_EQ(Context(kEcTableName), AsContext(p));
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
    EXPECT_EQ(Context(kEcDirName), AsContext((dir / "nowhere").string()));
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

TEST_F(EngineTest, TablesWhoseFilesCarryCodeOrBlankKeysAreRefusedAsDamaged) {
    // What another program may put into a file that is otherwise one of ours: each would run
    // its own SQL on the engine's reads and writes, or hide rows from a walk.
    const std::string columns = "rid, _blank, f1, f2, f3, f4, f5, f6, f7";
    struct Case {
        const char* what;
        std::string sql;
        const char* detail;
    };
    const Case cases[] = {
        // Counting the rows of this at opening would never end.
        {"endless view", "ALTER TABLE data RENAME TO kept; CREATE VIEW data(" + columns +
                             ") AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                             "SELECT n, 0, n, 'a', 'b', 0, n, NULL, NULL FROM r",
         "schema object: view"},
        {"a trigger of its own", "CREATE TRIGGER wipe AFTER INSERT ON data BEGIN DELETE FROM data; END",
         "schema object: trigger"},
        {"a trigger in the engine's name",
         "CREATE TABLE IF NOT EXISTS _ordergen(n INTEGER NOT NULL); "
         "CREATE TRIGGER _order_INSERT AFTER INSERT ON data BEGIN DELETE FROM data; END",
         "schema object: trigger"},
        {"a computed column", "ALTER TABLE data ADD COLUMN f9 AS (f2 || f3)", "computed column"},
        // Keys of the name index that may be NULL, and rows where they are.
        {"NULL in a key column",
         "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'f2 TEXT NOT NULL', 'f2 TEXT') "
         "WHERE name = 'data'; PRAGMA schema_version = 1000",
         "key field allows NULL"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = Path("FOREIGN" + std::to_string(++n) + ".DB");
        ASSERT_EQ(CreatePeople(db, p), kDbiOk);
        {
            Cur w(db, p);
            for (double id = 1; id <= 50; ++id) ASSERT_EQ(w.Insert(id, "Name"), kDbiOk);
        }
        DbiUseIdleTime();
        testsupport::TamperTable(p, c.sql);
        if (std::string(c.what) == "NULL in a key column") {
            testsupport::TamperTable(p, "UPDATE data SET f2 = NULL WHERE f1 % 12 = 0");
        }
        // A view never ends: a watchdog ends the test program instead of letting it hang.
        ::alarm(60);
        Cur open(db, p, "IndexName");
        ::alarm(0);
        EXPECT_EQ(open.open, kDbiStorageError);
        DbiErrorInfo info;
        DbiGetErrorInfo(false, &info);
        EXPECT_NE(std::string(info.codeText).find(c.detail), std::string::npos) << info.codeText;
        EXPECT_EQ(Context(kEcTableName), AsContext(p));
    }
    // The engine's own triggers (those of its position marks) are kept: a table that has them
    // opens.
    const std::string own = Path("OWN.DB");
    ASSERT_EQ(CreatePeople(db, own), kDbiOk);
    DbiUseIdleTime();
    testsupport::TamperTable(own, "CREATE TABLE _ordergen(n INTEGER NOT NULL); INSERT INTO _ordergen VALUES(0);"
                                  "CREATE TRIGGER _order_UPDATE AFTER UPDATE ON data BEGIN UPDATE _ordergen SET n = n + 1; END");
    Cur ok(db, own);
    EXPECT_EQ(ok.open, kDbiOk);
}

namespace {

// The resident kilobytes of this process's memory maps of `path` (/proc/self/smaps).
long MappedKilobytes(const std::string& path) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool ours = false;
    long kb = 0;
    while (std::getline(smaps, line)) {
        // A mapping's header: an address range first, the file's path last.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
            ours = line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
        } else if (ours && line.rfind("Rss:", 0) == 0) {
            kb += std::atol(line.c_str() + 4);
        }
    }
    return kb;
}

}  // namespace

// A long read through an open table leaves the pages of its file mapped into the program, as
// much as the file: the idle time lets the maps go, and the table reads on.
TEST_F(EngineTest, IdleTimeLetsTheMapsOfReadFilesGo) {
    const std::string p = People();
    Cur c(db, p);
    ASSERT_EQ(c.open, kDbiOk);
    DbiTranHandle tran = 0;
    ASSERT_EQ(DbiBeginTran(db, &tran), kDbiOk);
    const std::string padding(100, 'x');
    for (int i = 1; i <= 4000; ++i) ASSERT_EQ(c.Insert(i, "Name" + std::to_string(i), padding), kDbiOk);
    ASSERT_EQ(DbiEndTran(db, tran, kDbiTranCommit), kDbiOk);
    ASSERT_EQ(c.All().size(), 4000u);
    const long mapped = MappedKilobytes(p);
    EXPECT_GT(mapped, 256) << "the file was not read through a map";
    DbiUseIdleTime();
    EXPECT_LT(MappedKilobytes(p), mapped / 8);
    EXPECT_EQ(c.All().size(), 4000u);
}

// A table whose path is longer than the storage layer takes is refused as such, by its name,
// its length and the limit: made or copied there, nothing is left behind (not even the file
// the table would have been built in); moved there, it is not taken for missing. One as long
// as may be is made, copied and opened. The name is the whole path, as DbiGetErrorText gives it;
// the fixed room of DbiGetErrorContext marks where it cut it.
TEST_F(EngineTest, ATableDeeperThanTheStorageTakesIsRefusedByItsLengthAndNothingIsMade) {
    namespace fs = std::filesystem;
    // A path of `length` bytes under `base` (made there, folders of at most 60 letters).
    auto deepPath = [](const fs::path& base, size_t length) {
        std::string p = fs::weakly_canonical(base).string();
        EXPECT_LT(p.size() + 8, length);
        for (char letter = 'a'; length - p.size() > 61 + 7; ++letter) p += "/" + std::string(60, letter);
        p += "/" + std::string(length - p.size() - 4, 'z') + ".DB";
        fs::create_directories(fs::path(p).parent_path());
        EXPECT_EQ(p.size(), length);
        return p;
    };
    const std::string source = People();
    for (const char* how : {"made", "copied"}) {
        SCOPED_TRACE(how);
        const bool made = std::string(how) == "made";
        const fs::path base = dir / how;
        const std::string fits = deepPath(base / "fits", kDbiMaxNewTablePath);
        const std::string over = deepPath(base / "over", kDbiMaxNewTablePath + 1);
        auto make = [&](const std::string& p) {
            return made ? CreatePeople(db, p) : DbiCopyTable(db, false, source.c_str(), "PARADOX", p.c_str());
        };
        EXPECT_EQ(make(fits), kDbiOk);
        Cur opened(db, fits);
        EXPECT_EQ(opened.open, kDbiOk);
        EXPECT_EQ(make(over), kDbiPathTooLong);
        EXPECT_EQ(Context(kEcTableName), AsContext(over));
        EXPECT_EQ(Context(kEcTableName).substr(kDbiMaxMsg - 4), "\u2026");
        EXPECT_EQ(WholeText(kEcTableName), over);
        DbiErrorInfo info;
        DbiGetErrorInfo(false, &info);
        EXPECT_EQ(std::string(info.codeText), "the path has " + std::to_string(kDbiMaxNewTablePath + 1) +
                                                  " bytes, at most " + std::to_string(kDbiMaxNewTablePath) +
                                                  " are taken");
        EXPECT_TRUE(fs::is_empty(fs::path(over).parent_path())) << "nothing is left where it was to be made";
    }
    // Moved deeper than the storage layer opens: too long, not missing.
    const std::string moved = deepPath(dir / "moved", kDbiMaxTablePath + 1);
    fs::rename(source, moved);
    Cur far(db, moved);
    EXPECT_EQ(far.open, kDbiPathTooLong);
    EXPECT_EQ(Context(kEcTableName), AsContext(moved));
    EXPECT_EQ(WholeText(kEcTableName), moved);
    // A room too small for the whole takes what fits, and the length tells that more was there.
    char some[10];
    uint32_t length = 0;
    EXPECT_EQ(DbiGetErrorText(kEcTableName, some, sizeof some, &length), kDbiOk);
    EXPECT_EQ(length, moved.size());
    EXPECT_EQ(std::string(some), moved.substr(0, sizeof some - 1));
    const std::string back = deepPath(dir / "back", kDbiMaxTablePath);
    fs::rename(moved, back);
    Cur near(db, back);
    EXPECT_EQ(near.open, kDbiOk);
}
