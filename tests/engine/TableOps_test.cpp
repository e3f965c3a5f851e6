// Whole tables: create, indexes, copy, delete, pack and row counts; a disk without room.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;
using Ids = std::vector<double>;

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
    {
        Cur c(db, p, "IndexName", 1);
        EXPECT_EQ(c.Count(), 25u);
        EXPECT_EQ(Cur(db, p).All().front(), 26);
    }
    // Packed again while the table and others in use take every place of the handle's
    // connection (ten files, as a phone database's tables do): compacting needs no place there.
    std::vector<std::unique_ptr<Cur>> others;
    for (int n = 0; n < 9; ++n) {
        std::string table = Path("T" + std::to_string(n) + ".DB");
        ASSERT_EQ(enginetest::CreatePeople(db, table), kDbiOk) << n;
        others.push_back(std::make_unique<Cur>(db, table));
        ASSERT_EQ(others.back()->open, kDbiOk) << n;
    }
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

TEST_F(EngineTest, FilesTheEngineMakesAreTheAccountsAloneOrItsGroupsInAGroupsDirectory) {
    const mode_t oldMask = ::umask(022);
    struct Case {
        const char* what;
        mode_t dirMode;
        mode_t want;
    };
    for (const Case& c : {Case{"plain directory", 0755, 0600}, Case{"directory set up for a group", 02770, 0660}}) {
        SCOPED_TRACE(c.what);
        const std::string folder = Path(c.dirMode & S_ISGID ? "group" : "plain");
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.dirMode), 0);
        auto mode = [](const std::string& file) {
            struct stat st = {};
            EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
            return st.st_mode & 07777;
        };
        const std::string table = folder + "/PEOPLE.DB";
        ASSERT_EQ(CreatePeople(db, table), kDbiOk);
        EXPECT_EQ(mode(table), c.want);
        ASSERT_EQ(DbiCopyTable(db, true, table.c_str(), "PARADOX", (folder + "/COPY.DB").c_str()), kDbiOk);
        EXPECT_EQ(mode(folder + "/COPY.DB"), c.want);
        // A handle's scratch file moves beside the tables it uses; a write's journal takes the
        // table's mode.
        DbiDbHandle other = nullptr;
        ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
        {
            Cur w(other, table);
            ASSERT_EQ(w.open, kDbiOk);
            DbiTranHandle tx = 0;
            ASSERT_EQ(DbiBeginTran(other, &tx), kDbiOk);
            ASSERT_EQ(w.Insert(1, "Smith"), kDbiOk);
            EXPECT_EQ(mode(table + "-journal"), c.want);
            ASSERT_EQ(DbiEndTran(other, tx, kDbiTranCommit), kDbiOk);
            int scratch = 0;
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                if (e.path().filename().string().rfind("idapi-", 0) != 0) continue;
                ++scratch;
                EXPECT_EQ(mode(e.path().string()), c.want) << e.path();
            }
            EXPECT_GE(scratch, 1);
        }
        DbiCloseDatabase(&other);
    }
    ::umask(oldMask);
}

TEST_F(EngineTest, WhatACrashedProcessLeftBesideATableGoesAtTheTablesNextOpening) {
    // The table lies where this handle keeps its scratch file already: opening it makes none.
    const std::string p = People();
    {
        Cur w(db, p);
        ASSERT_EQ(w.Insert(1, "Smith"), kDbiOk);
    }
    DbiUseIdleTime();
    // A process that died: its scratch file (with a journal) and the empty journal it left on
    // the table as it began a write.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string scratch = Path("idapi-" + std::to_string(child) + "-1.tmp");
    for (const std::string& f : {scratch, scratch + "-journal", p + "-journal"}) testsupport::WriteFile(f, "");
    Cur again(db, p);
    ASSERT_EQ(again.open, kDbiOk);
    EXPECT_FALSE(std::filesystem::exists(p + "-journal"));
    EXPECT_FALSE(std::filesystem::exists(scratch));
    EXPECT_FALSE(std::filesystem::exists(scratch + "-journal"));
    ASSERT_EQ(again.Next(), kDbiOk);
    EXPECT_EQ(again.Text(kLast), "Smith");

    // A writer at work keeps its journal (here one of this process, with the table's write
    // lock): the table opened meanwhile on another handle leaves it alone.
    DbiDbHandle writer = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &writer), kDbiOk);
    {
        Cur w(writer, p);
        DbiTranHandle tx = 0;
        ASSERT_EQ(DbiBeginTran(writer, &tx), kDbiOk);
        ASSERT_EQ(w.Insert(2, "Jones"), kDbiOk);
        ASSERT_TRUE(std::filesystem::exists(p + "-journal"));
        std::filesystem::resize_file(p + "-journal", 0);  // as at the moment a writer makes it
        DbiDbHandle reader = nullptr;
        ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &reader), kDbiOk);
        {
            Cur r(reader, p);
            EXPECT_EQ(r.open, kDbiOk);
            EXPECT_TRUE(std::filesystem::exists(p + "-journal"));
        }
        DbiCloseDatabase(&reader);
        ASSERT_EQ(DbiEndTran(writer, tx, kDbiTranAbort), kDbiOk);
    }
    DbiCloseDatabase(&writer);
}

// One table file under two names (renamed since this handle used it, or another link to it) is
// used under one name at a time: a transaction begun on it under its new name takes the file at
// once, not waiting for the lock its old name would hold for the same transaction; while the
// file is in use under one name, an open under the other is refused at once and names it.
TEST_F(EngineTest, ATableFileIsUsedUnderOneOfItsNamesAtATime) {
    struct Case {
        const char* what;
        bool linked;  // both names stay; else the file is renamed
    };
    for (const Case& c : {Case{"RENAMED", false}, Case{"LINKED", true}}) {
        SCOPED_TRACE(c.what);
        const std::string first = Path(std::string(c.what) + "1.DB"), second = Path(std::string(c.what) + "2.DB");
        ASSERT_EQ(CreatePeople(db, first), kDbiOk);
        {
            Cur w(db, first);
            ASSERT_EQ(w.Insert(1, "Smith"), kDbiOk);
            if (c.linked) {
                ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
                Cur other(db, second);
                EXPECT_EQ(other.open, kDbiTableInUse);
                EXPECT_EQ(Context(kEcFileName), AsContext(first));
            }
        }
        if (!c.linked) {
            ASSERT_EQ(std::rename(first.c_str(), second.c_str()), 0);
        }
        {
            Cur w(db, second);
            ASSERT_EQ(w.open, kDbiOk);
            DbiTranHandle tx = 0;
            ASSERT_EQ(DbiBeginTran(db, &tx), kDbiOk);
            ASSERT_EQ(w.Insert(2, "Jones"), kDbiOk);
            if (c.linked) {
                Cur other(db, first);
                EXPECT_EQ(other.open, kDbiTableInUse);
                EXPECT_EQ(Context(kEcFileName), AsContext(second));
            }
            ASSERT_EQ(DbiEndTran(db, tx, kDbiTranCommit), kDbiOk);
        }
        // The commit is in the file, for another handle as for this one.
        DbiDbHandle other = nullptr;
        ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
        EXPECT_EQ(Cur(other, second).All(), (Ids{1, 2}));
        DbiCloseDatabase(&other);
        EXPECT_EQ(Cur(db, second).All(), (Ids{1, 2}));
    }
}

// A disk without room is said as such, whichever write finds it out: a row that no longer
// fits, a table made while its folder is held, a table made or copied where the folder's
// record of its control directory cannot be written. Nothing half made is left, and the rows
// stored before stay.
TEST_F(EngineTest, AFullDiskIsSaidAsSuch) {
    testsupport::SmallDisk disk(160 * 1024);
    if (!disk.Ready()) GTEST_SKIP() << disk.Why();
    const std::string p = (disk / "PEOPLE.DB").string();
    const std::string more = (disk / "MORE.DB").string();
    ASSERT_EQ(CreatePeople(db, p), kDbiOk);
    double stored = 0;
    {
        Cur c(db, p);
        ASSERT_EQ(c.open, kDbiOk);
        DbiResult r = kDbiOk;
        while (r == kDbiOk && stored < 100000) {
            r = c.Insert(stored + 1, std::string(30, 'x'), std::to_string(stored));
            if (r == kDbiOk) ++stored;
        }
        EXPECT_EQ(r, kDbiDiskFull);
        EXPECT_GT(stored, 0);
        EXPECT_EQ(CreatePeople(db, more), kDbiDiskFull);
    }
    EXPECT_FALSE(std::filesystem::exists(more));
    // Without a cursor the folder goes unheld; the rest of the disk is then taken by a file.
    ASSERT_GT(disk.FillUp("fill"), 0u);
    EXPECT_EQ(CreatePeople(db, more), kDbiDiskFull);
    EXPECT_EQ(DbiCopyTable(db, false, p.c_str(), "PARADOX", more.c_str()), kDbiDiskFull);
    EXPECT_FALSE(std::filesystem::exists(more));
    EXPECT_FALSE(std::filesystem::exists(disk / kDbiFolderRecordName));
    EXPECT_EQ(Cur(db, p, nullptr, 0, kDbiReadOnly).Count(), static_cast<uint32_t>(stored));
}
