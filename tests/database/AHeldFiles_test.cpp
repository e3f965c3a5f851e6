// The guard of every file the program writes at a user's choice: the files of an open database
// (its database file and journal, anything in its folder of tables) and those the engine holds
// (the lock file, folder records, the security tables) are found under any name, and refused
// in the program's words; a database New or Save As would make is refused when any of its files
// would be one of them, or would be among another database's files, open or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/AHeldFiles.h"
#include "tests/database/DbTestSupport.h"

namespace {

namespace fs = std::filesystem;

const char* KindName(AHeldFile kind) {
    switch (kind) {
        case AHeldFile::kNone: return "none";
        case AHeldFile::kDatabase: return "database";
        case AHeldFile::kEngine: return "engine";
    }
    return "?";
}

}  // namespace

TEST_F(OpenDbTest, FilesOfTheOpenDatabaseAndOfTheEngineAreFoundUnderAnyName) {
    ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
    ASSERT_TRUE(CreateSecurityTables());
    const fs::path tables = dir / "Contacts";
    const fs::path table = tables / "ORLOTVMN.DB";
    const fs::path lockFile = dir / "net" / kDbiLockFileName;
    const fs::path record = dir / kDbiFolderRecordName;  // the main file's folder
    const fs::path links = dir / "links";
    fs::create_directories(links);
    fs::create_directory_symlink(dir.path(), dir / "here");
    for (const auto& [target, name] : {std::pair{fs::path(path), "db"}, {table, "table"}, {lockFile, "lock"},
                                       {record, "record"}}) {
        ASSERT_TRUE(fs::exists(target)) << target;
        fs::create_symlink(target, links / (std::string(name) + "-link"));
        fs::create_hard_link(target, links / (std::string(name) + "-hard"));
    }
    const struct {
        fs::path path;
        AHeldFile held;
    } cases[] = {
        {path, AHeldFile::kDatabase},
        {links / "db-link", AHeldFile::kDatabase},
        {links / "db-hard", AHeldFile::kDatabase},
        {dir / "Contacts" / ".." / "Contacts.db", AHeldFile::kDatabase},
        {dir / "Contacts.db-journal", AHeldFile::kDatabase},  // not there yet
        {table, AHeldFile::kDatabase},
        {links / "table-link", AHeldFile::kDatabase},
        {links / "table-hard", AHeldFile::kDatabase},
        {tables / kDbiFolderRecordName, AHeldFile::kDatabase},
        {dir / "here" / "Contacts" / "export.csv", AHeldFile::kDatabase},  // not there yet
        {lockFile, AHeldFile::kEngine},
        {links / "lock-link", AHeldFile::kEngine},
        {links / "lock-hard", AHeldFile::kEngine},
        {record, AHeldFile::kEngine},
        {links / "record-link", AHeldFile::kEngine},
        {links / "record-hard", AHeldFile::kEngine},
        {dir / "net" / "ORLOTVAD" / "ORLOTVAU.DB", AHeldFile::kEngine},
        {dir / "net" / "ORLOTVAD" / "users.csv", AHeldFile::kEngine},  // not there yet
        {dir / "Contacts.csv", AHeldFile::kNone},
        {dir / "net" / "notes.txt", AHeldFile::kNone},
        {dir / "Other" / "Contacts.db", AHeldFile::kNone},
        {"", AHeldFile::kNone},
    };
    for (const auto& c : cases) EXPECT_STREQ(KindName(FindHeldFile(c.path.c_str())), KindName(c.held)) << c.path;

    // Closed, the database's files are the user's again.
    db.reset();
    for (const fs::path& p : {fs::path(path), table, links / "table-hard", tables / "export.csv"})
        EXPECT_STREQ(KindName(FindHeldFile(p.c_str())), "none") << p;
    EXPECT_STREQ(KindName(FindHeldFile(lockFile.c_str())), "engine");
}

TEST_F(OpenDbTest, ARefusalNamesTheFileInTheProgramsWords) {
    ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
    MScriptedPrompt prompt;
    const std::string table = (dir / "Contacts" / "ORLOTVMN.DB").string();
    const std::string lockFile = (dir / "net" / kDbiLockFileName).string();
    EXPECT_TRUE(RefuseHeldFile(table.c_str()));
    EXPECT_TRUE(RefuseHeldFile(lockFile.c_str()));
    EXPECT_FALSE(RefuseHeldFile((dir / "Contacts.tvb").c_str()));
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], table + "\nis a file of the open database.  Please choose another file.");
    EXPECT_EQ(prompt.Texts()[1], lockFile +
                                     "\nis in use by the database engine (a table, its journal or a lock file).  "
                                     "Please choose another file.");

    // A database made under another letter case of the open one's name would have the open
    // one's folder of tables; one beside it would not.
    const std::string sameFolder = (dir / "Contacts.DB").string();
    EXPECT_TRUE(RefuseHeldDatabase(sameFolder.c_str()));
    ASSERT_EQ(prompt.Texts().size(), 3u);
    EXPECT_EQ(prompt.Texts()[2], table + "\nis a file of the open database.  Please choose another file.");
    EXPECT_FALSE(RefuseHeldDatabase((dir / "Other.db").c_str()));
    EXPECT_EQ(prompt.Texts().size(), 3u);
}

// A database made in another database's folder of tables (its own contact table is named like a
// database), or with that folder as its own, would take that database's files: they are found
// whether it is open or not, under any name of the folder. A file beside a folder of its name
// that holds no table is no database, a folder of tables without its main file is nobody's, and
// a database is no other one to itself.
TEST_F(DbTest, AnotherDatabasesFolderOfTablesIsFoundUnderAnyName) {
    const std::string other = Create("Other.db");
    fs::create_directories(dir / "Other" / "deeper");
    fs::create_directory_symlink(dir / "Other", dir / "link");
    testsupport::WriteFile(dir / "Photos.db", "a file of another program's");
    testsupport::WriteFile(dir / "Photos" / "beach.jpg", "a picture");
    fs::create_directories(dir / "Lone");
    fs::copy_file(dir / "Other" / "ORLOTVMN.DB", dir / "Lone" / "ORLOTVMN.DB");
    const std::string tables = (dir / "Other").string();
    const struct {
        fs::path path;
        std::string database;  // the other database found
        std::string file;      // what of the new database would be among its files
    } cases[] = {
        {dir / "Other" / "ORLOTVMN.DB", other, (dir / "Other" / "ORLOTVMN.DB").string()},
        {dir / "Other" / "ORLOTVNB.DB", other, (dir / "Other" / "ORLOTVNB.DB").string()},
        {dir / "Other" / "Fresh.db", other, (dir / "Other" / "Fresh.db").string()},  // not there yet
        {dir / "Other" / "deeper" / "Fresh.db", other, (dir / "Other" / "deeper" / "Fresh.db").string()},
        {dir / "link" / "ORLOTVMN.DB", other, (dir / "link" / "ORLOTVMN.DB").string()},
        {dir / "Other.DB", other, tables},  // another file here, the same folder of tables
        {dir / "Other.db", "", ""},
        {dir / "Fresh.db", "", ""},
        {dir / "Photos" / "Fresh.db", "", ""},
        {dir / "Lone" / "Fresh.db", "", ""},
        {dir / "missing" / "Fresh.db", "", ""},
    };
    for (const auto& c : cases) {
        std::string file;
        EXPECT_EQ(FindOtherDatabase(c.path.c_str(), &file), c.database) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }

    MScriptedPrompt prompt;
    const std::string table = (dir / "Other" / "ORLOTVMN.DB").string();
    EXPECT_TRUE(RefuseOtherDatabase(table.c_str()));
    EXPECT_FALSE(RefuseOtherDatabase((dir / "Fresh.db").c_str()));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], table + "\nbelongs to the database " + other + ".  Please choose another file.");
}
