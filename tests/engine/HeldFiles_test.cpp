// DbiHoldsFile: the engine tells a program, before it writes a file a user named, whether that
// file is one the engine holds, under whatever name it is given: by its path, a symbolic link,
// a hard link, a folder reached through a link, and names not made yet (a journal, a folder
// record or the lock file removed under the engine).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/engine/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Cur;

bool Held(const fs::path& path) {
    bool held = false;
    EXPECT_EQ(DbiHoldsFile(path.c_str(), &held), kDbiOk) << path;
    return held;
}

// The scratch file of the handle's connection, which the engine keeps beside the tables.
fs::path ScratchIn(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("idapi-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            return entry.path();
    }
    return {};
}

}  // namespace

TEST_F(EngineTest, HoldsItsTablesJournalsScratchLockFileAndFolderRecordsUnderAnyName) {
    const fs::path tables = dir / "tables";
    const fs::path links = dir / "links";
    fs::create_directories(tables);
    fs::create_directories(links);
    const fs::path people = tables / "PEOPLE.DB";
    ASSERT_EQ(enginetest::CreatePeople(db, people.string()), kDbiOk);
    const fs::path record = tables / kDbiFolderRecordName;
    const fs::path lockFile = dir / "net" / kDbiLockFileName;
    {
        Cur cursor(db, people.string());
        ASSERT_EQ(cursor.open, kDbiOk);
        ASSERT_TRUE(fs::exists(record));
        ASSERT_TRUE(fs::exists(lockFile));
        const fs::path scratch = ScratchIn(tables);
        ASSERT_FALSE(scratch.empty());
        fs::create_directory_symlink(tables, dir / "tables-link");
        fs::create_directories(tables / "sub");
        fs::create_symlink(people, links / "people-link");
        fs::create_hard_link(people, links / "people-hard");
        fs::create_symlink(tables / "PEOPLE.DB-journal", links / "journal-link");
        fs::create_symlink("../tables/PEOPLE.DB-journal", links / "journal-relative-link");
        fs::create_symlink(lockFile, links / "lock-link");
        fs::create_hard_link(lockFile, links / "lock-hard");
        fs::create_symlink(record, links / "record-link");
        fs::create_hard_link(record, links / "record-hard");
        fs::create_symlink(links / "loop-b", links / "loop-a");
        fs::create_symlink(links / "loop-a", links / "loop-b");
        testsupport::WriteFile(tables / "notes.txt", "mine");
        const struct {
            fs::path path;
            bool held;
        } cases[] = {
            {people, true},
            {links / "people-link", true},
            {links / "people-hard", true},
            {dir / "tables-link" / "PEOPLE.DB", true},
            {tables / "sub" / ".." / "PEOPLE.DB", true},
            {tables / "PEOPLE.DB-journal", true},           // not there yet
            {links / "journal-link", true},
            {links / "journal-relative-link", true},
            {dir / "tables-link" / "PEOPLE.DB-journal", true},
            {lockFile, true},
            {links / "lock-link", true},
            {links / "lock-hard", true},
            {record, true},
            {links / "record-link", true},
            {links / "record-hard", true},
            {scratch, true},
            {scratch.string() + "-journal", true},
            {scratch.string() + "-mj0A1B2C3D", true},  // a commit's super-journal
            {tables / "notes.txt", false},
            {tables / "PEOPLE.csv", false},
            {tables / "PEOPLE.DB.pdf", false},
            {links / "loop-a", false},
            {dir / "elsewhere" / "PEOPLE.DB", false},
        };
        for (const auto& c : cases) EXPECT_EQ(Held(c.path), c.held) << c.path;

        // A folder record or lock file removed under the engine is the engine's name still:
        // a file made under it would be taken for the real one.
        fs::rename(record, dir / "record-moved");
        EXPECT_TRUE(Held(record));
        EXPECT_TRUE(Held(links / "record-link"));
        fs::rename(dir / "record-moved", record);
    }
    // Once no cursor uses the table, neither it nor its folder is held; the lock file stays.
    EXPECT_FALSE(Held(people));
    EXPECT_FALSE(Held(links / "people-hard"));
    EXPECT_FALSE(Held(record));
    EXPECT_TRUE(Held(lockFile));

    bool held = true;
    EXPECT_EQ(DbiHoldsFile(nullptr, &held), kDbiInvalidParam);
    EXPECT_EQ(DbiHoldsFile(people.c_str(), nullptr), kDbiInvalidParam);
}

// DbiIsTableFile: a table of this engine's is told by its first bytes, under any name, whether
// a cursor uses it or not; a file of the same format without the engine's mark, text, a folder,
// a fifo and a name with nothing under it are not tables, and the fifo does not hold the call up.
TEST_F(EngineTest, TellsItsTablesByTheirFirstBytes) {
    const fs::path people = dir / "PEOPLE.DB";
    ASSERT_EQ(enginetest::CreatePeople(db, people.string()), kDbiOk);
    fs::create_hard_link(people, dir / "people-hard.txt");
    fs::create_symlink(people, dir / "people-link");
    std::string foreign = testsupport::ReadFile(people);
    ASSERT_GT(foreign.size(), 72u);
    foreign[68] = 0;  // the engine's mark gone: a file of the same format, someone else's
    testsupport::WriteFile(dir / "foreign.db", foreign);
    testsupport::WriteFile(dir / "notes.txt", "SQLite format 3 is what this note is about");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        fs::path path;
        bool table;
    } cases[] = {
        {people, true},
        {dir / "people-hard.txt", true},
        {dir / "people-link", true},
        {dir / "foreign.db", false},
        {dir / "notes.txt", false},
        {dir / "fifo", false},
        {dir.path(), false},
        {dir / "missing.db", false},
    };
    for (const auto& c : cases) {
        bool table = !c.table;
        EXPECT_EQ(DbiIsTableFile(c.path.c_str(), &table), kDbiOk) << c.path;
        EXPECT_EQ(table, c.table) << c.path;
    }
    bool table = true;
    EXPECT_EQ(DbiIsTableFile(nullptr, &table), kDbiInvalidParam);
    EXPECT_EQ(DbiIsTableFile(people.c_str(), nullptr), kDbiInvalidParam);
}
